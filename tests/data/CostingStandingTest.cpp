// Whether a stored figure is a price follows what the file holds, whoever wrote it: another instance of
// the program on the same file writes the same 0 in place of figures it cannot work out, and prices a
// project this one could not. What this connection's costings found rides the engine's transactions:
// what a commit keeps stays, and what any rollback undoes goes, with nothing of the program's own to
// keep in step.
#include "tests/data/CostingTestSupport.h"
#include "tests/data/DataTestSupport.h"

#include "data/DataErrors.h"
#include "data/QuorrelDBTesting.h"
#include "platform/prompts/core/Prompts.h"

#include <sqlite3.h>

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace costing_test;

// What a receipt would sell the project for, or the refusal.
std::string sale(std::int64_t projectId) {
    try {
        return std::to_string(QuorrelDB::SellableFinalPrice(projectId));
    } catch (const InvalidNumberError& e) {
        return e.what();
    }
}

// The Project menu's entry for the project: its price, NaN where it has none, and whether that is out
// of date.
QuorrelDB::ProjectChoice menuEntry(std::int64_t projectId) {
    for (const QuorrelDB::ProjectChoice& choice : QuorrelDB::ProjectChoices()) {
        if (choice.id == projectId) return choice;
    }
    ADD_FAILURE() << "project " << projectId << " is not in the menu";
    return {};
}

// Another program, or another instance of this one, on the same file.
void asAnotherConnection(const TestDatabase& db, const std::function<void(SQLite::Database&)>& write) {
    SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
    write(other);
}

// The figures of a project as an instance of the program writes them, the 0 of figures it could not
// work out included.
void writeFigures(SQLite::Database& conn, std::int64_t projectId, double cost, double price) {
    SQLite::Statement update(conn, "UPDATE projects SET calculated_cost = ?, final_price = ? WHERE id = ?");
    update.bind(1, cost);
    update.bind(2, price);
    update.bind(3, static_cast<int64_t>(projectId));
    update.exec();
}

// Oak at 2, and Box (project 1) of 3 Oak, an hour at 30 and a markup of 25: 36 and 45.
void oakAndBox() {
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 3);
}

const std::string kStoolUnworked =
    "the final price of project 2 cannot be worked out: the cost per unit of material 1 is not a number "
    "(\"12,5\").";

}  // namespace

// Oak costs 2. Box (1): 3 of Oak, an hour at 30, a markup of 25, so 36 and 45. Stool (2): 1 of Oak and an
// hour at 10, so 12. Gift (3) has nothing to cost: 0, which is its price. This instance has the file open
// all along; another instance, where Oak's cost has become "12,5", saves Stool and writes its 0.
TEST(CostingStanding, AnotherInstancesPlaceholderIsNoPriceAndItsPriceIsOne) {
    TestDatabase db;
    oakAndBox();
    QuorrelDB::AddProject("Stool", "", 1, 10, 0);
    QuorrelDB::AddProjectMaterial(2, 1, 1);
    QuorrelDB::AddProject("Gift", "", 0, 0, 0);
    ASSERT_EQ(QuorrelDB::ProjectChoices().size(), 3U);  // every price looked at before the other comes

    asAnotherConnection(db, [](SQLite::Database& other) {
        other.exec("UPDATE materials SET cost_per_unit = '12,5'");
        writeFigures(other, 2, 0, 0);
    });
    EXPECT_TRUE(std::isnan(menuEntry(2).finalPrice));
    EXPECT_FALSE(menuEntry(2).priceOutOfDate);
    EXPECT_EQ(sale(2), kStoolUnworked);
    EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(2, ProjectFigure::CalculatedCost).value_or(""),
              "cannot be worked out: the cost per unit of material 1 is not a number (\"12,5\").");
    const std::unordered_map<std::int64_t, std::string> unsellable =
        QuorrelDB::UnsellablePrices({1, 2, 3, 2});
    ASSERT_EQ(unsellable.size(), 1U);
    EXPECT_EQ("the final price of project 2 " + unsellable.at(2), kStoolUnworked);
    // Box's price stands as its last costing left it, behind the change of Oak; Gift's 0 is worked out.
    EXPECT_EQ(menuEntry(1).finalPrice, 45);
    EXPECT_EQ(sale(1), "45.000000");
    EXPECT_EQ(menuEntry(3).finalPrice, 0);
    EXPECT_EQ(sale(3), "0.000000");

    // This instance saves Stool too, and cannot price it either; the other then mends Oak and prices
    // Stool. The file holds exactly what the costing works out: that is Stool's price, whatever this
    // instance found before.
    QuorrelDB::OverwriteProject(2, "Stool", "", 1, 10, 0);
    EXPECT_EQ(sale(2), kStoolUnworked);
    asAnotherConnection(db, [](SQLite::Database& other) {
        other.exec("UPDATE materials SET cost_per_unit = 12.5");
        writeFigures(other, 2, 22.5, 22.5);
    });
    EXPECT_EQ(menuEntry(2).finalPrice, 22.5);
    EXPECT_FALSE(menuEntry(2).priceOutOfDate);
    EXPECT_EQ(sale(2), "22.500000");
    EXPECT_TRUE(QuorrelDB::UnsellablePrices({1, 2, 3}).empty());
}

