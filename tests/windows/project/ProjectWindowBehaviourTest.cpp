/*
 * The tests drive the project window through saving, linking materials and tools, deleting and
 * clearing, and check the stored rows and costs together with the lists, the form and the recorded
 * messages. Linking needs a selected project, and a newly saved project is not selected, so the
 * tests click a project before they link to it. Refused actions are run from tables of cases that
 * share one test body: each must give exactly one message and leave the tables as they were. The
 * last tests take the database or a table away under an open window, to check that failures are
 * reported without being repeated at each return to it.
 */
#include "tests/windows/project/ProjectWindowFixture.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace {

// The workshop of the worked costing example: two materials at 3.50 and 4.00 and a router that wears
// 0.25 per hour.
struct Workshop {
    // These are the row ids, kept so that tests can look up link lines and stock by material or
    // tool.
    std::int64_t birch;
    std::int64_t glue;
    std::int64_t router;
};

}  // namespace

class ProjectWindowActions : public ProjectWindowTest {
protected:
    // A braced list is evaluated from left to right, so the rows are added in the order of the
    // struct's members. The router's 25 and 100 give the wear of 0.25 per hour.
    Workshop seedWorkshop() {
        return {addMaterial("Birch ply", "BP-1", "sheet", 3.5), addMaterial("Glue", "", "bottle", 4.0),
                addTool("Router", 25, 100)};
    }
    // Picks the item, types the amount and presses the button, in that order, because the button
    // acts on what the picker and field hold at that moment. The project must already be selected.
    void link(const char* picker, const QString& item, const char* amountField, const QString& amount,
              const char* button) {
        pick(picker, item);
        type(amountField, amount);
        press(button);
    }
};

TEST_F(ProjectWindowActions, CreatesProjectLinksLinesAndShowsTheWorkedCost) {
    const Workshop w = seedWorkshop();
    openWindow();
    type("txtName", "  Jewellery box ");
    type("txtLaborHours", "3");
    type("txtLaborRate", "20");
    type("txtMarkup", "25");
    type("txtDescription", "Walnut lid");
    press("btnSaveProject");
    // An ASSERT, because without the one new row the id read next would mean nothing for the rest
    // of the test.
    ASSERT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
    const std::int64_t id = lastId("projects");
    EXPECT_EQ(QuorrelDB::ProjectName(id), "Jewellery box");

    // Saving did not select the new project, and linking without a selection is refused, so it has
    // to be clicked first.
    clickProject(id);
    EXPECT_EQ(text("txtName"), "Jewellery box");
    EXPECT_EQ(text("txtDescription"), "Walnut lid");
    link("popMaterials", "Birch ply", "txtQuantityUsed", "2", "btnAddMaterial");
    link("popMaterials", "Glue", "txtQuantityUsed", " 1.5 ", "btnAddMaterial");
    link("popTools", "Router", "txtToolHours", "2", "btnAddTool");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    // Stored unrounded: 13 of materials + 0.5 of tool wear + 60 of labour, plus 25 %.
    EXPECT_EQ(number("SELECT calculated_cost FROM projects WHERE id = ?", id), 73.5);
    // 73.5 x 1.25 = 91.875. These values have exact binary forms, so comparing doubles for
    // equality holds here.
    EXPECT_EQ(number("SELECT final_price FROM projects WHERE id = ?", id), 91.875);
    ASSERT_EQ(selectedProject(), id);
    const int r = rowOfProject(id);
    EXPECT_EQ(list("lstProjects")->cellText(r, 5), "73.5");
    EXPECT_EQ(list("lstProjects")->cellText(r, 6), "91.875");

    ListBox* materials = list("lstProjectMaterials");
    ASSERT_EQ(materials->rowCount(), 2);
    // The last three cells are quantity, unit cost and their product: 2.0 x 3.5 = 7.0, and for the
    // glue 1.5 x 4.0 = 6.0.
    EXPECT_EQ(row(materials, 0),
              QStringList({QString::number(w.birch), "Birch ply", "BP-1", "sheet", "2.0", "3.5", "7.0"}));
    EXPECT_EQ(row(materials, 1),
              QStringList({QString::number(w.glue), "Glue", "", "bottle", "1.5", "4.0", "6.0"}));
    ListBox* tools = list("lstProjectTools");
    ASSERT_EQ(tools->rowCount(), 1);
    EXPECT_EQ(row(tools, 0), QStringList({QString::number(w.router), "Router", "2.0", "0.25", "0.5"}));

    // The amount fields keep what was used; the pickers start over at their first item.
    EXPECT_EQ(text("txtQuantityUsed"), " 1.5 ");
    EXPECT_EQ(find<QComboBox>("popMaterials")->currentIndex(), 0);
}

