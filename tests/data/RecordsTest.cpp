/*
 * Checks what the write functions of QuorrelDB leave in the tables: project costs and prices,
 * unique and linked records, and stock deductions. Each test, or each case in a table, starts with
 * its own TestDatabase, so the first record added to a table can be addressed as id 1. Records are
 * set up through QuorrelDB and then read back with plain SQL, which shows the stored values and
 * not what a reader makes of them. Raw SQL also plays the other program, and triggers make a
 * chosen row fail in the middle of an operation.
 */
#include "data/QuorrelDBTesting.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

namespace {

// Taken right after an add, the highest id is that of the new row. The table name is pasted into
// the statement, since SQL cannot bind one.
std::int64_t lastId(const char* table) {
    return QuorrelDB::testing::FirstColumnInteger((std::string("SELECT MAX(id) FROM ") + table).c_str());
}

// Reads the stored figures without recalculating them, so a test can tell a stale cost from a
// fresh one.
std::pair<double, double> costAndPrice(std::int64_t projectId) {
    SQLite::Statement q(QuorrelDB::Connection(),
                        "SELECT calculated_cost, final_price FROM projects WHERE id = ?");
    q.bind(1, static_cast<int64_t>(projectId));
    // An ASSERT would not compile here, because it returns without a value.
    EXPECT_TRUE(q.executeStep());
    return {q.getColumn(0).getDouble(), q.getColumn(1).getDouble()};
}

}  // namespace

TEST(Costing, WorkedExampleIsStoredUnrounded) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "OAK", "board", 3.50, 10, 1);
    const auto oak = lastId("materials");
    QuorrelDB::AddMaterial("Glue", "GLU", "bottle", 4.00, 10, 1);
    const auto glue = lastId("materials");
    QuorrelDB::AddTool("Router", 250, 1000);  // 0.25 per hour
    const auto router = lastId("tools");
    QuorrelDB::AddProject("Table", "dining", 3, 20, 25);
    const auto table = lastId("projects");
    // Labor alone: 3 hours at 20 make 60, and a markup of 25 percent makes 75.
    EXPECT_EQ(costAndPrice(table), std::make_pair(60.0, 75.0));

    QuorrelDB::AddProjectMaterial(table, oak, 2);
    QuorrelDB::AddProjectMaterial(table, glue, 1.5);
    QuorrelDB::AddProjectTool(table, router, 2);
    // Oak 2 * 3.50 = 7, glue 1.5 * 4 = 6, router 2 * 0.25 = 0.5 and labor 60 make 73.5; times 1.25
    // that is 91.875. The third decimal shows that the price is not rounded to cents when stored.
    EXPECT_EQ(costAndPrice(table), std::make_pair(73.5, 91.875));
    EXPECT_EQ(QuorrelDB::testing::ProjectFinalPrice(table), 91.875);
    EXPECT_EQ(QuorrelDB::ProjectName(table), "Table");
    // An id without a project reads as zero and as an empty name; neither call throws.
    EXPECT_EQ(QuorrelDB::testing::ProjectFinalPrice(table + 1), 0.0);
    EXPECT_EQ(QuorrelDB::ProjectName(table + 1), "");

    // Relinking replaces the amount instead of adding to it.
    QuorrelDB::AddProjectMaterial(table, oak, 3);
    QuorrelDB::AddProjectTool(table, router, 2.5);  // part of an hour, as kept and costed
    EXPECT_EQ(queryRows("SELECT quantity_used FROM project_materials WHERE material_id = 1")[0][0], "3.0");
    EXPECT_EQ(queryRows("SELECT hours_used FROM project_tools")[0][0], "2.5");
    // Oak is now 3 * 3.50 and the router 2.5 * 0.25. Had relinking added to the amounts, oak would
    // count 5 boards and the router 4.5 hours.
    EXPECT_EQ(costAndPrice(table).first, 10.5 + 6 + 0.625 + 60);

    // A material's new cost reaches the stored figures only when the project is recalculated.
    QuorrelDB::OverwriteMaterial(oak, "Oak", "OAK", "board", 5.0, 10, 1);
    EXPECT_EQ(costAndPrice(table).first, 77.125);
    // Saving the project with unchanged fields is enough to recalculate it: oak now counts 3 * 5 =
    // 15, and the cost goes from 77.125 to 81.625.
    QuorrelDB::OverwriteProject(table, "Table", "dining", 3, 20, 25);
    EXPECT_EQ(costAndPrice(table).first, 15 + 6 + 0.625 + 60);
}