namespace {

std::string zeroOutOfDate(std::int64_t projectId) {
    const std::string project = "project " + std::to_string(projectId);
    return "is stored as 0, but the values it is worked out from give another figure now: save " + project +
           " to price it anew.";
}

}  // namespace

// Oak costs 2: Box (1) is 36 and 45, Stool (2) 12. Another instance, where Oak's cost has become "12,5",
// cannot price either and stores its 0 for both, then mends Oak in its Materials window. This instance
// holds no mark of those zeros, but the costing works out other figures now: neither is sold nor
// invoiced at $0.00, both are out of date, and saving one prices it.
TEST(CostingStanding, AnotherInstancesZeroIsNoPriceWhereTheCostingWorksOutAnother) {
    TestDatabase db;
    oakAndBox();
    QuorrelDB::AddProject("Stool", "", 1, 10, 0);
    QuorrelDB::AddProjectMaterial(2, 1, 1);
    ASSERT_EQ(QuorrelDB::ProjectChoices().size(), 2U);

    asAnotherConnection(db, [](SQLite::Database& other) {
        other.exec("UPDATE materials SET cost_per_unit = '12,5'");
        writeFigures(other, 1, 0, 0);
        writeFigures(other, 2, 0, 0);
        other.exec("UPDATE materials SET cost_per_unit = 12.5");
    });
    for (const std::int64_t id : {1, 2}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(std::isnan(menuEntry(id).finalPrice));
        EXPECT_TRUE(menuEntry(id).priceOutOfDate);
        EXPECT_EQ(sale(id), "the final price of project " + std::to_string(id) + " " + zeroOutOfDate(id));
        EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(id, ProjectFigure::CalculatedCost).value_or(""),
                  zeroOutOfDate(id));
        EXPECT_TRUE(QuorrelDB::UnworkedFigureOutOfDate(id, ProjectFigure::FinalPrice));
    }
    EXPECT_EQ(QuorrelDB::UnsellablePrices({1, 2}).size(), 2U);

    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(sale(1), "84.375000");
    EXPECT_FALSE(menuEntry(1).priceOutOfDate);
    EXPECT_TRUE(menuEntry(2).priceOutOfDate);
}

// This instance cannot price Box, and its mark says so; another instance prices Box once Oak is mended,
// and then Oak changes again. The mark was of the 0 this instance wrote, not of the other's figures,
// which stand as that costing left them.
TEST(CostingStanding, AMarkCountsOnlyWhileTheRowHoldsTheFiguresItWasWrittenWith) {
    TestDatabase db;
    oakAndBox();
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    ASSERT_EQ(figuresOf(1), kUnpriced);

    asAnotherConnection(db, [](SQLite::Database& other) {
        other.exec("UPDATE materials SET cost_per_unit = 12.5");
        writeFigures(other, 1, 67.5, 84.375);
    });
    QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 20, 10, 1);
    EXPECT_EQ(sale(1), "84.375000");
    EXPECT_EQ(menuEntry(1).finalPrice, 84.375);
    EXPECT_FALSE(menuEntry(1).priceOutOfDate);
    EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::CalculatedCost), std::nullopt);
    EXPECT_TRUE(QuorrelDB::UnsellablePrices({1}).empty());

    // A mark that no longer counts goes at this instance's next costing of the project, so that it
    // cannot count again where the row comes to hold the figures it was written with once more: here
    // those a trigger of another program wrote over a save (1 and 1), which that program writes again.
    asAnotherConnection(db, [](SQLite::Database& other) {
        other.exec(
            "CREATE TRIGGER figures_of_its_own AFTER UPDATE OF final_price ON projects BEGIN "
            "UPDATE projects SET calculated_cost = 1, final_price = 1 WHERE id = NEW.id; END");
    });
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    ASSERT_EQ(sale(1),
              "the final price of project 1 was worked out but could not be stored: the database file kept "
              "the figures of project 1 that it holds.");
    asAnotherConnection(db, [](SQLite::Database& other) { other.exec("DROP TRIGGER figures_of_its_own"); });
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(sale(1), "112.500000");
    asAnotherConnection(db, [](SQLite::Database& other) { writeFigures(other, 1, 1, 1); });
    EXPECT_EQ(sale(1), "1.000000");
}