TEST_F(ProjectWindowActions, RelinkingReplacesTheAmount) {
    seedWorkshop();
    const std::int64_t id = addProject("Shelf");
    openWindow();
    clickProject(id);
    link("popMaterials", "Birch ply", "txtQuantityUsed", "2", "btnAddMaterial");
    link("popMaterials", "Birch ply", "txtQuantityUsed", "3", "btnAddMaterial");
    link("popTools", "Router", "txtToolHours", "2", "btnAddTool");
    link("popTools", "Router", "txtToolHours", "5", "btnAddTool");

    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 1);
    EXPECT_EQ(number("SELECT quantity_used FROM project_materials WHERE project_id = ?", id), 3.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_tools"), 1);
    EXPECT_EQ(number("SELECT hours_used FROM project_tools WHERE project_id = ?", id), 5.0);
    // 3 x 3.5 + 5 x 0.25 = 11.75. If linking again added to the old amounts, 5 sheets and 7 hours
    // would give 19.25.
    EXPECT_EQ(number("SELECT calculated_cost FROM projects WHERE id = ?", id), 3 * 3.5 + 5 * 0.25);
    EXPECT_EQ(list("lstProjects")->cellText(rowOfProject(id), 5), "11.75");
    EXPECT_EQ(list("lstProjectMaterials")->cellText(0, 4), "3.0");
}

TEST_F(ProjectWindowActions, DeleteRemovesTheProjectAndItsLinesButNoStock) {
    const Workshop w = seedWorkshop();
    const std::int64_t doomed = addProject("Doomed", 1, 10, 0);
    const std::int64_t kept = addProject("Kept");
    // Both projects use the same material, so a delete that removed lines by material and not by
    // project would also take the kept project's line.
    QuorrelDB::AddProjectMaterial(doomed, w.birch, 4);
    QuorrelDB::AddProjectTool(doomed, w.router, 3);
    QuorrelDB::AddProjectMaterial(kept, w.birch, 1);
    openWindow();

    press("btnDelete");  // nothing selected: nothing happens
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 2);

    clickProject(doomed);
    ASSERT_EQ(list("lstProjectMaterials")->rowCount(), 1);
    press("btnDelete");

    EXPECT_TRUE(rec->messages.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
    EXPECT_EQ(QuorrelDB::ProjectName(kept), "Kept");
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_tools"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 1);  // the kept project's line
    // The stock is still the 10 it was seeded with: neither linking 4 sheets nor deleting the
    // project moves any stock.
    EXPECT_EQ(number("SELECT current_stock FROM materials WHERE id = ?", w.birch), 10.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM materials"), 2);

    // selectedProject() gives 0 when no row is selected, a value the tests treat as no project's
    // id.
    EXPECT_EQ(selectedProject(), 0);
    EXPECT_EQ(text("txtName"), "");
    EXPECT_EQ(text("txtLaborHours"), "0.00");
    EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 0);
    EXPECT_EQ(list("lstProjectTools")->rowCount(), 0);
}

TEST_F(ProjectWindowActions, SaveSelectsTheSavedProjectAgainByItsId) {
    // Two projects share a name, so finding the saved one again by its name could select or change
    // the wrong row.
    const std::int64_t first = addProject("Same", 1, 10);
    const std::int64_t second = addProject("Same", 2, 10);
    addProject("Stool");
    openWindow();

    clickProject(second);
    EXPECT_EQ(text("txtLaborHours"), "2.0");
    type("txtLaborHours", "7");
    press("btnSaveProject");
    EXPECT_EQ(selectedProject(), second);
    EXPECT_EQ(number("SELECT labor_hours FROM projects WHERE id = ?", second), 7.0);
    EXPECT_EQ(number("SELECT labor_hours FROM projects WHERE id = ?", first), 1.0);
    // Column 5 is the calculated cost: 7 hours x 10 = 70.
    EXPECT_EQ(list("lstProjects")->cellText(rowOfProject(second), 5), "70.0");

    // A new name moves the row to the top; the selection follows the id, and the form shows what
    // was stored rather than what was typed.
    type("txtName", "  Aardvark  ");
    press("btnSaveProject");
    // "Aardvark" sorts before "Same" and "Stool" once the spaces are trimmed, so the row moves
    // while the selection must stay with the id.
    EXPECT_EQ(rowOfProject(second), 0);
    EXPECT_EQ(selectedProject(), second);
    EXPECT_EQ(text("txtName"), "Aardvark");
    EXPECT_EQ(text("txtLaborHours"), "7.0");
    EXPECT_TRUE(rec->messages.isEmpty());
}

