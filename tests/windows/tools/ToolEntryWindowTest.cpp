/*
 * Drives the tool entry window through its named child controls, much as a user would, and checks
 * the outcome against the rows of the tools table, the window's fields and list, and the messages
 * collected by a recorder. The test framework builds a new fixture for each test, so the database
 * and the recorder start afresh, while the window is a single shared instance that teardown has to
 * close. Rows seeded directly are in place before the window that must list them is opened. Checks
 * rely on the order of steps, since a save adds a tool when no row is selected and updates the
 * selected one otherwise.
 */
#include "windows/tools/ToolEntryWindow.h"

#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

using namespace editor;

namespace {

// Ordered by id, so index 0 is the tool added first, whereas the window's list is in name order.
// The id itself is not selected, which is why list rows are compared after dropping their first
// cell with mid(1).
const char* const kAllTools =
    "SELECT name, purchase_cost, lifespan_hours, hourly_depreciation FROM tools ORDER BY id";

class ToolWindowTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the window goes while the database and
    // recorder still exist. Asking for the existing instance avoids creating a window merely to
    // close it, and closing alone leaves the object in memory until deleteClosedWindows() runs.
    void TearDown() override {
        if (ToolEntryWindow* w = ToolEntryWindow::existingInstance()) w->close();
        deleteClosedWindows();
    }

    // The instance comes back hidden when it is first created, so it has to be shown here.
    static ToolEntryWindow* open() {
        ToolEntryWindow* w = ToolEntryWindow::instance();
        w->show();
        return w;
    }

    // Types the raw text into the three fields and saves nothing; trimming and defaults are
    // applied only when Save is pressed.
    static void fill(const QWidget* w, const QString& name, const QString& cost, const QString& hours) {
        type(w, "txtName", name);
        type(w, "txtPurchaseCost", cost);
        type(w, "txtLifespanHours", hours);
    }

    static QStringList fields(const QWidget* w) {
        return {text(w, "txtName"), text(w, "txtPurchaseCost"), text(w, "txtLifespanHours")};
    }

    // Gives -1 when no row is selected, the state in which a save adds a tool.
    static int selectedRow(const QWidget* w) { return find<ListBox>(w, "lstTools")->selectedRowIndex(); }

    TestDatabase db;
    PromptsRecorder::Installed rec;
};

// What the fields hold on opening, after New and after a successful delete. The "0.00" is form
// text; a stored cost of zero reads back as "0.0".
const QStringList kCleared = {"", "0.00", "1"};