// A caller's transaction that saved project 1 commits; then a rollback of something else follows,
// which must not take the committed costing's findings with it: a priced project is still sold at its
// price, also once its materials change behind it, and an unpriced one is still refused, also once
// what stopped it is mended (the menu then says it is out of date).
TEST(CostingStanding, ALaterRollbackLeavesWhatACommitKept) {
    struct Rollback {
        const char* what;
        std::function<void(const TestDatabase&)> run;
    };
    const Rollback rollbacks[] = {
        {"a caller's rollback",
         [](const TestDatabase&) {
             QuorrelDB::Connection().exec("BEGIN");
             QuorrelDB::Connection().exec("UPDATE materials SET current_stock = 1");
             QuorrelDB::Connection().exec("ROLLBACK");
         }},
        {"a used material's delete refused",
         [](const TestDatabase&) { EXPECT_THROW(QuorrelDB::DeleteMaterial(1), DatabaseError); }},
        {"a setting refused while another program reads the file",
         [](const TestDatabase& db) {
             Reader reader(db.path());
             EXPECT_THROW(QuorrelDB::SetReceiptTaxPercent(7), DatabaseError);
             reader.finish();
         }},
    };
    const auto saveInACallersTransaction = [] {
        QuorrelDB::Connection().exec("BEGIN");
        QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
        QuorrelDB::Connection().exec("COMMIT");
    };
    for (const Rollback& rollback : rollbacks) {
        SCOPED_TRACE(rollback.what);
        {
            SCOPED_TRACE("priced by the save");
            TestDatabase db;
            openWithBoxUnpriced(db);  // and mended
            saveInACallersTransaction();
            rollback.run(db);
            EXPECT_EQ(sale(1), "91.875000");
            QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 20, 10, 1);
            EXPECT_EQ(sale(1), "91.875000");
            EXPECT_EQ(menuEntry(1).finalPrice, 91.875);
        }
        {
            SCOPED_TRACE("left unpriced by the save");
            TestDatabase db;
            openWithBoxUnpriced(db);
            QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
            QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
            saveInACallersTransaction();
            rollback.run(db);
            EXPECT_EQ(figuresOf(1), kUnpriced);
            EXPECT_EQ(priceRefusal(),
                      "cannot be worked out: the cost per unit of material 1 is not a number (\"12,5\").");
            QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 12.5, 10, 1);
            EXPECT_EQ(priceRefusal(), kOutOfDate);
            EXPECT_TRUE(menuEntry(1).priceOutOfDate);
        }
    }
}

// The menu's answer, read inside a transaction that is then rolled back, whole or to a savepoint, goes
// with it: the menu reads the file as it is again.
TEST(CostingStanding, TheMenuReadInsideARolledBackTransactionGoesWithIt) {
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"rolled back", {"BEGIN", "ROLLBACK"}},
        {"rolled back to a savepoint", {"BEGIN; SAVEPOINT mend", "ROLLBACK TO mend; COMMIT"}},
    };
    for (const auto& [what, statements] : cases) {
        SCOPED_TRACE(what);
        TestDatabase db;
        openWithBoxUnpriced(db);  // and mended: out of date
        ASSERT_TRUE(menuEntry(1).priceOutOfDate);
        QuorrelDB::Connection().exec(statements[0]);
        QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
        EXPECT_FALSE(menuEntry(1).priceOutOfDate);
        QuorrelDB::Connection().exec(statements[1]);
        EXPECT_TRUE(sqlite3_get_autocommit(QuorrelDB::Connection().getHandle()) != 0);
        EXPECT_TRUE(menuEntry(1).priceOutOfDate);
        EXPECT_EQ(priceRefusal(), kOutOfDate);
    }
}

