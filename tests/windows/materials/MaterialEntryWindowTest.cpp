/*
 * The tests work the materials window the way a user does, through its named widgets, and compare
 * three outcomes: the rows in the database, the messages recorded, and what the form and list show
 * afterwards. A test gets its own database and recorder from the fixture, opens the window, fills
 * the six fields and presses a button. The window is a single shared instance, so it has to be
 * closed and deleted before another test, or another round in the same test, can start with a
 * fresh one. Some tests change the file behind the window's back through a second connection, to
 * pin down how a save treats data that is no longer what the form shows.
 */
#include "windows/materials/MaterialEntryWindow.h"

#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>

using namespace editor;

namespace {

// The six columns stand in the order of the form fields, so a row compares directly with typed
// values. Ordering by id gives the order of adding, which differs from the name order of the list.
const char* const kAllMaterials =
    "SELECT name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials ORDER BY id";

class MaterialWindowTest : public ::testing::Test {
protected:
    // Runs while db and rec still exist, so the window goes before the database it reads.
    // existingInstance() is used because instance() would build a window for a test that had none
    // open; a window left behind would be handed to the next test with its old contents.
    void TearDown() override {
        if (MaterialEntryWindow* w = MaterialEntryWindow::existingInstance()) w->close();
        deleteClosedWindows();
    }

    // instance() builds the window hidden, hence the show(). While a window is open this returns
    // that same window, so a test that wants a new one must close the old one first.
    static MaterialEntryWindow* open() {
        MaterialEntryWindow* w = MaterialEntryWindow::instance();
        w->show();
        return w;
    }

    // Values go in by position, in the order of the fields array. A shorter list leaves the
    // remaining fields as they were; a list of more than six would read past the array.
    static void fill(const QWidget* w, const QStringList& values) {
        const char* const fields[] = {"txtName", "txtSKU",   "txtUnitType",
                                      "txtCost", "txtStock", "txtLowStock"};
        for (int i = 0; i < values.size(); ++i) type(w, fields[i], values[i]);
    }

    // Returns the raw text in the same order as fill() and kAllMaterials, spaces included, so it
    // shows whether a save has altered what was typed.
    static QStringList fields(const QWidget* w) {
        return {text(w, "txtName"), text(w, "txtSKU"),   text(w, "txtUnitType"),
                text(w, "txtCost"), text(w, "txtStock"), text(w, "txtLowStock")};
    }

    // Gives the row's position in the list, which follows the name order and is not the material's
    // id; -1 means that nothing is selected.
    static int selectedRow(const QWidget* w) { return find<ListBox>(w, "lstMaterials")->selectedRowIndex(); }