TEST_F(ToolWindowTest, AddSelectEditNewAndDeleteShowingTheDatabasesDepreciation) {
    ToolEntryWindow* w = open();
    auto* list = find<ListBox>(w, "lstTools");
    QStringList headings;
    for (int c = 0; c < list->columnCount(); ++c) headings << list->heading(c);
    EXPECT_EQ(headings,
              QStringList({"ID", "Name", "Purchase Cost", "Lifespan Hours", "Hourly Depreciation"}));
    EXPECT_EQ(fields(w), kCleared);

    // The spaces around the name check trimming: the table must hold "Saw".
    fill(w, "  Saw ", "100", "3");
    press(w, "btnSave");
    // Adding Saw selected no row, so this second save adds Chisel instead of overwriting Saw.
    fill(w, "Chisel", "", "");
    press(w, "btnSave");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    const QList<QStringList> stored = queryRows(kAllTools);
    ASSERT_EQ(stored.size(), 2);
    // Only three columns are compared, because 100 / 3 has no finite decimal form. The fourth is
    // checked below by matching the list's text with the database's.
    EXPECT_EQ(stored[0].mid(0, 3), QStringList({"Saw", "100.0", "3"}));
    // A blank cost is stored as 0 and a blank lifespan as 1, so the depreciation is 0 / 1 = 0.0.
    EXPECT_EQ(stored[1], QStringList({"Chisel", "0.0", "1", "0.0"}));
    // An add leaves the typed text alone: the blanks stay blank although 0.0 and 1 were stored.
    EXPECT_EQ(fields(w), QStringList({"Chisel", "", ""}));
    EXPECT_EQ(selectedRow(w), -1);

    // Rows in name order, each showing the depreciation exactly as the database stored it.
    EXPECT_EQ(rowCells(w, "lstTools", 1).mid(1), stored[0]);
    EXPECT_EQ(rowCells(w, "lstTools", 0).mid(1), stored[1]);

    clickRow(w, "lstTools", 1);
    EXPECT_EQ(fields(w), QStringList({"Saw", "100.0", "3"}));
    type(w, "txtLifespanHours", "8");
    press(w, "btnSave");
    // 100 / 8 is exactly 12.5, so here the depreciation can be compared as text.
    EXPECT_EQ(queryRows(kAllTools)[0], QStringList({"Saw", "100.0", "8", "12.5"}));
    EXPECT_EQ(rowCells(w, "lstTools", 1)[4], "12.5");
    // The saved tool stays selected, so saving again goes to it rather than adding a copy.
    EXPECT_EQ(selectedRow(w), 1);
    press(w, "btnSave");
    EXPECT_EQ(queryRows("SELECT COUNT(*) FROM tools WHERE name = 'Saw'"), QList<QStringList>({{"1"}}));

    clickRow(w, "lstTools", 1);
    ASSERT_EQ(fields(w), QStringList({"Saw", "100.0", "8"}));
    press(w, "btnNew");
    EXPECT_EQ(fields(w), kCleared);
    EXPECT_EQ(selectedRow(w), -1);
    EXPECT_EQ(w->focusWidget(), find<QLineEdit>(w, "txtName"));

    press(w, "btnDelete");  // nothing selected: nothing happens
    EXPECT_EQ(queryRows(kAllTools).size(), 2);
    // Chisel was added second but sorts before Saw, so it is row 0.
    clickRow(w, "lstTools", 0);
    ASSERT_EQ(text(w, "txtName"), "Chisel");
    press(w, "btnDelete");
    EXPECT_EQ(queryRows("SELECT name FROM tools"), QList<QStringList>({{"Saw"}}));
    EXPECT_EQ(fields(w), kCleared);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A whole number of hours; blank, zero and negatives store 1. A fraction or text is refused with the
// save message instead of being cut or read as some other number.
TEST_F(ToolWindowTest, LifespanIsAWholeNumberOfAtLeastOne) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    };
    // "1e3" is refused although it denotes a whole number, and the last entry because it exceeds
    // the range of a 64-bit integer, about 9.2e18.
    const Case cases[] = {{"", "1"},
                          {"   ", "1"},
                          {"0", "1"},
                          {"-3", "1"},
                          {" 12 ", "12"},
                          {"+7", "7"},
                          {"+-5", nullptr},
                          {"2.5", nullptr},
                          {"ten", nullptr},
                          {"1e3", nullptr},
                          {"99999999999999999999", nullptr}};
    ToolEntryWindow* w = open();
    // Counts the rows accepted so far. A refused case must leave the table at this count, which is
    // 6 once the first six cases have run.
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("lifespan \"") + c.typed + "\"");
        rec->messages.clear();
        // Clears any selection, so each accepted case adds its own row; they all share the name
        // "Plane", which the table permits.
        press(w, "btnNew");
        fill(w, "Plane", "60", c.typed);
        press(w, "btnSave");
        // The field keeps exactly what was typed, spaces included, whether the save went through
        // or not.
        EXPECT_EQ(text(w, "txtLifespanHours"), c.typed);
        const QList<QStringList> rows =
            queryRows("SELECT lifespan_hours, hourly_depreciation FROM tools ORDER BY id");
        if (c.stored != nullptr) {
            EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
            // Stops the test on a mismatch, so rows.last() is never called on an empty list.
            ASSERT_EQ(rows.size(), ++stored);
            EXPECT_EQ(rows.last()[0], c.stored);
            // For " 12 " this expects 60 / 12 = 5. The "+7" case gives a repeating fraction, hence
            // the comparison as doubles and not as text.
            EXPECT_DOUBLE_EQ(rows.last()[1].toDouble(), 60.0 / QString(c.stored).toDouble());
        } else {
            // The message quotes the trimmed text, unlike the field, which keeps its spaces.
            EXPECT_EQ(
                rec->messages,
                QStringList({QString("Could not save tool: Lifespan Hours: \"%1\" is not a whole number.")
                                 .arg(QString(c.typed).trimmed())}));
            EXPECT_EQ(rows.size(), stored);
        }
    }
}