// A lifespan of 0 gives no hourly rate to divide out, so the rate is NULL. Such a tool must count
// as zero in the sum: a NULL carried through would leave the project without a cost.
TEST(Costing, ToolWithoutLifespanAddsNothing) {
    TestDatabase db;
    QuorrelDB::AddTool("Broken", 100, 0);
    EXPECT_EQ(queryRows("SELECT hourly_depreciation FROM tools")[0][0], "NULL");
    QuorrelDB::AddProject("P", "", 0, 0, 100);
    QuorrelDB::AddProjectTool(lastId("projects"), lastId("tools"), 5);
    EXPECT_EQ(costAndPrice(lastId("projects")), std::make_pair(0.0, 0.0));
}

TEST(Records, SkuIsUniqueButMayBeBlankForAnyNumberOfMaterials) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "OAK-1", "board", 3, 10, 2);
    EXPECT_THROW(QuorrelDB::AddMaterial("Pine", "OAK-1", "board", 1, 1, 1), DatabaseError);
    QuorrelDB::AddMaterial("Pine", "", "board", 1, 1, 1);
    QuorrelDB::AddMaterial("Ash", "", "board", 1, 1, 1);
    QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 3, 10, 2);
    // SQLite treats NULLs in a unique column as different from one another, so blank SKUs must be
    // stored as NULL; two empty texts would collide. Oak counts here too, since overwriting with a
    // blank SKU clears the old one.
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM materials WHERE sku IS NULL"), 3);
    // Readers show a missing SKU as empty text.
    VectorList list;
    QuorrelDB::LoadMaterials(list);
    // Three rows and not four: the refused Pine left nothing behind.
    ASSERT_EQ(list.rows.size(), 3u);
    for (const auto& row : list.rows) EXPECT_EQ(row[2], "");

    QuorrelDB::OverwriteMaterial(2, "Pine", "P-1", "board", 1, 1, 1);
    EXPECT_THROW(QuorrelDB::OverwriteMaterial(3, "Ash", "P-1", "board", 9, 9, 9), DatabaseError);
    // The refused overwrite changed no column, not even the cost, which would have become 9.
    EXPECT_EQ(queryRows("SELECT name, sku, cost_per_unit FROM materials WHERE id = 3")[0],
              (QStringList{"Ash", "NULL", "1.0"}));
}

TEST(Records, LinkedRecordsCannotBeDeletedAndProjectsTakeTheirLines) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "", "board", 3, 10, 2);
    QuorrelDB::AddTool("Saw", 100, 10);
    QuorrelDB::AddProject("Shelf", "", 1, 1, 0);
    QuorrelDB::AddProjectMaterial(1, 1, 2);
    QuorrelDB::AddProjectTool(1, 1, 2);
    // The project's lines still point at both records. The next two calls try the opposite
    // direction, a line that names a material or a project that does not exist.
    EXPECT_THROW(QuorrelDB::DeleteMaterial(1), DatabaseError);
    EXPECT_THROW(QuorrelDB::DeleteTool(1), DatabaseError);
    EXPECT_THROW(QuorrelDB::AddProjectMaterial(1, 99, 1), DatabaseError);
    EXPECT_THROW(QuorrelDB::AddProjectTool(99, 1, 1), DatabaseError);

    QuorrelDB::DeleteProject(1);
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM project_materials"), 0);
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM project_tools"), 0);
    // Deleting a project neither books its materials out nor returns any, so the stock stays as
    // entered.
    EXPECT_EQ(queryRows("SELECT current_stock FROM materials")[0][0], "10.0");
    // Works only after the project is gone, since its lines were what held the material and the
    // tool.
    QuorrelDB::DeleteMaterial(1);
    QuorrelDB::DeleteTool(1);
    QuorrelDB::DeleteTool(42);  // an id with no row changes nothing and raises nothing
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM materials"), 0);
}