    // Members are destroyed in reverse order, so the recorder goes before the database.
    TestDatabase db;
    PromptsRecorder::Installed rec;
};

// A cleared number field reads "0.00", while a stored zero is shown as "0.0", so comparing with
// this list tells an emptied form from a loaded material whose numbers are zero.
const QStringList kCleared = {"", "", "", "0.00", "0.00", "0.00"};

TEST_F(MaterialWindowTest, OpensWithHeadingsEmptyFormAndFocusInName) {
    // The names are added so that no other order passes by chance: the order of adding would give
    // beech, Walnut, Ash, and an order that ignores case would give Ash, beech, Walnut.
    QuorrelDB::AddMaterial("beech", "B", "m", 1, 1, 1);
    QuorrelDB::AddMaterial("Walnut", "W", "m", 1, 1, 1);
    QuorrelDB::AddMaterial("Ash", "A", "m", 1, 1, 1);
    MaterialEntryWindow* w = open();
    auto* list = find<ListBox>(w, "lstMaterials");
    EXPECT_EQ(list->columnCount(), 7);
    QStringList headings;
    for (int c = 0; c < 7; ++c) headings << list->heading(c);
    EXPECT_EQ(headings, QStringList({"ID", "Name", "SKU", "Unit", "Cost", "Stock", "Low Alert"}));
    // Name order is the database's: capitals before small letters.
    EXPECT_EQ(rowCells(w, "lstMaterials", 0)[1], "Ash");
    EXPECT_EQ(rowCells(w, "lstMaterials", 1)[1], "Walnut");
    EXPECT_EQ(rowCells(w, "lstMaterials", 2)[1], "beech");
    EXPECT_EQ(selectedRow(w), -1);
    EXPECT_EQ(fields(w), kCleared);
    EXPECT_EQ(w->focusWidget(), find<QLineEdit>(w, "txtName"));
    EXPECT_EQ(find<QLineEdit>(w, "txtName")->cursorPosition(), 0);
}

TEST_F(MaterialWindowTest, AddSelectEditNewAndDelete) {
    MaterialEntryWindow* w = open();
    // The padding must be trimmed from text and numbers alike before storing: " OAK-1 " becomes
    // OAK-1 and " 3 " becomes 3.0. The -1 shows that a negative alert level is accepted.
    fill(w, {"  Oak board ", " OAK-1 ", "board", "12.5", " 3 ", "-1"});
    press(w, "btnSave");
    // The first save left nothing selected, so this one adds a second material instead of updating
    // the first. An empty SKU is stored as NULL, and number fields that are empty or hold only
    // spaces are stored as 0.
    fill(w, {"Ash", "", "m", "", "", "  "});
    press(w, "btnSave");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Oak board", "OAK-1", "board", "12.5", "3.0", "-1.0"},
                                  {"Ash", "NULL", "m", "0.0", "0.0", "0.0"}}));
    // The save leaves the typed text and no selection.
    EXPECT_EQ(fields(w), QStringList({"Ash", "", "m", "", "", "  "}));
    EXPECT_EQ(selectedRow(w), -1);

    // Selecting copies the cells exactly as the list shows them.
    clickRow(w, "lstMaterials", 1);
    // Ash sorts before Oak board, so the material added first is in row 1. mid(1) drops the ID
    // cell and leaves the six cells that match the form fields.
    EXPECT_EQ(rowCells(w, "lstMaterials", 1).mid(1),
              QStringList({"Oak board", "OAK-1", "board", "12.5", "3.0", "-1.0"}));
    EXPECT_EQ(fields(w), rowCells(w, "lstMaterials", 1).mid(1));

    type(w, "txtCost", "13.25");
    type(w, "txtName", "Oak plank");
    // With a row selected, Save updates that material. "Oak plank" still sorts after Ash, so the
    // row stays at 1 for the selection check that follows.
    press(w, "btnSave");
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Oak plank", "OAK-1", "board", "13.25", "3.0", "-1.0"},
                                  {"Ash", "NULL", "m", "0.0", "0.0", "0.0"}}));
    // The saved material stays selected, shown as the file now holds it.
    EXPECT_EQ(selectedRow(w), 1);
    EXPECT_EQ(fields(w), QStringList({"Oak plank", "OAK-1", "board", "13.25", "3.0", "-1.0"}));

    // New clears the form and the selection and writes nothing.
    clickRow(w, "lstMaterials", 0);
    press(w, "btnNew");
    EXPECT_EQ(fields(w), kCleared);
    EXPECT_EQ(selectedRow(w), -1);
    EXPECT_EQ(queryRows(kAllMaterials).size(), 2);

    // Delete without a selection does nothing; with one it removes that material and clears the form.
    press(w, "btnDelete");
    EXPECT_EQ(queryRows(kAllMaterials).size(), 2);
    // Row 0 is Ash, the material added second; deleting it must leave the one with the lower id
    // untouched.
    clickRow(w, "lstMaterials", 0);
    EXPECT_EQ(text(w, "txtName"), "Ash");
    press(w, "btnDelete");
    EXPECT_EQ(queryRows("SELECT name FROM materials"), QList<QStringList>({{"Oak plank"}}));
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->rowCount(), 1);
    EXPECT_EQ(fields(w), kCleared);
    EXPECT_EQ(selectedRow(w), -1);
    EXPECT_EQ(w->focusWidget(), find<QLineEdit>(w, "txtName"));
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