TEST_F(ToolWindowTest, TextThatIsNoNumberShowsTheSaveMessageAndWritesNothing) {
    QuorrelDB::AddTool("Saw", 100, 4);
    const QList<QStringList> before = queryRows(kAllTools);
    struct Case {
        const char* field;
        const char* typed;
        const char* caption;
    };
    const Case cases[] = {{"txtPurchaseCost", "abc", "Purchase Cost"},
                          {"txtPurchaseCost", "12,50", "Purchase Cost"},
                          {"txtLifespanHours", "x", "Lifespan Hours"}};
    ToolEntryWindow* w = open();
    for (const Case& c : cases) {
        // Each bad value is tried both as a new tool and as a change to Saw, since both paths must
        // refuse it.
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " = " + c.typed + (update ? " (update)" : " (add)"));
            rec->messages.clear();
            press(w, "btnNew");
            if (update) clickRow(w, "lstTools", 0);
            // All three fields get valid values first and then one is overwritten, so only that
            // field can cause the refusal.
            fill(w, "Drill", "80", "10");
            type(w, c.field, c.typed);
            press(w, "btnSave");
            ASSERT_EQ(rec->messages.size(), 1);
            // The match stops at "is not a", leaving the rest of the wording, which names the kind
            // of number expected, unchecked here.
            EXPECT_TRUE(rec->messages[0].startsWith("Could not save tool: " + QString(c.caption) + ": \"" +
                                                    QString(c.typed) + "\" is not a"))
                << rec->messages[0].toStdString();
            // Comparing the whole table also catches a partial update, such as Saw renamed to
            // "Drill" while the bad cost is refused.
            EXPECT_EQ(queryRows(kAllTools), before);
        }
    }
}

TEST_F(ToolWindowTest, ToolUsedByProjectCannotBeDeletedUntilUnused) {
    QuorrelDB::AddTool("Lathe", 900, 300);
    QuorrelDB::AddProject("Bowl", "", 1, 1, 0);
    const std::int64_t projectId = firstId("SELECT id FROM projects");
    // This link between project and tool is what makes the database reject the delete.
    QuorrelDB::AddProjectTool(projectId, firstId("SELECT id FROM tools"), 2);
    ToolEntryWindow* w = open();

    clickRow(w, "lstTools", 0);
    press(w, "btnDelete");
    // The text after the window's own prefix is SQLite's error, passed on unchanged.
    EXPECT_EQ(rec->messages, QStringList({"Could not delete tool: FOREIGN KEY constraint failed"}));
    EXPECT_EQ(queryRows("SELECT name FROM tools"), QList<QStringList>({{"Lathe"}}));
    // A failed delete keeps the selection and the fields, so the second press below needs no new
    // click.
    EXPECT_EQ(selectedRow(w), 0);
    EXPECT_EQ(fields(w), QStringList({"Lathe", "900.0", "300"}));

    // Deleting the project releases the tool as well, so the same delete now succeeds.
    QuorrelDB::DeleteProject(projectId);
    press(w, "btnDelete");
    // Still the one message from the failed attempt; the successful delete adds none.
    EXPECT_EQ(rec->messages.size(), 1);
    EXPECT_TRUE(queryRows("SELECT name FROM tools").isEmpty());
}

// Without a database the window still opens, empty, and says why; a save then writes nothing.
TEST_F(ToolWindowTest, WithoutADatabaseOpensEmptyAndRefusesToSave) {
    // Has to come before opening, because the message checked next is raised while the window
    // opens.
    unloadDatabaseForTests();
    ToolEntryWindow* w = open();
    EXPECT_EQ(rec->messages, QStringList({"Unexpected error: No database is loaded."}));
    EXPECT_EQ(find<ListBox>(w, "lstTools")->rowCount(), 0);
    type(w, "txtName", "Anything");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages.last(), "Could not save tool: No database is loaded.");
}

