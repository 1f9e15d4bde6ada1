#include "tests/windows/project/ProjectWindowFixture.h"

#include "tests/support/QueryRows.h"

namespace {

// Another copy of the program saves the project's labour hours, with the figures they give, while
// this copy shows the project.
void anotherCopySavesFourHours(const TestDatabase& db, std::int64_t id) {
    SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement save(other,
                           "UPDATE projects SET labor_hours = 4, calculated_cost = 120, final_price = 150 "
                           "WHERE id = ?");
    save.bind(1, static_cast<int64_t>(id));
    save.exec();
}

const char* const kProject =
    "SELECT description, labor_hours, hourly_labor_rate, markup_percentage, calculated_cost, final_price "
    "FROM projects";

}  // namespace

// This copy saves the description it changed and keeps the labour hours another copy saved meanwhile,
// priced with them; where the user changed the hours too, the save is refused, naming the field and
// both values, and the form shows the file's hours beside the user's other changes.
TEST_F(ProjectWindowTest, ASaveKeepsWhatAnotherCopySavedSinceAndRefusesWhereBothChangedAField) {
    const std::int64_t id = addProject("Box", 1, 30, 25);
    openWindow();
    clickProject(id);
    anotherCopySavesFourHours(db, id);
    type("txtDescription", "Oak, oiled");
    press("btnSaveProject");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows(kProject),
              QList<QStringList>({{"Oak, oiled", "4.0", "30.0", "25.0", "120.0", "150.0"}}));
    EXPECT_EQ(text("txtLaborHours"), "4.0");

    QuorrelDB::Connection().exec("UPDATE projects SET labor_hours = 1");
    QuorrelDB::RecalculateProjectCosts(id);
    closeWindow();
    openWindow();
    clickProject(id);
    anotherCopySavesFourHours(db, id);
    type("txtDescription", "Walnut");
    type("txtLaborHours", "2");
    press("btnSaveProject");
    EXPECT_EQ(
        rec->messages,
        QStringList({"Could not save project: Labor Hours was changed in the file since this window "
                     "showed it: the file holds \"4.0\", and you typed \"2\". Nothing was saved. The window "
                     "now shows what the file holds in that field and keeps your other changes; type yours "
                     "again there to save it."}));
    EXPECT_EQ(queryRows(kProject),
              QList<QStringList>({{"Oak, oiled", "4.0", "30.0", "25.0", "120.0", "150.0"}}));
    EXPECT_EQ(text("txtLaborHours"), "4.0");
    EXPECT_EQ(text("txtDescription"), "Walnut");  // the user's other change stays
    EXPECT_EQ(selectedProject(), id);
}
