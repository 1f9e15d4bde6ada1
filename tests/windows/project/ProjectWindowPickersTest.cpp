// The pickers over what another program can leave in the database, and the wait cursor while the
// window reads it.
#include "data/QuorrelDBTesting.h"
#include "tests/windows/project/ProjectWindowFixture.h"

#include <QCursor>
#include <QGuiApplication>

#include <functional>

#include <sqlite3.h>

namespace {

// The cursor the program asks for over its windows; -1 when it asks for none of its own.
int overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? -1 : static_cast<int>(cursor->shape());
}

// Notes the cursor at every statement the database runs.
int noteCursor(unsigned, void* context, void*, void*) {
    static_cast<QList<int>*>(context)->append(overrideShape());
    return 0;
}

}  // namespace

TEST_F(ProjectWindowTest, AToolWhoseRateIsNoNumberIsShownAsSuchAndRefusedByToolAndField) {
    struct Case {
        const char* assignment;  // what another program writes into the tool
        const char* item;        // the rate as the menu shows it
        const char* refusal;     // what Add Tool says of it; %1 is the tool's id
    };
    const Case cases[] = {
        {"purchase_cost = 1e999", "rate not a finite number",
         "the purchase cost of tool %1 is not a finite number (inf)."},
        {"purchase_cost = -1e999", "rate not a finite number",
         "the purchase cost of tool %1 is not a finite number (-inf)."},
        {"purchase_cost = '12,5'", "rate not a number",
         "the purchase cost of tool %1 is not a number (\"12,5\")."},
        {"lifespan_hours = x'3132'", "rate not a number",
         "the lifespan in hours of tool %1 is not a number (2 bytes of binary data)."},
        // An endless lifespan makes a rate of 0, but the costing takes no line of it.
        {"lifespan_hours = 1e999", "$0.00/hr",
         "the lifespan in hours of tool %1 is not a finite number (inf)."},
        // Finite figures whose rate overflows.
        {"purchase_cost = 1e300, lifespan_hours = 1e-300", "rate not a finite number",
         "the rate of tool %1 is not a finite number (inf)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        const std::int64_t project = addProject("Birdhouse");
        const std::int64_t saw = addTool("Band saw", 125, 100);
        const std::int64_t lathe = addTool("Lathe", 100, 4);
        QuorrelDB::Connection().exec(
            QStringLiteral("UPDATE tools SET %1 WHERE id = %2").arg(c.assignment).arg(lathe).toStdString());

        openWindow();  // no project uses the lathe; the window opens all the same
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        auto* tools = find<QComboBox>("popTools");
        ASSERT_EQ(tools->count(), 2);
        EXPECT_EQ(tools->itemText(0), QString::number(saw) + " - Band saw ($1.25/hr)");
        EXPECT_EQ(tools->itemText(1), QString::number(lathe) + " - Lathe (" + c.item + ")");

        clickProject(project);
        pick("popTools", "Lathe");
        type("txtToolHours", "2");
        press("btnAddTool");
        EXPECT_EQ(rec->messages,
                  QStringList("Could not link tool: " + QString::fromLatin1(c.refusal).arg(lathe)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM project_tools"), 0);

        // The other tools are linked as ever.
        rec->messages.clear();
        pick("popTools", "Band saw");
        press("btnAddTool");
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(number("SELECT calculated_cost FROM projects WHERE id = ?", project), 2.5);

        closeWindow();
        QuorrelDB::Connection().exec("DELETE FROM projects; DELETE FROM tools");
    }
}

// Add Material refuses what Add Tool refuses: a material whose cost per unit is no number, as another
// program left it in the file before the user opened it, is refused by material and field before
// anything is written. The project keeps the figures it has, and the other materials link as ever.
TEST_F(ProjectWindowTest, AMaterialWhoseCostIsNoNumberIsRefusedByMaterialAndField) {
    struct Case {
        const char* cost;     // as another program writes it
        const char* refusal;  // what Add Material says of it
    };
    const Case cases[] = {
        {"'12,5'", "is not a number (\"12,5\")."},
        {"1e999", "is not a finite number (inf)."},
        {"-1e999", "is not a finite number (-inf)."},
        {"x'3132'", "is not a number (2 bytes of binary data)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        const std::int64_t project = addProject("Birdhouse", 1, 20);
        const std::int64_t oak = addMaterial("Oak", "OAK", "board", 2.5);
        const std::int64_t glue = addMaterial("Glue", "GLU", "bottle", 1);
        QuorrelDB::Connection().exec(QStringLiteral("UPDATE materials SET cost_per_unit = %1 WHERE id = %2")
                                         .arg(c.cost)
                                         .arg(glue)
                                         .toStdString());
        QuorrelDB::OpenDatabase(db.path());  // as the user opens the file

        openWindow();
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        clickProject(project);
        pick("popMaterials", "Glue");
        type("txtQuantityUsed", "2");
        press("btnAddMaterial");
        EXPECT_EQ(rec->messages, QStringList("Could not link material: the cost per unit of material " +
                                             QString::number(glue) + " " + c.refusal));
        EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 0);
        EXPECT_EQ(number("SELECT final_price FROM projects WHERE id = ?", project), 20);
        EXPECT_TRUE(
            QuorrelDB::testing::ProjectFigureWorkedOut(project, QuorrelDB::ProjectFigure::FinalPrice));

        rec->messages.clear();
        pick("popMaterials", "Oak");
        press("btnAddMaterial");
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 1);
        EXPECT_EQ(list("lstProjectMaterials")->cellText(0, 0), QString::number(oak));
        EXPECT_EQ(number("SELECT calculated_cost FROM projects WHERE id = ?", project), 25);

        closeWindow();
        QuorrelDB::Connection().exec("DELETE FROM projects; DELETE FROM materials");
    }
}

// With the project's costing stopped already, by a material met before it, a material whose cost is
// no number would leave the costing as it was: the window refuses it all the same, by name.
TEST_F(ProjectWindowTest, AMaterialWhoseCostIsNoNumberIsRefusedWhereTheCostingStoppedBefore) {
    const std::int64_t project = addProject("Birdhouse", 1, 20);
    const std::int64_t ash = addMaterial("Ash", "ASH", "board", 2.5);
    const std::int64_t walnut = addMaterial("Walnut", "WAL", "board", 4);
    QuorrelDB::AddProjectMaterial(project, ash, 2);
    QuorrelDB::Connection().exec(QStringLiteral("UPDATE materials SET cost_per_unit = 'n/a' WHERE id = %1; "
                                                "UPDATE materials SET cost_per_unit = '12,5' WHERE id = %2")
                                     .arg(ash)
                                     .arg(walnut)
                                     .toStdString());
    QuorrelDB::OpenDatabase(db.path());
    ASSERT_FALSE(QuorrelDB::testing::ProjectFigureWorkedOut(project, QuorrelDB::ProjectFigure::FinalPrice));

    openWindow();
    clickProject(project);
    pick("popMaterials", "Walnut");
    type("txtQuantityUsed", "2");
    press("btnAddMaterial");
    EXPECT_EQ(rec->messages, QStringList("Could not link material: the cost per unit of material " +
                                         QString::number(walnut) + " is not a number (\"12,5\")."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 1);
}

TEST_F(ProjectWindowTest, WhatTheWindowReadsItReadsUnderTheWaitCursor) {
    addMaterial("Birch ply", "BP-1", "sheet", 3.5);
    addTool("Router", 25, 100);
    const std::int64_t project = addProject("Box");
    QList<int> cursors;
    sqlite3* handle = QuorrelDB::Connection().getHandle();
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, noteCursor, &cursors);

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"opening", [&] { openWindow(); }},
        {"coming back",
         [&] {
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(window, &activate);
         }},
        {"saving", [&] { press("btnSaveProject"); }},
        {"linking a material", [&] { press("btnAddMaterial"); }},
        {"linking tool time", [&] { press("btnAddTool"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (window != nullptr) clickProject(project);
        cursors.clear();
        step.act();
        ASSERT_FALSE(cursors.isEmpty());
        EXPECT_EQ(cursors, QList<int>(cursors.size(), static_cast<int>(Qt::WaitCursor)));
        EXPECT_EQ(overrideShape(), -1) << "the wait cursor outlived the work";
    }
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_tools"), 1);
}

// A link whose line cost no number can hold is refused by line before anything is written, so the
// project keeps its price; and a finite rate of 300 digits shows in the menu in a few characters.
TEST_F(ProjectWindowTest, ALinkWhoseCostWouldOverflowIsRefusedAndAHugeRateKeepsTheMenuNarrow) {
    const std::int64_t project = addProject("Birdhouse", 1, 20);
    const std::int64_t gold = addMaterial("Gold", "AU", "bar", 1);
    const std::int64_t lathe = addTool("Lathe", 100, 4);
    QuorrelDB::Connection().exec(QStringLiteral("UPDATE materials SET cost_per_unit = 1e308 WHERE id = %1; "
                                                "UPDATE tools SET purchase_cost = 1.234e300, lifespan_hours = 1 WHERE id = %2")
                                     .arg(gold)
                                     .arg(lathe)
                                     .toStdString());
    openWindow();
    EXPECT_EQ(find<QComboBox>("popTools")->itemText(0), QString::number(lathe) + " - Lathe ($1.23e+300/hr)");

    clickProject(project);
    pick("popMaterials", "Gold");
    type("txtQuantityUsed", "2");
    press("btnAddMaterial");
    EXPECT_EQ(rec->messages, QStringList(QStringLiteral("Could not link material: the line cost of material %1 in "
                                                        "project %2 would not be a finite number (inf).")
                                             .arg(gold)
                                             .arg(project)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_materials"), 0);
    EXPECT_EQ(list("lstProjectMaterials")->rowCount(), 0);
    EXPECT_EQ(number("SELECT final_price FROM projects WHERE id = ?", project), 20);
    EXPECT_TRUE(QuorrelDB::testing::ProjectFigureWorkedOut(project, QuorrelDB::ProjectFigure::FinalPrice));
}