// A new project is listed with its cost but, as designed, not selected: the form still describes a
// new project, so a second Save adds a second one.
TEST_F(ProjectWindowActions, SaveWithoutSelectionAddsAProjectEachTime) {
    openWindow();
    type("txtName", "Tray");
    type("txtLaborHours", "2");
    type("txtLaborRate", "10");
    type("txtMarkup", "50");
    press("btnSaveProject");
    ASSERT_EQ(list("lstProjects")->rowCount(), 1);
    EXPECT_EQ(selectedProject(), 0);
    // mid(1) leaves out the id. The cost is 2 x 10 = 20, and 50 % on top makes the price 30.
    EXPECT_EQ(row(list("lstProjects"), 0).mid(1),
              QStringList({"Tray", "2.0", "10.0", "50.0", "20.0", "30.0"}));
    EXPECT_EQ(text("txtName"), "Tray");

    press("btnSaveProject");
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects WHERE name = 'Tray'"), 2);
}

// Removing the selection keeps the form and the lines on show; Save then adds a new project, after
// which no row is selected and the other project's lines are no longer shown beside it.
TEST_F(ProjectWindowActions, DeselectedProjectIsSavedAsANewOne) {
    const Workshop w = seedWorkshop();
    const std::int64_t id = addProject("Box", 3, 20, 25);
    QuorrelDB::AddProjectMaterial(id, w.birch, 2);
    openWindow();
    clickProject(id);
    ListBox* projects = list("lstProjects");
    const QRect cell = projects->visualRect(projects->model()->index(rowOfProject(id), 1));
    // A Ctrl-click on a selected row takes it out of the selection. The rectangle is in viewport
    // coordinates, so the click goes to the viewport and not to the list widget itself.
    QTest::mouseClick(projects->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    ASSERT_EQ(selectedProject(), 0);
    EXPECT_EQ(text("txtName"), "Box");
    EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 1);

    press("btnSaveProject");
    // Both rows match in name, hours and markup: the original, and the copy made from the form
    // that was still filled.
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects WHERE name = 'Box' AND labor_hours = 3 AND "
                    "markup_percentage = 25"),
              2);
    EXPECT_EQ(selectedProject(), 0);
    EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 0);
    // The one material line still belongs to the original; saving the copy does not take lines
    // along.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 1);
}

// A name longer than a line edit holds by default is shown and saved back whole, not cut short.
TEST_F(ProjectWindowActions, LongNameSurvivesLoadingAndSaving) {
    // QLineEdit holds 32767 characters unless told otherwise, so 40000 would be cut on loading,
    // and Save would then store the shortened name.
    const QString longName(40000, QLatin1Char('x'));
    const std::int64_t id = addProject(longName);
    openWindow();
    clickProject(id);
    EXPECT_EQ(text("txtName").size(), longName.size());
    press("btnSaveProject");
    EXPECT_EQ(QuorrelDB::ProjectName(id).size(), longName.size());  // all x: the same length is the same name
}

namespace {

// Counts how often the two line-list queries run on the connection.
int countLineQueries(unsigned type, void* counter, void* statement, void*) {
    if (type == SQLITE_TRACE_STMT) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql != nullptr && std::strstr(sql, "AS line_cost FROM project_") != nullptr) {
            ++*static_cast<int*>(counter);
        }
    }
    return 0;
}

}  // namespace

