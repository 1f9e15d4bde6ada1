// The shared menu bar's tree and the Edit items acting on the focused text field.
#include "tests/windows/main/MainWindowFixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

// Compares the shared menu bar with a table of its menus and items, checks that the bar survives
// the main window and serves the next one, and triggers the Edit items on text widgets. The tree
// case walks the table and the bar's actions side by side by index, so the order of the table is
// part of what is tested. The Edit cases place their text widget in a window of its own and
// confirm that it has the focus before the first trigger, because the items are told no target.
struct Entry {
    const char* name;
    const char* caption;  // "-" for a separator
    // In the portable form that QKeySequence::toString() returns; empty where the item has no
    // shortcut.
    const char* shortcut;
};

// Separators count as entries, since QMenu::actions() lists them too and the indices have to
// agree.
struct MenuDef {
    const char* name;
    const char* caption;
    std::vector<Entry> entries;
};

const MenuDef kMenus[] = {
    {"FileMenu",
     "&File",
     {{"FileNew", "&New Database...", "Ctrl+N"},
      {"FileLoad", "&Load Database...", "Ctrl+O"},
      {"FileSeparator1", "-", ""},
      {"FileBusinessInfo", "&Business Info...", "Ctrl+B"},
      {"FileReceipt", "&Receipt...", "Ctrl+R"},
      {"FileSeparator2", "-", ""},
      {"FileQuit", "&Quit", "Ctrl+Q"}}},
    {"EditMenu",
     "&Edit",
     {{"EditUndo", "&Undo", "Ctrl+Z"},
      {"EditSeparator1", "-", ""},
      {"EditCut", "Cu&t", "Ctrl+X"},
      {"EditCopy", "&Copy", "Ctrl+C"},
      {"EditPaste", "&Paste", "Ctrl+V"},
      {"EditClear", "&Delete", ""},
      {"EditSeparator2", "-", ""},
      {"EditSelectAll", "Select &All", "Ctrl+A"}}},
    {"HelpMenu",
     "&Help",
     {{"HelpUserDocumentation", "User Documentation", ""},
      {"UntitledSeparator", "-", ""},
      {"HelpAbout", "About", ""},
      {"HelpLicenseAgreement", "License Agreement", ""}}},
};

}  // namespace

class MenuBarTest : public MainWindowTest {};

TEST_F(MenuBarTest, TreeHasEveryNameCaptionAndShortcut) {
    openMain();
    MainMenuBar* bar = MainMenuBar::instance();
    EXPECT_EQ(MainMenuBar::instance(), bar);
    EXPECT_EQ(win->menuBar(), bar);

    const QList<QAction*> titles = bar->actions();
    ASSERT_EQ(titles.size(), 3);
    for (int m = 0; m < 3; ++m) {
        const MenuDef& menuDef = kMenus[m];
        QMenu* menu = titles[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menuDef.name);
        EXPECT_EQ(menu->title(), menuDef.caption);
        // The search goes through all descendants, so exactly one hit means that no other object
        // in the bar shares the name and a lookup by name is unambiguous.
        EXPECT_EQ(bar->findChildren<QObject*>(menuDef.name).size(), 1) << menuDef.name;
        const QList<QAction*> items = menu->actions();
        // Must hold before the loop, which indexes the actions by the table's positions.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menuDef.entries.size())) << menuDef.name;
        for (size_t i = 0; i < menuDef.entries.size(); ++i) {
            const Entry& e = menuDef.entries[i];
            QAction* a = items[static_cast<qsizetype>(i)];
            EXPECT_EQ(a->objectName(), e.name);
            // The caption is made a QString so that the texts are compared, not the pointers.
            EXPECT_EQ(a->isSeparator(), QString(e.caption) == "-") << e.name;
            if (!a->isSeparator()) {
                EXPECT_EQ(a->text(), e.caption) << e.name;
            }
            EXPECT_EQ(a->shortcut().toString(), e.shortcut) << e.name;
            EXPECT_TRUE(a->isVisible()) << e.name;
            EXPECT_EQ(a->menu(), nullptr) << e.name;
            EXPECT_EQ(bar->findChildren<QObject*>(e.name).size(), 1) << e.name;
            EXPECT_EQ(bar->item(e.name), a);
        }
    }
}

TEST_F(MenuBarTest, BarOutlivesTheMainWindow) {
    openMain();
    MainMenuBar* bar = MainMenuBar::instance();
    // Turns null if the bar is destroyed; the raw pointer is used again only after that has been
    // ruled out.
    QPointer<MainMenuBar> watch = bar;
    winMain::destroyInstance();
    // Runs the pending deletions now, so a bar queued for deletion along with its window would be
    // gone before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watch.isNull());
    EXPECT_FALSE(bar->isVisible());
    openMain();
    QCoreApplication::processEvents();
    EXPECT_EQ(win->menuBar(), bar);
    EXPECT_TRUE(bar->isVisible());
    // The content starts right below the bar, so the new window has given the bar its place and
    // not merely stored the pointer.
    EXPECT_EQ(win->centralWidget()->y(), bar->height());
    EXPECT_EQ(bar->item("FileNew"), menuItem("FileNew"));
}

TEST_F(MenuBarTest, EditItemsActOnTheFocusedLineEdit) {
    openMain();
    QWidget host;
    auto* line = new QLineEdit(QStringLiteral("oak board"), &host);
    host.show();
    host.activateWindow();
    QCoreApplication::processEvents();
    line->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), line);
    const auto run = [](const char* item) { menuItem(item)->trigger(); };

    run("EditSelectAll");
    EXPECT_EQ(line->selectedText(), "oak board");
    run("EditCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "oak board");
    // Selects "oak " with its space, which leaves "board".
    line->setSelection(0, 4);
    run("EditClear");
    EXPECT_EQ(line->text(), "board");
    run("EditClear");  // nothing selected: deletes nothing
    EXPECT_EQ(line->text(), "board");
    // One undo brings the whole text back, so the delete without a selection left no undo step of
    // its own.
    run("EditUndo");
    EXPECT_EQ(line->text(), "oak board");
    line->setSelection(4, 5);
    run("EditCut");
    EXPECT_EQ(line->text(), "oak ");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "board");
    // Puts the cursor at the end without selecting, so the paste appends "board" to "oak " and
    // replaces nothing.
    line->end(false);
    run("EditPaste");
    EXPECT_EQ(line->text(), "oak board");

    line->setReadOnly(true);
    run("EditSelectAll");
    run("EditCut");
    EXPECT_EQ(line->text(), "oak board");
}

TEST_F(MenuBarTest, EditItemsActOnTheFocusedTextArea) {
    openMain();
    QWidget host;
    auto* area = new QPlainTextEdit(QStringLiteral("first line\nsecond line"), &host);
    host.show();
    host.activateWindow();
    QCoreApplication::processEvents();
    area->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), area);

    menuItem("EditSelectAll")->trigger();
    menuItem("EditClear")->trigger();
    EXPECT_EQ(area->toPlainText(), "");
    // A single undo must restore both lines.
    menuItem("EditUndo")->trigger();
    EXPECT_EQ(area->toPlainText(), "first line\nsecond line");
}