TEST_F(MaterialWindowTest, DuplicateSkuIsRefusedAndChangesNothing) {
    MaterialEntryWindow* w = open();
    fill(w, {"Oak", "S-1", "board", "2", "5", "1"});
    press(w, "btnSave");
    fill(w, {"Pine", "S-1", "board", "3", "6", "2"});
    // Nothing is selected after the first save, so this is an attempt to add, and the UNIQUE rule
    // on the SKU column stops it.
    press(w, "btnSave");
    const QString refusal = "Could not save material: UNIQUE constraint failed: materials.sku";
    EXPECT_EQ(rec->messages, QStringList({refusal}));
    EXPECT_EQ(queryRows(kAllMaterials), QList<QStringList>({{"Oak", "S-1", "board", "2.0", "5.0", "1.0"}}));

    // An update to a SKU another material has is refused too; the selection and the typing stay.
    type(w, "txtSKU", "S-2");
    // The refused save left Pine's values in the form, so changing the SKU alone is enough to add
    // it now as the second material.
    press(w, "btnSave");
    clickRow(w, "lstMaterials", 1);
    ASSERT_EQ(text(w, "txtName"), "Pine");
    type(w, "txtSKU", "S-1");
    type(w, "txtCost", "99");
    press(w, "btnSave");
    // The recorder was not cleared in between, so the list holds the refusal of the add followed
    // by that of the update.
    EXPECT_EQ(rec->messages, QStringList({refusal, refusal}));
    EXPECT_EQ(queryRows(kAllMaterials), QList<QStringList>({{"Oak", "S-1", "board", "2.0", "5.0", "1.0"},
                                                            {"Pine", "S-2", "board", "3.0", "6.0", "2.0"}}));
    EXPECT_EQ(selectedRow(w), 1);
    // The typed cost is still in the form although the row keeps 3.0, so a refused update does not
    // reload the fields.
    EXPECT_EQ(text(w, "txtCost"), "99");
}

TEST_F(MaterialWindowTest, MaterialsWithoutSkuCanBeMany) {
    MaterialEntryWindow* w = open();
    fill(w, {"Glue", "", "bottle", "4", "1", "0"});
    press(w, "btnSave");
    // Three spaces must count as no SKU at all. SQLite lets a UNIQUE column hold many NULLs but
    // only one empty string, so storing "" here would make the second save fail.
    fill(w, {"Wax", "   ", "tin", "6", "2", "0"});
    press(w, "btnSave");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(queryRows("SELECT name, sku FROM materials ORDER BY id"),
              QList<QStringList>({{"Glue", "NULL"}, {"Wax", "NULL"}}));
    clickRow(w, "lstMaterials", 1);
    EXPECT_EQ(text(w, "txtName"), "Wax");
    // The NULL comes back to the form as empty text, not as a word the next save would store as a
    // SKU.
    EXPECT_EQ(text(w, "txtSKU"), "");
}

TEST_F(MaterialWindowTest, MaterialUsedByProjectCannotBeDeletedUntilUnused) {
    MaterialEntryWindow* w = open();
    fill(w, {"Oak", "S-1", "board", "2", "5", "1"});
    press(w, "btnSave");
    QuorrelDB::AddProject("Table", "", 1, 1, 0);
    const std::int64_t projectId = firstId("SELECT id FROM projects");
    // This line refers to the material, and the foreign key makes the database refuse the delete
    // for as long as the line exists.
    QuorrelDB::AddProjectMaterial(projectId, firstId("SELECT id FROM materials"), 2);

    clickRow(w, "lstMaterials", 0);
    // An unsaved edit, made so that the checks below can tell a form left alone from one reloaded
    // after the refused delete: reloading would show 5.0.
    type(w, "txtStock", "7");
    press(w, "btnDelete");
    EXPECT_EQ(rec->messages, QStringList({"Could not delete material: FOREIGN KEY constraint failed"}));
    EXPECT_EQ(queryRows("SELECT name FROM materials"), QList<QStringList>({{"Oak"}}));
    EXPECT_EQ(selectedRow(w), 0);
    EXPECT_EQ(text(w, "txtStock"), "7");

    QuorrelDB::DeleteProject(projectId);
    // Deleting the project took its material line with it. The selection survived the refusal, so
    // the same button works now without another click on the row, and the message count stays at
    // one.
    press(w, "btnDelete");
    EXPECT_EQ(rec->messages.size(), 1);
    EXPECT_TRUE(queryRows("SELECT name FROM materials").isEmpty());
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->rowCount(), 0);
}