// Each action that shows a project's lines reads each line list once.
TEST_F(ProjectWindowActions, LinesAreReadOncePerAction) {
    seedWorkshop();
    const std::int64_t id = addProject("Box");
    openWindow();
    int lineQueries = 0;
    sqlite3* handle = QuorrelDB::Connection().getHandle();
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countLineQueries, &lineQueries);
    // Returns the count so far and sets it back to 0, so each check below sees just the queries of
    // the action before it.
    const auto take = [&] { return std::exchange(lineQueries, 0); };

    clickProject(id);
    // Two queries, one for the materials list and one for the tools list; a higher number would
    // mean that an action loads the lines more than once.
    EXPECT_EQ(take(), 2) << "selecting";
    press("btnSaveProject");
    EXPECT_EQ(take(), 2) << "saving";
    link("popMaterials", "Glue", "txtQuantityUsed", "1", "btnAddMaterial");
    EXPECT_EQ(take(), 2) << "linking";
    // Removes the callback while lineQueries still exists; left in place, it would write to a dead
    // local variable at the next matching query.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 1);
}

TEST_F(ProjectWindowActions, NewClearsTheFormAndLeavesTheProjectAlone) {
    seedWorkshop();
    const std::int64_t id = addProject("Box", 3, 20, 25);
    openWindow();
    clickProject(id);
    // The picker and the hours are set without linking, so New has unsaved input to clear as well
    // as the loaded project.
    pick("popTools", "Router");
    type("txtToolHours", "4");
    press("btnNew");
    EXPECT_EQ(selectedProject(), 0);
    for (const char* field :
         {"txtLaborHours", "txtLaborRate", "txtMarkup", "txtQuantityUsed", "txtToolHours"}) {
        EXPECT_EQ(text(field), "0.00") << field;
    }
    EXPECT_EQ(text("txtName"), "");
    EXPECT_EQ(number("SELECT labor_hours FROM projects WHERE id = ?", id), 3.0);
}

// Another program reading the file at the moment of each commit (a backup tool, a database viewer):
// every action is refused with the engine's words and writes nothing, and once that program is done,
// the same actions reach the file.
TEST_F(ProjectWindowActions, ActionsRefusedWhileAnotherProgramReadsTheFileLoseNothingAfter) {
    const Workshop w = seedWorkshop();
    const std::int64_t id = addProject("Box", 1, 30, 25);
    openWindow();
    // Four of these steps write: the rename, the two links and the new project. They stand in the
    // order of the four messages expected below, while clicking a project and pressing New add
    // none.
    const auto everyAction = [&] {
        clickProject(id);
        type("txtName", "Box 2");
        press("btnSaveProject");
        clickProject(id);
        link("popMaterials", "Birch ply", "txtQuantityUsed", "2", "btnAddMaterial");
        link("popTools", "Router", "txtToolHours", "3", "btnAddTool");
        press("btnNew");
        type("txtName", "Stool");
        press("btnSaveProject");
    };
    {
        SQLite::Database reader(db.path().toStdString(), SQLite::OPEN_READONLY);
        // BEGIN alone takes no lock; the first step of the SELECT takes a shared one, and the open
        // transaction holds it while the actions run. The statement is declared after its
        // database, so it is also destroyed before it.
        reader.exec("BEGIN");
        SQLite::Statement read(reader, "SELECT count(*) FROM projects");
        read.executeStep();
        everyAction();
        reader.exec("COMMIT");
    }
    EXPECT_EQ(rec->messages, QStringList({"Could not save project: database is locked",
                                          "Could not link material: database is locked",
                                          "Could not link tool: database is locked",
                                          "Could not save project: database is locked"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials") + count("SELECT COUNT(*) FROM project_tools"),
              0);

    rec->messages.clear();
    // The same steps run again in the same window, so this also shows that the refused commits
    // left no transaction open that would block later writes.
    everyAction();
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    closeWindow();
    // Unloading and opening the file again makes the checks read what reached the file, not what
    // the old connection held.
    unloadDatabaseForTests();
    QuorrelDB::OpenDatabase(db.path());
    EXPECT_EQ(QuorrelDB::ProjectName(id), "Box 2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects WHERE name = 'Stool'"), 1);
    EXPECT_EQ(number("SELECT quantity_used FROM project_materials WHERE material_id = ?", w.birch), 2);
    EXPECT_EQ(number("SELECT hours_used FROM project_tools WHERE tool_id = ?", w.router), 3);
    // 7 of material + 0.75 of tool wear + 30 for one hour of labour = 37.75.
    EXPECT_EQ(number("SELECT calculated_cost FROM projects WHERE id = ?", id), 2 * 3.5 + 3 * 0.25 + 30);
}

// ---- refusals: each writes nothing and shows its one message ----

struct Refusal {
    // The label becomes part of the test's name, where GoogleTest allows letters, digits and
    // underscores but no spaces.
    const char* label;
    bool selectProject;
    bool seedMaterial;
    bool seedTool;
    const char* button;
    const char* message;
};

// GoogleTest finds this by argument lookup and prints the label in its output; without it, it
// would dump the bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.label;
}