TEST_F(ToolWindowTest, OneWindowAtATimeAndANewOneAfterClosing) {
    // Calls instance() directly, as open() would show the window before its hidden state could be
    // checked.
    ToolEntryWindow* first = ToolEntryWindow::instance();
    EXPECT_FALSE(first->isVisible());
    first->show();
    EXPECT_EQ(first->parentWidget(), nullptr);
    type(first, "txtName", "half typed");
    // Asking again returns the same window and does not reset what is half typed in it.
    EXPECT_EQ(ToolEntryWindow::instance(), first);
    EXPECT_EQ(text(first, "txtName"), "half typed");

    // Added behind the first window's back; the single row in the second window shows that a new
    // window reads the table again.
    QuorrelDB::AddTool("Saw", 100, 4);
    // Becomes null once the window is destroyed, which the raw pointer could not reveal.
    QPointer<ToolEntryWindow> closed(first);
    press(first, "btnClose");
    // The instance is given up as soon as the window closes, before the object itself is deleted.
    EXPECT_EQ(ToolEntryWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(closed.isNull());

    ToolEntryWindow* second = open();
    EXPECT_EQ(fields(second), kCleared);
    EXPECT_EQ(find<ListBox>(second, "lstTools")->rowCount(), 1);
}

TEST_F(ToolWindowTest, ClosesWhenAnotherDatabaseIsCreated) {
    QuorrelDB::AddTool("Saw", 100, 4);
    QPointer<ToolEntryWindow> w(open());
    clickRow(w, "lstTools", 0);
    QuorrelDB::CreateNewDatabase(db.file("other.sqlite"), true);
    // The window is closed but not yet deleted at this point, so it can still be asked whether it
    // is visible.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ToolEntryWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(w.isNull());
    // No rows, where the previous database held Saw: the new window reads the database just
    // created.
    EXPECT_EQ(find<ListBox>(open(), "lstTools")->rowCount(), 0);
}

TEST_F(ToolWindowTest, LayoutAtDesignMinimumAndLargerSizes) {
    ToolEntryWindow* w = open();
    EXPECT_EQ(w->windowTitle(), "Tools");
    EXPECT_EQ(w->size(), QSize(720, 430));
    EXPECT_EQ(w->minimumSize(), QSize(620, 360));
    struct Placed {
        const char* name;
        QRect design;
    };
    // Each rectangle is x, y, width, height at the 720 by 430 design size.
    const Placed controls[] = {
        {"lstTools", {20, 20, 680, 288}},          {"txtName", {20, 342, 240, 24}},
        {"lblName", {20, 320, 240, 20}},           {"txtPurchaseCost", {280, 342, 130, 24}},
        {"lblPurchaseCost", {280, 320, 130, 20}},  {"txtLifespanHours", {430, 342, 120, 24}},
        {"lblLifespanHours", {430, 320, 120, 20}}, {"btnSave", {20, 378, 100, 32}},
        {"btnNew", {132, 378, 100, 32}},           {"btnDelete", {244, 378, 100, 32}},
        {"btnClose", {600, 378, 100, 32}},
    };
    for (const Placed& c : controls) EXPECT_EQ(find<QWidget>(w, c.name)->geometry(), c.design) << c.name;

    // The request is raised to the minimum size, 100 narrower and 70 lower than the design. The
    // list absorbs both differences (680 - 100 = 580, 288 - 70 = 218), the controls below it move
    // up by 70, and only Close, tied to the right edge, also moves left by 100.
    w->resize(100, 100);
    EXPECT_EQ(w->size(), QSize(620, 360));
    EXPECT_EQ(find<QWidget>(w, "lstTools")->geometry(), QRect(20, 20, 580, 218));
    EXPECT_EQ(find<QWidget>(w, "lblPurchaseCost")->geometry(), QRect(280, 250, 130, 20));
    EXPECT_EQ(find<QWidget>(w, "txtLifespanHours")->geometry(), QRect(430, 272, 120, 24));
    EXPECT_EQ(find<QWidget>(w, "btnDelete")->geometry(), QRect(244, 308, 100, 32));
    EXPECT_EQ(find<QWidget>(w, "btnClose")->geometry(), QRect(500, 308, 100, 32));

    // Now 180 wider and 170 taller than the design, so the list grows to 860 by 458 and Close
    // moves to 600 + 180 = 780 and 378 + 170 = 548.
    w->resize(900, 600);
    EXPECT_EQ(find<QWidget>(w, "lstTools")->geometry(), QRect(20, 20, 860, 458));
    EXPECT_EQ(find<QWidget>(w, "btnClose")->geometry(), QRect(780, 548, 100, 32));
}

TEST_F(ToolWindowTest, LabelsFieldsButtonsAndTabOrderLookAsDesigned) {
    ToolEntryWindow* w = open();
    const QStringList captions = {"Tool Name", "Purchase Cost", "Lifespan Hours"};
    const char* const labels[] = {"lblName", "lblPurchaseCost", "lblLifespanHours"};
    // Serves twice: matched by index with the labels and captions, and as the expected Tab
    // sequence further down.
    const char* const order[] = {"txtName", "txtPurchaseCost", "txtLifespanHours"};
    for (int i = 0; i < 3; ++i) {
        auto* label = find<QLabel>(w, labels[i]);
        EXPECT_EQ(label->text(), captions[i]);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        auto* field = find<QLineEdit>(w, order[i]);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    }
    const char* const buttons[] = {"btnSave", "btnNew", "btnDelete", "btnClose"};
    const QStringList buttonCaptions = {"Save", "New", "Delete", "Close"};
    for (int i = 0; i < 4; ++i) {
        auto* button = find<CustomButton>(w, buttons[i]);
        EXPECT_EQ(button->text(), buttonCaptions[i]);
        // Buttons that take no focus are skipped by Tab and leave the focus where it was when
        // clicked.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }

    auto* list = find<ListBox>(w, "lstTools");
    list->setFocus();
    QWidget* focused = list;
    for (const char* name : order) {
        // Each key press goes to the widget that received the focus last, so the loop follows the
        // real chain from the list through the three fields.
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = w->focusWidget();
        EXPECT_EQ(focused, find<QWidget>(w, name)) << name;
    }
}

TEST_F(ToolWindowTest, EveryHeadingCellIsGrey) {
    ToolEntryWindow* w = open();
    QHeaderView* header = find<ListBox>(w, "lstTools")->horizontalHeader();
    const QImage image = header->grab().toImage();
    for (int c = 0; c < 5; ++c) {
        // The right edge of the section within the header. A section at 100 that is 80 wide is
        // sampled at x = 174, three pixels down.
        const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
        EXPECT_EQ(image.pixelColor(right - 6, 3), QColor(210, 210, 210)) << "column " << c;
    }
}

}  // namespace

// A tool's purchase cost another program changed while the window shows the tool survives a save of
// its name; a lifespan both changed refuses the save, naming the field and both values, and the form
// then shows the tool as the file holds it.
TEST_F(ToolWindowTest, ASaveKeepsWhatAnotherProgramChangedSinceAndRefusesWhereBothChangedAField) {
    QuorrelDB::AddTool("Router", 250, 1000);
    ToolEntryWindow* w = open();
    clickRow(w, "lstTools", 0);
    // Writes through a second connection to the same file. It closes when the lambda returns, so
    // it holds no lock when the window saves. The statements need no WHERE, as the table has just
    // one tool.
    const auto anotherProgram = [this](const char* sql) {
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec(sql);
    };
    // Comes after the click, so the window still shows a cost of 250 when the file already holds
    // 300.
    anotherProgram("UPDATE tools SET purchase_cost = 300");
    type(w, "txtName", "Plunge router");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    // Only the name was changed in the window, so the cost of 300 stays and the depreciation is
    // 300 / 1000 = 0.3.
    EXPECT_EQ(queryRows(kAllTools), QList<QStringList>({{"Plunge router", "300.0", "1000", "0.3"}}));

    // Selecting the row again makes the window show the current values, so the lifespan is the
    // only field in conflict below.
    clickRow(w, "lstTools", 0);
    anotherProgram("UPDATE tools SET lifespan_hours = 1200");
    type(w, "txtLifespanHours", "800");
    press(w, "btnSave");
    // Three values differ here: 1000 was shown, 1200 is in the file and 800 was typed. With no way
    // to choose between the last two, the save is refused as a whole.
    EXPECT_EQ(
        rec->messages,
        QStringList({"Could not save tool: Lifespan Hours was changed in the file since this window showed "
                     "it: the file holds \"1200\", and you typed \"800\". Nothing was saved. The window now "
                     "shows what the file holds in that field and keeps your other changes; type yours again "
                     "there to save it."}));
    // The depreciation follows the other program's lifespan: 300 / 1200 = 0.25.
    EXPECT_EQ(queryRows(kAllTools), QList<QStringList>({{"Plunge router", "300.0", "1200", "0.25"}}));
    EXPECT_EQ(fields(w), QStringList({"Plunge router", "300.0", "1200"}));
}