TEST(Records, TextsAreStoredAsGiven) {
    TestDatabase db;
    QuorrelDB::AddProject("  padded  ", "", 0, 0, 0);
    QuorrelDB::AddTool("Lathe", 10, -3);
    EXPECT_EQ(QuorrelDB::ProjectName(1), "  padded  ");
    // Each table holds one row, so the join without a condition yields exactly one. An empty
    // description stays an empty text, unlike a blank SKU, and a negative lifespan is kept as it
    // is.
    EXPECT_EQ(queryRows("SELECT typeof(description), lifespan_hours FROM projects, tools")[0],
              (QStringList{"text", "-3"}));
}

// Memory that the database engine cannot get is told in the words of every other message about memory
// running out, not in the engine's own ("out of memory"); once there is memory again, the database
// takes the record.
TEST(Records, MemoryTheEngineCannotGetIsToldInPlainWords) {
    TestDatabase db;
    const QString longName(100000, QLatin1Char('x'));
    // A negative argument changes nothing and returns the limit in force, which is kept for the
    // restore below.
    const sqlite3_int64 unlimited = sqlite3_hard_heap_limit64(-1);
    // One byte above current use, so the engine's next real allocation fails; the long name makes
    // sure that it needs one.
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + 1);
    try {
        QuorrelDB::AddMaterial(longName, "", "each", 1, 1, 1);
        ADD_FAILURE() << "the engine found the memory after all";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "not enough memory");
    }
    // The limit holds for all of SQLite in this process, so it must be lifted before the next
    // statement and before later tests.
    sqlite3_hard_heap_limit64(unlimited);
    QuorrelDB::AddMaterial(longName, "", "each", 1, 1, 1);
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM materials"), 1);
}

TEST(Stock, DeductionFollowsEveryLineAndMayGoBelowZero) {
    TestDatabase db;
    QuorrelDB::AddMaterial("A", "", "m", 1, 6, 0);
    QuorrelDB::AddMaterial("B", "", "m", 1, 20, 0);
    QuorrelDB::AddMaterial("C", "", "m", 1, 5, 0);
    QuorrelDB::AddTool("T", 10, 10);
    QuorrelDB::AddProject("P", "", 0, 0, 0);
    QuorrelDB::AddProjectMaterial(1, 1, 2.5);
    QuorrelDB::AddProjectMaterial(1, 2, 1);
    QuorrelDB::AddProjectTool(1, 1, 3);
    const auto before = queryRows("SELECT calculated_cost, final_price FROM projects");

    QuorrelDB::DeductProjectInventory(1, 4);
    QuorrelDB::DeductProjectInventory(1, 0.5);
    QuorrelDB::DeductProjectInventory(99, 3);  // no such project: nothing happens
    // Together 4.5 units are sold. A loses 4.5 * 2.5 = 11.25 from 6, B loses 4.5 from 20, and C,
    // which no line uses, keeps its 5.
    EXPECT_EQ(queryRows("SELECT current_stock FROM materials ORDER BY id"),
              (QList<QStringList>{{"-5.25"}, {"15.5"}, {"5.0"}}));
    EXPECT_EQ(queryRows("SELECT calculated_cost, final_price FROM projects"), before);
}

