/*
 * Builds the File, Edit and Help menus and carries out the Edit commands and Quit. Object names
 * tie it together: addEntry finds its menu by name, so each menu is added before its entries, and
 * item lets other code find an entry the same way. A triggered Edit entry passes its command to
 * applyEditCommand with the widget focused at that moment, and the widget's type picks the
 * applyToEdit to run.
 */
#include "windows/main/MainMenuBar.h"

#include "platform/widgets/EventGuard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <type_traits>

namespace {

// The QPointer turns null when the bar is deleted, so instance then builds a new bar instead of
// returning a dangling pointer.
QPointer<MainMenuBar>& sharedBar() {
    static QPointer<MainMenuBar> bar;
    return bar;
}

// QLineEdit, QPlainTextEdit and QTextEdit offer the same editing calls without sharing a base class for them.
template <class Edit>
void applyToEdit(Edit* edit, MainMenuBar::EditCommand command) {
    using C = MainMenuBar::EditCommand;
    // A read-only field still allows Copy and Select All; the commands that alter text do nothing
    // there.
    const bool writable = !edit->isReadOnly();
    switch (command) {
        case C::Undo:
            if (writable) edit->undo();
            break;
        case C::Cut:
            if (writable) edit->cut();
            break;
        case C::Copy:
            edit->copy();
            break;
        case C::Paste:
            if (writable) edit->paste();
            break;
        case C::Clear:
            // Delete removes the selection only; without one it must not eat the next character.
            if (!writable) break;
            // Must be decided at compile time: QLineEdit has no textCursor and the two text edits
            // have no del, so either branch would fail to compile for the other type.
            if constexpr (std::is_same_v<Edit, QLineEdit>) {
                if (edit->hasSelectedText()) edit->del();
            } else {
                // textCursor returns a copy. Removing the selection edits the document, and
                // setting the cursor back makes the widget follow; with nothing selected, nothing
                // is removed.
                QTextCursor cursor = edit->textCursor();
                cursor.removeSelectedText();
                edit->setTextCursor(cursor);
            }
            break;
        case C::SelectAll:
            edit->selectAll();
            break;
    }
}

}  // namespace

MainMenuBar* MainMenuBar::instance() {
    QPointer<MainMenuBar>& bar = sharedBar();
    if (!bar) bar = new MainMenuBar();
    return bar.data();
}

MainMenuBar* MainMenuBar::existingInstance() {
    return sharedBar().data();
}

// Starts without a parent; the main window adopts the bar through setMenuBar and releases it in
// its destructor.
MainMenuBar::MainMenuBar() : QMenuBar(nullptr) {
    setObjectName(QStringLiteral("MainMenuBar"));
    addFileMenu();
    addEditMenu();
    addHelpMenu();
}

// Menu names are tried first, then the entries one level down; entries of nested submenus are not
// searched. The first match wins, so names should be unique across the bar.
QAction* MainMenuBar::item(const QString& name) const {
    if (QMenu* m = menu(name)) return m->menuAction();
    for (QAction* title : actions()) {
        if (QMenu* m = title->menu()) {
            for (QAction* a : m->actions()) {
                if (a->objectName() == name) return a;
            }
        }
    }
    return nullptr;
}

QMenu* MainMenuBar::menu(const QString& name) const {
    for (QAction* title : actions()) {
        if (title->menu() && title->menu()->objectName() == name) return title->menu();
    }
    return nullptr;
}

QMenu* MainMenuBar::addNamedMenu(const char* name, const QString& caption) {
    QMenu* m = addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
}

QAction* MainMenuBar::addEntry(const char* menuName, const char* name, const QString& caption,
                               const QString& shortcut) {
    // The menu must already exist: the result is used without a null check.
    QMenu* m = menu(QLatin1String(menuName));
    // A caption of "-" makes a separator, which gets a name too and can be found by item.
    QAction* a = caption == QLatin1String("-") ? m->addSeparator() : m->addAction(caption);
    a->setObjectName(QLatin1String(name));
    // PortableText reads "Ctrl+N" the same way whatever the user's language.
    if (!shortcut.isEmpty()) a->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    return a;
}