class ProjectWindowRefusals : public ProjectWindowTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ProjectWindowRefusals, ShowsTheMessageAndWritesNothing) {
    const Refusal& c = GetParam();
    // The rows are added before the window opens, so the pickers are filled from them; a case that
    // leaves one out gets an empty picker.
    if (c.seedMaterial) addMaterial("Birch ply", "", "sheet", 3.5);
    if (c.seedTool) addTool("Router", 25, 100);
    const std::int64_t id = addProject("Box");
    openWindow();
    if (c.selectProject) clickProject(id);
    press(c.button);
    EXPECT_EQ(rec->messages, QStringList{QString::fromUtf8(c.message)});
    // Neither count can be negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials") + count("SELECT COUNT(*) FROM project_tools"),
              0);
}

// ProjectIsAskedForFirst lacks both project and material and fixes which message wins. The two
// cases with nothing to pick seed the other kind, so a tool cannot pass for a material or the
// reverse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectWindowRefusals,
    ::testing::Values(Refusal{"MaterialWithoutProject", false, true, true, "btnAddMaterial",
                              "Select a project before adding material."},
                      Refusal{"ProjectIsAskedForFirst", false, false, false, "btnAddMaterial",
                              "Select a project before adding material."},
                      Refusal{
                          "NoMaterialToPick", true, false, true, "btnAddMaterial",
                          "Add a material in the Materials window before linking materials to a project."},
                      Refusal{"ToolWithoutProject", false, true, true, "btnAddTool",
                              "Select a project before adding tool time."},
                      Refusal{"NoToolToPick", true, true, false, "btnAddTool",
                              "Add a tool in the Tools window before linking tool time to a project."}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- text that is no number: the action's message, and nothing written ----

struct NotANumber {
    // The expected message is put together from prefix, caption and the converter's own words, so
    // a case does not spell out the whole sentence.
    const char* label;
    bool selectProject;
    const char* field;
    const char* caption;  // names the field in the message
    const char* typed;
    const char* button;
    const char* prefix;
};

void PrintTo(const NotANumber& c, std::ostream* os) {
    *os << c.label;
}

class ProjectWindowNumbers : public ProjectWindowTest, public ::testing::WithParamInterface<NotANumber> {};

TEST_P(ProjectWindowNumbers, ReportsTheTextAndWritesNothing) {
    const NotANumber& c = GetParam();
    addMaterial("Birch ply", "", "sheet", 3.5);
    addTool("Router", 25, 100);
    const std::int64_t id = addProject("Box", 1, 10, 5);
    openWindow();
    if (c.selectProject) clickProject(id);
    // The name is changed too, with a valid value, so a save that wrote some fields before meeting
    // the bad number would show up as "Renamed".
    type("txtName", "Renamed");
    type(c.field, c.typed);
    press(c.button);

    QString conversionError;
    try {
        // Runs the same text through the converter to get the wording that the window must pass on
        // after the field's caption.
        QuorrelDB::DoubleFromText(c.typed);
    } catch (const InvalidNumberError& e) {
        conversionError = QString::fromUtf8(e.what());
    }
    // If the converter accepted the text, no exception would fill this string and the case would
    // prove nothing, so the test stops here.
    ASSERT_FALSE(conversionError.isEmpty());
    EXPECT_EQ(rec->messages, QStringList{QString::fromUtf8(c.prefix) + QString::fromUtf8(c.caption) + ": " +
                                         conversionError});
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), 1);
    EXPECT_EQ(QuorrelDB::ProjectName(id), "Box");
    EXPECT_EQ(number("SELECT labor_hours FROM projects WHERE id = ?", id), 1.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials") + count("SELECT COUNT(*) FROM project_tools"),
              0);
    EXPECT_EQ(text(c.field), c.typed);  // the typed text stays for the user to correct
}