// What only reads the file, or writes no more than the connection's own memory (the menu's kept
// answer), is no commit another program reading the file can refuse: every such operation answers
// while it reads, leaves the connection out of its transaction and holds no lock after it.
TEST(CostingStanding, ReadsWhileAnotherProgramReadsTheFileAnswerAndHoldNothing) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended: the menu works its answer out and keeps it
    {
        Reader reader(db.path());
        EXPECT_TRUE(menuEntry(1).priceOutOfDate);
        EXPECT_TRUE(inAutocommit());
        EXPECT_EQ(sale(1), "the final price of project 1 " + kOutOfDate);
        EXPECT_TRUE(QuorrelDB::UnworkedFigureOutOfDate(1, ProjectFigure::CalculatedCost));
        EXPECT_EQ(QuorrelDB::UnsellablePrices({1}).size(), 1U);
        EXPECT_TRUE(inAutocommit());
        reader.finish();
    }
    EXPECT_NO_THROW(anotherProgramCommits(db.path()));
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(figuresOf(1), kMended);
}

// The costing at open whose commit another program refuses by reading the file keeps nothing: the
// file is not loaded, stays as it was, and is priced once it is opened again.
TEST(CostingStanding, ACostingAtOpenRefusedAtItsCommitKeepsNothing) {
    TestDatabase db;
    oakAndBox();
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    unloadDatabaseForTests();
    const std::string before = fileContents(db.path());
    PromptsRecorder::Installed rec;
    {
        Reader reader(db.path());
        QuorrelDB::OpenDatabase(db.path());
        reader.finish();
    }
    EXPECT_EQ(rec->messages, QStringList("Database load failed: " + QDir::toNativeSeparators(db.path()) +
                                         ": database is locked"));
    EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(fileContents(db.path()), before);
    EXPECT_NO_THROW(anotherProgramCommits(db.path()));
    QuorrelDB::OpenDatabase(db.path());
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(figuresOf(1), kUnpriced);
    EXPECT_EQ(priceRefusal(),
              "cannot be worked out: the cost per unit of material 1 is not a number (\"12,5\").");
}

namespace {

// Another program's commit that comes right after the first commit of the program's own that changed
// anything, the costing at open, before anything else of the program's reads the file. Every
// connection opened while it is armed learns of the end of each of its statements.
struct CommitAfterTheCosting {
    static inline QString path;
    static inline bool armed = false;

    static int onStatementEnd(unsigned, void*, void* statement, void*) {
        sqlite3* connection = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
        if (!armed || sqlite3_get_autocommit(connection) == 0 || sqlite3_total_changes64(connection) == 0)
            return 0;
        armed = false;
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("UPDATE materials SET cost_per_unit = 12.5");
        return 0;
    }
    static int install(sqlite3* connection, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(connection, SQLITE_TRACE_PROFILE, &onStatementEnd, nullptr);
        return SQLITE_OK;
    }
};

}  // namespace

// The costing at open keeps which projects are out of date for the file its transaction read, so
// another program's commit right after it leaves the menu working it out again.
TEST(CostingStanding, TheAnswerKeptAtOpenIsOfTheFileItsCostingRead) {
    TestDatabase db;
    oakAndBox();
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    unloadDatabaseForTests();

    CommitAfterTheCosting::path = db.path();
    CommitAfterTheCosting::armed = true;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&CommitAfterTheCosting::install));
    QuorrelDB::OpenDatabase(db.path());
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&CommitAfterTheCosting::install));
    sqlite3_trace_v2(QuorrelDB::Connection().getHandle(), 0, nullptr, nullptr);
    ASSERT_FALSE(CommitAfterTheCosting::armed);

    EXPECT_EQ(figuresOf(1), kUnpriced);
    EXPECT_TRUE(menuEntry(1).priceOutOfDate);
    EXPECT_EQ(priceRefusal(), kOutOfDate);
}

namespace {

// Runs `attempt` under a limit on the engine's memory that grows from nothing until it goes through,
// and `check` after every attempt with the limit lifted. Each attempt that fails must say that memory
// ran out and leave the connection out of its transaction.
void underGrowingMemoryLimits(const std::function<void()>& attempt, const std::function<void(bool)>& check) {
    ASSERT_GT(sqlite3_memory_used(), 0) << "the engine keeps no count of its memory";
    int refusals = 0;
    for (sqlite3_int64 room = 0; room < 4 * 1024 * 1024; room += 512) {
        SCOPED_TRACE(room);
        bool done = false;
        sqlite3_hard_heap_limit64(sqlite3_memory_used() + room);
        try {
            attempt();
            done = true;
        } catch (const DatabaseError& e) {
            EXPECT_STREQ(e.what(), prompts::kNotEnoughMemory);
            ++refusals;
        }
        sqlite3_hard_heap_limit64(0);
        ASSERT_TRUE(inAutocommit());
        check(done);
        if (done || ::testing::Test::HasFatalFailure()) break;
    }
    EXPECT_GT(refusals, 0);
}

}  // namespace