// Text that is no number in any number field is refused before anything is written, on add and update.
TEST_F(MaterialWindowTest, TextThatIsNoNumberShowsTheSaveMessageAndWritesNothing) {
    QuorrelDB::AddMaterial("Oak", "S-1", "board", 2, 5, 1);
    // The one stored material serves the update rounds, and this snapshot is compared after every
    // save, so neither an added row nor a changed cell can slip through.
    const QList<QStringList> before = queryRows(kAllMaterials);
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    };
    // The texts fail in different ways: no number at all, a comma as the decimal sign, two points,
    // an infinity, and a finite number above the limit. In the last case the message quotes the
    // first 40 characters and then an ellipsis.
    const Case cases[] = {
        {"txtCost", "abc", "Could not save material: Cost / Unit: \"abc\" is not a number."},
        {"txtStock", "12,5", "Could not save material: Stock: \"12,5\" is not a number."},
        {"txtLowStock", "1..2", "Could not save material: Low Alert: \"1..2\" is not a number."},
        {"txtCost", "inf", "Could not save material: Cost / Unit: \"inf\" is not a number."},
        {"txtCost", "1e308",
         "Could not save material: Cost / Unit: \"1e308\" is too large; the limit is 1,000,000,000,000."},
        // A pasted run of text is quoted only in part, so the message still fits on the screen.
        {"txtStock", "1234567890123456789012345678901234567890 and then some",
         "Could not save material: Stock: \"1234567890123456789012345678901234567890\u2026\" is not a "
         "number."},
    };
    MaterialEntryWindow* w = open();
    for (const Case& c : cases) {
        // Each case runs first as an add and then as an update, which makes twelve refused saves
        // for six cases.
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " = " + c.typed + (update ? " (update)" : " (add)"));
            rec->messages.clear();
            // An update round ends with the row still selected. Without New, the add round of the
            // next case would update that row instead of adding a material.
            press(w, "btnNew");
            if (update) clickRow(w, "lstMaterials", 0);
            fill(w, {"Pine", "S-2", "board", "3", "6", "2"});
            // The other fields hold valid values from the line above, so the refusal can come only
            // from this one, and a partial write would show as Pine or S-2 in the table.
            type(w, c.field, c.typed);
            press(w, "btnSave");
            EXPECT_EQ(rec->messages, QStringList({c.message}));
            EXPECT_EQ(queryRows(kAllMaterials), before);
            EXPECT_EQ(text(w, c.field), c.typed);
        }
    }
}

// Without a database the window still opens, empty, and says why; a save then writes nothing.
TEST_F(MaterialWindowTest, WithoutADatabaseOpensEmptyAndRefusesToSave) {
    unloadDatabaseForTests();
    MaterialEntryWindow* w = open();
    // The message comes from opening the window, before any button is pressed.
    EXPECT_EQ(rec->messages, QStringList({"Unexpected error: No database is loaded."}));
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->rowCount(), 0);
    type(w, "txtName", "Anything");
    press(w, "btnSave");
    // The message from opening is still first in the recorder, so the check looks at the last one.
    EXPECT_EQ(rec->messages.last(), "Could not save material: No database is loaded.");
}