// Only Quit gets its action here. The main window looks up FileBusinessInfo and FileReceipt by
// these exact names to enable them and silently passes over a missing one, so a rename must be
// made in both places.
void MainMenuBar::addFileMenu() {
    addNamedMenu("FileMenu", tr("&File"));
    addEntry("FileMenu", "FileNew", tr("&New Database..."), QStringLiteral("Ctrl+N"));
    addEntry("FileMenu", "FileLoad", tr("&Load Database..."), QStringLiteral("Ctrl+O"));
    addEntry("FileMenu", "FileSeparator1", QStringLiteral("-"));
    addEntry("FileMenu", "FileBusinessInfo", tr("&Business Info..."), QStringLiteral("Ctrl+B"));
    addEntry("FileMenu", "FileReceipt", tr("&Receipt..."), QStringLiteral("Ctrl+R"));
    addEntry("FileMenu", "FileSeparator2", QStringLiteral("-"));
    QAction* quit = addEntry("FileMenu", "FileQuit", tr("&Quit"), QStringLiteral("Ctrl+Q"));
    // The explicit role lets macOS place Quit in the application menu without relying on the
    // translated caption.
    quit->setMenuRole(QAction::QuitRole);
    // Closing the main window is what ends the program (and closes every other window with it).
    connect(quit, &QAction::triggered, this, [this] {
        guarded([this] {
            // Without a parent the bar is its own window(), so there is no main window to close
            // and the event loop is ended directly.
            if (window() != this) {
                window()->close();
            } else {
                QCoreApplication::exit(0);
            }
        });
    });
}

void MainMenuBar::addEditEntry(const char* name, const QString& caption, const QString& shortcut,
                               EditCommand command) {
    QAction* a = addEntry("EditMenu", name, caption, shortcut);
    // The focus is read when the entry is triggered, not when the menu is built.
    connect(a, &QAction::triggered, this,
            [command] { guarded([command] { applyEditCommand(QApplication::focusWidget(), command); }); });
}

void MainMenuBar::addEditMenu() {
    addNamedMenu("EditMenu", tr("&Edit"));
    addEditEntry("EditUndo", tr("&Undo"), QStringLiteral("Ctrl+Z"), EditCommand::Undo);
    addEntry("EditMenu", "EditSeparator1", QStringLiteral("-"));
    addEditEntry("EditCut", tr("Cu&t"), QStringLiteral("Ctrl+X"), EditCommand::Cut);
    addEditEntry("EditCopy", tr("&Copy"), QStringLiteral("Ctrl+C"), EditCommand::Copy);
    addEditEntry("EditPaste", tr("&Paste"), QStringLiteral("Ctrl+V"), EditCommand::Paste);
    // No shortcut here, so the Delete key stays with the focused field and can still remove the
    // next character, which this command does not do.
    addEditEntry("EditClear", tr("&Delete"), QString(), EditCommand::Clear);
    addEntry("EditMenu", "EditSeparator2", QStringLiteral("-"));
    addEditEntry("EditSelectAll", tr("Select &All"), QStringLiteral("Ctrl+A"), EditCommand::SelectAll);
}

void MainMenuBar::addHelpMenu() {
    addNamedMenu("HelpMenu", tr("&Help"));
    addEntry("HelpMenu", "HelpUserDocumentation", tr("User Documentation"));
    addEntry("HelpMenu", "UntitledSeparator", QStringLiteral("-"));
    addEntry("HelpMenu", "HelpAbout", tr("About"));
    addEntry("HelpMenu", "HelpLicenseAgreement", tr("License Agreement"));
}

// A null target or a widget of another type matches no cast, and the command is ignored.
void MainMenuBar::applyEditCommand(QWidget* target, EditCommand command) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        applyToEdit(line, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        applyToEdit(plain, command);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        applyToEdit(rich, command);
    }
}