// A save that runs out of memory anywhere, at its figures, its mark or its commit, is refused with
// that message and keeps nothing: the file and what the store says of the project stay as they were.
// With memory enough, the same save prices the project.
TEST(CostingStanding, ASaveThatRunsOutOfMemoryKeepsNothing) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended
    const std::string before = fileContents(db.path());
    underGrowingMemoryLimits([] { QuorrelDB::OverwriteProject(1, "Box 2", "", 1, 30, 25); },
                             [&](bool saved) {
                                 if (saved) return;
                                 ASSERT_EQ(fileContents(db.path()), before);
                                 ASSERT_TRUE(menuEntry(1).priceOutOfDate);
                             });
    EXPECT_EQ(QuorrelDB::ProjectName(1), "Box 2");
    EXPECT_EQ(figuresOf(1), kMended);
    EXPECT_EQ(sale(1), "91.875000");
}

namespace {

// Box, Chest, Stool and Table, each of 1 Oak and an hour at 10, so 12; Oak's cost then becomes "12,5".
void fourProjectsOfBrokenOak() {
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    for (const char* name : {"Box", "Chest", "Stool", "Table"}) {
        QuorrelDB::AddProject(name, "", 1, 10, 0);
        QuorrelDB::AddProjectMaterial(QuorrelDB::testing::FirstColumnInteger("SELECT MAX(id) FROM projects"),
                                      1, 1);
    }
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
}

// After a pass over those four that stopped part-way, each project is whole: one the pass reached is
// unpriced, and out of date once Oak is mended; one it did not reach keeps its price. The number of
// projects reached, or -1 where one is not whole.
int projectsReachedWhole() {
    int reached = 0;
    const auto whole = [](std::int64_t id, bool isReached) {
        if (isReached) {
            return sale(id).find("cannot be worked out") != std::string::npos;
        }
        return figuresOf(id).price == 12 && sale(id) == "12.000000";
    };
    bool allWhole = true;
    std::vector<bool> reachedOnes;
    for (std::int64_t id = 1; id <= 4; ++id) {
        reachedOnes.push_back(figuresOf(id).cost == 0);
        allWhole = allWhole && whole(id, reachedOnes.back());
    }
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 2");
    for (std::int64_t id = 1; id <= 4; ++id) {
        const bool isReached = reachedOnes[static_cast<std::size_t>(id - 1)];
        allWhole =
            allWhole && menuEntry(id).priceOutOfDate == isReached && (sale(id) == "12.000000") == !isReached;
        reached += isReached ? 1 : 0;
    }
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    return allWhole ? reached : -1;
}

}  // namespace

// Pricing every project keeps the projects priced before a failure, each with what its costing found,
// and nothing of the one it failed at: a refused write of the third project's mark, or memory running
// out anywhere.
TEST(CostingStanding, APassThatFailsPartWayKeepsEachProjectWhole) {
    {
        SCOPED_TRACE("the third project's mark refused");
        TestDatabase db;
        fourProjectsOfBrokenOak();
        QuorrelDB::Connection().exec(
            "CREATE TEMP TRIGGER refuse_mark BEFORE INSERT ON costing.marks WHEN NEW.project_id = 3 "
            "BEGIN SELECT RAISE(ABORT, 'out of memory'); END");
        EXPECT_THROW(QuorrelDB::RecalculateAllProjectCosts(), DatabaseError);
        QuorrelDB::Connection().exec("DROP TRIGGER refuse_mark");
        EXPECT_EQ(projectsReachedWhole(), 2);
    }
    {
        SCOPED_TRACE("memory running out");
        TestDatabase db;
        fourProjectsOfBrokenOak();
        underGrowingMemoryLimits([] { QuorrelDB::RecalculateAllProjectCosts(); },
                                 [&](bool) { ASSERT_GE(projectsReachedWhole(), 0); });
        EXPECT_EQ(projectsReachedWhole(), 4);
    }
}