// A database file deleted or moved while it is open cannot take the save, and the message says where the
// file was instead of SQLite's "attempt to write a readonly database".
TEST_F(MaterialWindowTest, SaveAfterTheFileWasDeletedOrMovedNamesTheFile) {
    // The lambdas capture nothing and so convert to plain function pointers. Both cases leave
    // nothing at the original path, but after the move the file still exists beside it under
    // another name.
    const struct {
        const char* how;
        bool (*takeAway)(const QString& path);
    } cases[] = {
        {"deleted", [](const QString& path) { return QFile::remove(path); }},
        {"moved", [](const QString& path) { return QFile::rename(path, path + ".moved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The round takes its file away, so the next one needs a new database. Created before the
        // window opens, this is the one that the material goes into and the window reads.
        TestDatabase fresh;
        rec->messages.clear();
        QuorrelDB::AddMaterial("Oak", "S-1", "board", 2, 5, 1);
        MaterialEntryWindow* w = open();
        ASSERT_TRUE(c.takeAway(fresh.path()));
        fill(w, {"Pine", "S-2", "board", "3", "6", "2"});
        press(w, "btnSave");
        // Built as an absolute path with the platform's separators, because the message quotes it
        // in that form.
        const QString path = QDir::toNativeSeparators(QFileInfo(fresh.path()).absoluteFilePath());
        EXPECT_EQ(rec->messages,
                  QStringList({"Could not save material: the database file is no longer at \"" + path +
                               "\": it was deleted or moved while it was open"}));
        // The open connection can still read its rows although the path is gone, which is how the
        // test can see that Pine was not added.
        EXPECT_EQ(queryRows("SELECT name FROM materials"), QList<QStringList>({{"Oak"}}));
        EXPECT_EQ(text(w, "txtName"), "Pine");
        // Closes the window before fresh is destroyed at the end of the round; otherwise the next
        // open() would return this window, filled from the previous database.
        w->close();
        deleteClosedWindows();
    }
}

TEST_F(MaterialWindowTest, OneWindowAtATimeAndANewOneAfterClosing) {
    // Calls instance() and not open(), since open() would show the window and hide the state
    // checked on the next line.
    MaterialEntryWindow* first = MaterialEntryWindow::instance();
    EXPECT_FALSE(first->isVisible());  // built hidden; its opener shows it
    first->show();
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->parentWidget(), nullptr);
    type(first, "txtName", "half typed");
    // A second request returns the same window and leaves the half-typed name in place, so asking
    // for the window again loses no input.
    EXPECT_EQ(MaterialEntryWindow::instance(), first);
    EXPECT_EQ(text(first, "txtName"), "half typed");

    QuorrelDB::AddMaterial("Oak", "S-1", "board", 2, 5, 1);
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<MaterialEntryWindow> closed(first);
    press(first, "btnClose");
    // Closing already withdraws the window as the current instance, before deleteClosedWindows()
    // runs, so a new one can be requested at once.
    EXPECT_EQ(MaterialEntryWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(closed.isNull());

    MaterialEntryWindow* second = open();
    EXPECT_EQ(text(second, "txtName"), "");
    // Oak was added behind the first window's back; the second shows it because it reads the list
    // afresh when it is built.
    EXPECT_EQ(find<ListBox>(second, "lstMaterials")->rowCount(), 1);
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(MaterialWindowTest, ClosesWhenAnotherDatabaseIsCreated) {
    QuorrelDB::AddMaterial("Oak", "S-1", "board", 2, 5, 1);
    QPointer<MaterialEntryWindow> w(open());
    clickRow(w, "lstMaterials", 0);
    // Creating another database closes the window by itself, so the old list and its selected id
    // cannot be used against the new file.
    QuorrelDB::CreateNewDatabase(db.file("other.sqlite"), true);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(MaterialEntryWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(w.isNull());
    // The new window reads the new database, which has no materials, so Oak is gone from the list.
    EXPECT_EQ(find<ListBox>(open(), "lstMaterials")->rowCount(), 0);
}

TEST_F(MaterialWindowTest, LayoutAtDesignMinimumAndLargerSizes) {
    MaterialEntryWindow* w = open();
    EXPECT_EQ(w->windowTitle(), "Materials");
    EXPECT_EQ(w->size(), QSize(860, 520));
    EXPECT_EQ(w->minimumSize(), QSize(720, 420));
    struct Placed {
        const char* name;
        QRect design;
    };
    // Fields and their labels share a column, with 12 pixels between columns: 20 + 180 + 12 = 212
    // for the SKU. The list ends at 398, 12 above the labels, and the buttons end at 500, 20 above
    // the bottom edge.
    const Placed controls[] = {
        {"lstMaterials", {20, 20, 820, 378}}, {"txtName", {20, 432, 180, 24}},
        {"lblName", {20, 410, 180, 20}},      {"txtSKU", {212, 432, 110, 24}},
        {"lblSKU", {212, 410, 110, 20}},      {"txtUnitType", {334, 432, 90, 24}},
        {"lblUnitType", {334, 410, 90, 20}},  {"txtCost", {436, 432, 100, 24}},
        {"lblCost", {436, 410, 100, 20}},     {"txtStock", {548, 432, 100, 24}},
        {"lblStock", {548, 410, 100, 20}},    {"txtLowStock", {660, 432, 100, 24}},
        {"lblLowStock", {660, 410, 100, 20}}, {"btnSave", {20, 468, 100, 32}},
        {"btnNew", {132, 468, 100, 32}},      {"btnDelete", {244, 468, 100, 32}},
        {"btnClose", {740, 468, 100, 32}},
    };
    for (const Placed& c : controls) EXPECT_EQ(find<QWidget>(w, c.name)->geometry(), c.design) << c.name;

    // Too small a request stops at the minimum: only the list shrinks, the rest follows the bottom edge.
    w->resize(300, 200);
    EXPECT_EQ(w->size(), QSize(720, 420));
    // The window is 140 narrower and 100 lower than designed, so the list goes from 820 by 378 to
    // 680 by 278. Fields and buttons move up by 100, and Close alone among the checked controls
    // also moves left, from 740 to 600.
    EXPECT_EQ(find<QWidget>(w, "lstMaterials")->geometry(), QRect(20, 20, 680, 278));
    EXPECT_EQ(find<QWidget>(w, "lblName")->y(), 310);
    EXPECT_EQ(find<QWidget>(w, "txtLowStock")->geometry(), QRect(660, 332, 100, 24));
    EXPECT_EQ(find<QWidget>(w, "btnDelete")->geometry(), QRect(244, 368, 100, 32));
    EXPECT_EQ(find<QWidget>(w, "btnClose")->geometry(), QRect(600, 368, 100, 32));

    w->resize(1000, 700);
    // Growth works the same way: 140 wider and 180 higher gives a list of 960 by 558, moves the
    // SKU field from y 432 to 612 and takes Close to 880, 648.
    EXPECT_EQ(find<QWidget>(w, "lstMaterials")->geometry(), QRect(20, 20, 960, 558));
    EXPECT_EQ(find<QWidget>(w, "txtSKU")->geometry(), QRect(212, 612, 110, 24));
    EXPECT_EQ(find<QWidget>(w, "btnClose")->geometry(), QRect(880, 648, 100, 32));
}

TEST_F(MaterialWindowTest, LabelsFieldsButtonsAndTabOrderLookAsDesigned) {
    MaterialEntryWindow* w = open();
    const QStringList captions = {"Name", "SKU", "Unit", "Cost / Unit", "Stock", "Low Alert"};
    const char* const labels[] = {"lblName", "lblSKU", "lblUnitType", "lblCost", "lblStock", "lblLowStock"};
    const char* const order[] = {"txtName", "txtSKU", "txtUnitType", "txtCost", "txtStock", "txtLowStock"};
    // The captions, labels and fields are matched by index, so the three lists must be kept in the
    // same order.
    for (int i = 0; i < 6; ++i) {
        auto* label = find<QLabel>(w, labels[i]);
        EXPECT_EQ(label->text(), captions[i]);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        auto* field = find<QLineEdit>(w, order[i]);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(field->font().pixelSize(), 12);
        EXPECT_EQ(label->font().pixelSize(), 12);
    }
    const char* const buttons[] = {"btnSave", "btnNew", "btnDelete", "btnClose"};
    const QStringList buttonCaptions = {"Save", "New", "Delete", "Close"};
    for (int i = 0; i < 4; ++i) {
        auto* button = find<CustomButton>(w, buttons[i]);
        EXPECT_EQ(button->text(), buttonCaptions[i]);
        // A button without focus leaves the keyboard in the field the user was typing in, and Tab
        // passes over it.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(button->currentFaceColor(), QColor(0xE8, 0xEE, 0xF5));
    }

    // Tab runs from the list through the six fields in order.
    auto* list = find<ListBox>(w, "lstMaterials");
    list->setFocus();
    QWidget* focused = list;
    for (const char* name : order) {
        // The key goes to the widget that has the focus at that moment, so a wrong step shows up
        // at the first field that is out of order.
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = w->focusWidget();
        EXPECT_EQ(focused, find<QWidget>(w, name)) << name;
    }
}

TEST_F(MaterialWindowTest, EveryHeadingCellIsGrey) {
    MaterialEntryWindow* w = open();
    QHeaderView* header = find<ListBox>(w, "lstMaterials")->horizontalHeader();
    const QImage image = header->grab().toImage();
    for (int c = 0; c < 7; ++c) {
        // The sample is taken 6 pixels inside the right end of the heading and 3 down. A section
        // that starts at 100 and is 80 wide ends at 180 and is sampled at x 174.
        const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
        EXPECT_EQ(image.pixelColor(right - 6, 3), QColor(210, 210, 210)) << "column " << c;
    }
}

}  // namespace

// The stock a sale takes while the window shows the material, booked in this copy of the program or in
// another one on the same file, stays taken when the user saves a change of the cost: Save writes only
// what the user changed.
TEST_F(MaterialWindowTest, SavingTheCostKeepsTheStockASaleTookSinceTheWindowShowedIt) {
    // The eight Ash rows take ids 1 to 8, so Walnut gets id 9 and, sorting after them, list row 8.
    // Id and row differ, so mixing them up would change the wrong material.
    for (int n = 1; n <= 8; ++n) QuorrelDB::AddMaterial(QStringLiteral("Ash %1").arg(n), "", "m", 1, 1, 1);
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 1000000000, 10);
    QuorrelDB::AddProject("Chair", "", 0, 0, 0);
    // One unit of project 1 uses 75 of material 9, so selling one takes 75 from its stock; the
    // second case below takes the same amount with plain SQL.
    QuorrelDB::AddProjectMaterial(1, 9, 75);
    const struct {
        const char* where;
        // std::function is needed because the second lambda captures this and so cannot become a
        // function pointer.
        std::function<void()> sell;
    } cases[] = {
        {"this copy",
         [] {
             QuorrelDB::DeductReceiptInventory({{1, 1}});
         }},
        {"another copy",
         [this] {
             SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
             other.exec("UPDATE materials SET current_stock = current_stock - 75 WHERE id = 9");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The round before changed both values, so they are put back before the window opens and
        // reads them.
        QuorrelDB::Connection().exec(
            "UPDATE materials SET current_stock = 1000000000, cost_per_unit = 2 WHERE id = 9");
        MaterialEntryWindow* w = open();
        clickRow(w, "lstMaterials", 8);
        ASSERT_EQ(text(w, "txtStock"), "1000000000.0");
        c.sell();
        type(w, "txtCost", "2.25");
        press(w, "btnSave");
        EXPECT_EQ(rec->messages, QStringList());
        // 1,000,000,000 - 75 = 999,999,925. Had Save written all six fields, the stock the form
        // still shows would have come back and undone the sale.
        EXPECT_EQ(queryRows("SELECT cost_per_unit, current_stock FROM materials WHERE id = 9"),
                  QList<QStringList>({{"2.25", "999999925.0"}}));
        w->close();
        deleteClosedWindows();
    }
}

// A field the user changed that the file has changed too since the window showed it is not written over
// the other change: the save is refused, naming the field and both values, writes nothing, and the form
// then shows what the file holds there beside the user's other changes, from which a save goes through.
TEST_F(MaterialWindowTest, AFieldChangedInTheFileAndByTheUserIsRefusedAndShownAsTheFileHoldsIt) {
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 1000000000, 10);
    MaterialEntryWindow* w = open();
    clickRow(w, "lstMaterials", 0);
    {
        // The inner block closes this second connection before the window saves, so no lock of its
        // own can stand in the way.
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("UPDATE materials SET current_stock = current_stock - 75 WHERE id = 1");
    }
    type(w, "txtCost", "3");
    // Now three stock values exist: 1000000000 as loaded, 999999925 in the file and 1000000010
    // typed. The cost was changed by the user alone, so it is no conflict.
    type(w, "txtStock", "1000000010");
    press(w, "btnSave");
    EXPECT_EQ(
        rec->messages,
        QStringList({"Could not save material: Stock was changed in the file since this window showed it: "
                     "the file holds \"999999925.0\", and you typed \"1000000010\". Nothing was saved. The "
                     "window now shows what the file holds in that field and keeps your other changes; type "
                     "yours again there to save it."}));
    // The cost is still 2.0: one field in conflict holds back the whole save, including the
    // changes that clash with nothing.
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Walnut", "W-9", "board", "2.0", "999999925.0", "10.0"}}));
    EXPECT_EQ(selectedRow(w), 0);
    EXPECT_EQ(fields(w), QStringList({"Walnut", "W-9", "board", "3", "999999925.0", "10.0"}));

    rec->messages.clear();
    type(w, "txtStock", "1000000010");
    // The refused save put the file's 999999925.0 in the form, and the user's value is now a
    // change made from that, so it may replace it.
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Walnut", "W-9", "board", "3.0", "1000000010.0", "10.0"}}));

    // The same change made in the file and by the user is no conflict.
    clickRow(w, "lstMaterials", 0);
    {
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        // Two fields change here, a number and a text, so the rule is tested for both kinds.
        other.exec("UPDATE materials SET current_stock = 500, name = 'Walnut board' WHERE id = 1");
    }
    // Typed as "500" while the file holds 500.0: the two count as the same value, because a
    // difference in spelling alone does not make a conflict.
    type(w, "txtStock", "500");
    type(w, "txtName", "Walnut board");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Walnut board", "W-9", "board", "3.0", "500.0", "10.0"}}));
}