// "25%" and "1.5h" start with a valid number, so these cases show that the whole text must be one.
// RateOnInsert runs without a selected project and so covers the path that adds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectWindowNumbers,
    ::testing::Values(NotANumber{"LaborHoursOnUpdate", true, "txtLaborHours", "Labor Hours", "abc",
                                 "btnSaveProject", "Could not save project: "},
                      NotANumber{"RateOnInsert", false, "txtLaborRate", "Hourly Rate", "12,5",
                                 "btnSaveProject", "Could not save project: "},
                      NotANumber{"Markup", true, "txtMarkup", "Markup %", "25%", "btnSaveProject",
                                 "Could not save project: "},
                      // Hours and rate this large once made a file that no longer opened.
                      NotANumber{"LaborHoursTooLarge", true, "txtLaborHours", "Labor Hours", "1e200",
                                 "btnSaveProject", "Could not save project: "},
                      NotANumber{"Quantity", true, "txtQuantityUsed", "Quantity", "two", "btnAddMaterial",
                                 "Could not link material: "},
                      NotANumber{"ToolHours", true, "txtToolHours", "Tool Hours", "1.5h", "btnAddTool",
                                 "Could not link tool: "}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- no database: the window cannot open, and an open window reports instead of failing ----

TEST_F(ProjectWindowTest, WithoutADatabaseTheWindowDoesNotOpen) {
    unloadDatabaseForTests();
    // The constructor's failure must reach the caller, and no half-built window may remain
    // registered as the current instance.
    EXPECT_THROW(ProjectEntryWindow::instance(), NoDatabaseError);
    EXPECT_EQ(ProjectEntryWindow::existingInstance(), nullptr);
}

TEST_F(ProjectWindowTest, ActionsReportALostDatabase) {
    const std::int64_t id = addProject("Box");
    addMaterial("Birch ply", "", "sheet", 3.5);
    openWindow();
    // The project is selected before the database goes, so Save takes the path that updates an
    // existing project.
    clickProject(id);
    unloadDatabaseForTests();  // as after a failed load while the window stayed open

    press("btnSaveProject");
    press("btnNew");
    clickProject(id);
    // The event is sent straight to the window, so the test does not depend on the desktop really
    // giving it the focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    QApplication::sendEvent(window, &activate);  // reported once, not at every return to the window

    const QString lost = QString::fromUtf8(NoDatabaseError().what());
    // Save, the click on the project and the first activation give one message each; New gives
    // none, since it needs nothing from the database.
    EXPECT_EQ(rec->messages,
              QStringList({"Could not save project: " + lost, "Could not load project: " + lost,
                           "Could not load materials and tools: " + lost}));
}

// A failure of the pickers' load is told once, however often the user comes back to the window, and
// again when it comes back after a load that worked.
TEST_F(ProjectWindowTest, APickerLoadThatFailsAgainAfterOneThatWorkedIsToldAgain) {
    addMaterial("Birch ply", "", "sheet", 3.5);
    openWindow();
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    const auto activate = [this] {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activation);
    };
    const QString failed = "Could not load materials and tools: no such table: materials";
    // Renaming the table makes the pickers' query fail while the connection itself stays usable,
    // and the second rename undoes it without losing a row.
    QuorrelDB::Connection().exec("ALTER TABLE materials RENAME TO materials_away");
    activate();
    activate();
    EXPECT_EQ(rec->messages, QStringList{failed});
    QuorrelDB::Connection().exec("ALTER TABLE materials_away RENAME TO materials");
    // This load works and adds no message, but it ends the run of failures, so the next one counts
    // as new and is told again.
    activate();
    EXPECT_EQ(rec->messages, QStringList{failed});
    QuorrelDB::Connection().exec("ALTER TABLE materials RENAME TO materials_away");
    activate();
    EXPECT_EQ(rec->messages, QStringList({failed, failed}));
    QuorrelDB::Connection().exec("ALTER TABLE materials_away RENAME TO materials");
}