TEST(Costing, PassOverAllProjectsKeepsWhatItDidBeforeAFailure) {
    TestDatabase db;
    for (int i = 0; i < 4; ++i) QuorrelDB::AddProject(QStringLiteral("P%1").arg(i), "", 1, 10, 0);
    // Written past QuorrelDB, so the stored costs stay at 10 while a recalculation would give 20.
    // That difference shows which projects the pass reached.
    QuorrelDB::Connection().exec("UPDATE projects SET labor_hours = 2");
    QuorrelDB::Connection().exec(
        "CREATE TRIGGER stop_at_three BEFORE UPDATE OF calculated_cost ON projects WHEN NEW.id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(QuorrelDB::RecalculateAllProjectCosts(), DatabaseError);
    // Projects 1 and 2 were already saved when 3 was refused, and 4 was never reached. One
    // transaction around the whole pass would have taken the first two back to 10.
    EXPECT_EQ(queryRows("SELECT calculated_cost FROM projects ORDER BY id"),
              (QList<QStringList>{{"20.0"}, {"20.0"}, {"10.0"}, {"10.0"}}));
    // The connection is usable afterwards: nothing was left half-open.
    QuorrelDB::Connection().exec("DROP TRIGGER stop_at_three");
    QuorrelDB::RecalculateAllProjectCosts();
    EXPECT_EQ(queryDouble("SELECT SUM(calculated_cost) FROM projects"), 80.0);
}

// A deduction whose result would not be a finite number, or that would start from a stock or a
// quantity that holds no number (which the database would read as the number at its start), writes
// nothing, not even the lines that would have been fine, and says which material it is about.
TEST(Stock, DeductionThatWouldNotStayFiniteIsRefusedWhole) {
    // The message is compared whole, so it also fixes which material gets the blame.
    struct Case {
        const char* name;
        const char* foreignValues;  // written by another program
        double unitsSold;
        const char* message;
    };
    const char* const birch = "The stock of \"Birch\" would become too large to store.";
    // The first two leave the range of a double, which ends near 1.8e308: 1e300 * 1e12 is 1e312,
    // and -1.7e308 - 1e308 is -2.7e308. SQLite reads 1e999 as infinity. With NaN units every line
    // fails, so the first material, Ash, is named.
    const Case cases[] = {
        {"quantity times units overflows",
         "UPDATE project_materials SET quantity_used = 1e300 WHERE material_id = 2", 1e12, birch},
        {"stock minus the amount overflows",
         "UPDATE materials SET current_stock = -1.7e308 WHERE id = 2; "
         "UPDATE project_materials SET quantity_used = 1e308 WHERE material_id = 2",
         1, birch},
        {"stock already infinite", "UPDATE materials SET current_stock = 1e999 WHERE id = 2", 1, birch},
        {"units sold not a number", "", std::numeric_limits<double>::quiet_NaN(),
         "The stock of \"Ash\" would become too large to store."},
        {"stock that is a text", "UPDATE materials SET current_stock = '20,5' WHERE id = 2", 1,
         "The stock of \"Birch\" is not a number (\"20,5\")."},
        {"quantity that is a text",
         "UPDATE project_materials SET quantity_used = 'one' WHERE material_id = 2", 1,
         "The quantity of \"Birch\" in project 1 is not a number (\"one\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        QuorrelDB::AddMaterial("Ash", "", "m", 1, 6, 0);
        QuorrelDB::AddMaterial("Birch", "", "m", 1, 20, 0);
        QuorrelDB::AddProject("P", "", 0, 0, 0);
        QuorrelDB::AddProjectMaterial(1, 1, 2);
        QuorrelDB::AddProjectMaterial(1, 2, 1);
        if (*c.foreignValues) QuorrelDB::Connection().exec(c.foreignValues);
        const auto before = queryRows("SELECT current_stock FROM materials ORDER BY id");
        try {
            QuorrelDB::DeductProjectInventory(1, c.unitsSold);
            ADD_FAILURE() << "deducted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Ash has a valid line in the Birch cases and would drop from 6 to 4 for one unit; its
        // unchanged stock shows that nothing was kept.
        EXPECT_EQ(queryRows("SELECT current_stock FROM materials ORDER BY id"), before);
    }
}

// A receipt deducts all its rows in one transaction of its own; the deduction takes part in it.
TEST(Stock, DeductionJoinsTheCallersTransaction) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Ash", "", "m", 1, 6, 0);
    QuorrelDB::AddProject("P", "", 0, 0, 0);
    QuorrelDB::AddProjectMaterial(1, 1, 2);
    SQLite::Database& conn = QuorrelDB::Connection();
    // SQLite has no nested BEGIN, so a deduction that always opened its own transaction would fail
    // here, and one that committed would defeat the rollback below.
    conn.exec("BEGIN");
    QuorrelDB::DeductProjectInventory(1, 1);
    QuorrelDB::DeductProjectInventory(1, 1);
    // Both deductions are visible inside the transaction, 6 - 2 - 2, before the rollback takes
    // them back together.
    EXPECT_EQ(queryDouble("SELECT current_stock FROM materials"), 2.0);
    conn.exec("ROLLBACK");
    EXPECT_EQ(queryDouble("SELECT current_stock FROM materials"), 6.0);
}

// A receipt is booked whole: when one line fails no line is deducted, so booking it again once the
// cause is gone deducts every line exactly once.
TEST(Stock, ReceiptIsDeductedWholeOrNotAtAll) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Ash", "", "m", 1, 100, 0);
    QuorrelDB::AddMaterial("Birch", "", "m", 1, 100, 0);
    QuorrelDB::AddMaterial("Cedar", "", "m", 1, 100, 0);
    QuorrelDB::AddProject("Shelf", "", 0, 0, 0);
    QuorrelDB::AddProjectMaterial(1, 1, 2);
    QuorrelDB::AddProjectMaterial(1, 2, 1);
    QuorrelDB::AddProject("Box", "", 0, 0, 0);
    QuorrelDB::AddProjectMaterial(2, 3, 4);
    // The same project twice, a fraction, the line that fails last, and a project that no longer exists.
    const std::vector<QuorrelDB::ReceiptLine> receipt = {{1, 2}, {1, 0.5}, {99, 1}, {2, 3}};
    const char* const stock = "SELECT current_stock FROM materials ORDER BY id";
    const auto before = queryRows(stock);

    // Only the last receipt line uses Cedar, so the lines for Ash and Birch come before the
    // failing one and have to be undone.
    QuorrelDB::Connection().exec(
        "CREATE TRIGGER cedar_locked BEFORE UPDATE OF current_stock ON materials WHEN NEW.id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'cedar is being counted'); END");
    try {
        QuorrelDB::DeductReceiptInventory(receipt);
        ADD_FAILURE() << "deducted";
    } catch (const DatabaseError& e) {
        // The trigger's own words reach the caller unchanged.
        EXPECT_STREQ(e.what(), "cedar is being counted");
    }
    EXPECT_EQ(queryRows(stock), before);

    QuorrelDB::Connection().exec("DROP TRIGGER cedar_locked");
    QuorrelDB::DeductReceiptInventory(receipt);
    // Shelf sells 2 + 0.5 units: Ash loses 2.5 * 2 = 5 and Birch 2.5. Box sells 3, so Cedar loses
    // 3 * 4 = 12. The line for project 99 is skipped and does not fail the receipt.
    EXPECT_EQ(queryRows(stock), (QList<QStringList>{{"95.0"}, {"97.5"}, {"88.0"}}));
    // An empty receipt is accepted and changes nothing.
    QuorrelDB::DeductReceiptInventory({});
    EXPECT_EQ(queryRows(stock), (QList<QStringList>{{"95.0"}, {"97.5"}, {"88.0"}}));
}

// The overwriting writes that set up tests and generated workshops put every field where it belongs.
TEST(Records, OverwriteWritesEachFieldIntoItsOwnColumn) {
    TestDatabase db;
    QuorrelDB::AddTool("Saw", 1, 1);
    QuorrelDB::OverwriteTool(1, "Plane", 120, 48);
    // The new values all differ, so two swapped columns would show. The hourly rate follows from
    // them: 120 / 48 = 2.5.
    EXPECT_EQ(queryRows("SELECT name, purchase_cost, lifespan_hours, hourly_depreciation FROM tools"),
              QList<QStringList>({{"Plane", "120.0", "48", "2.5"}}));
    QuorrelDB::AddMaterial("Oak", "", "m", 1, 1, 1);
    QuorrelDB::OverwriteMaterial(1, "Ash", "A-1", "board", 2, 3, 4);
    EXPECT_EQ(queryRows("SELECT name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials"),
              QList<QStringList>({{"Ash", "A-1", "board", "2.0", "3.0", "4.0"}}));
}
