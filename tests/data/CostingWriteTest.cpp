// What the store says of a project's figures follows what the file holds: a costing whose write fails,
// or whose transaction rolls back, leaves the project as unpriced as the file still has it; a refusal
// never quotes a value the file no longer holds; and a line the costing could not take is not written.
#include "tests/data/CostingTestSupport.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include "data/DataErrors.h"
#include "data/QuorrelDBTesting.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using QuorrelDB::ProjectFigure;
using namespace costing_test;

// ---- a disk whose syncs fail on demand ----
// A file system layer over the engine's own that passes everything through, except that while `failing`
// is set every sync of a file reports an I/O error, as a disk that is full or gone does at a commit.
struct SyncFaults {
    static inline bool failing = false;
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs layer{};
    static inline sqlite3_io_methods methods{};

    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // the engine's own file, allocated right after this one
    };
    static sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = real->xOpen(real, name, file->real, flags, outFlags);
        // The engine closes a file only where its open succeeded and it has methods.
        file->base.pMethods = rc == SQLITE_OK && file->real->pMethods != nullptr ? &methods : nullptr;
        return rc;
    }

    static void install() {
        if (real == nullptr) {
            real = sqlite3_vfs_find(nullptr);
            layer = *real;
            layer.zName = "tq-sync-faults";
            layer.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
            layer.xOpen = &open;
            methods.iVersion = 1;
            methods.xClose = [](sqlite3_file* f) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xClose(r);
            };
            methods.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xRead(r, buf, n, at);
            };
            methods.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xWrite(r, buf, n, at);
            };
            methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xTruncate(r, size);
            };
            methods.xSync = [](sqlite3_file* f, int flags) {
                if (failing) return SQLITE_IOERR_FSYNC;
                sqlite3_file* r = realOf(f);
                return r->pMethods->xSync(r, flags);
            };
            methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xFileSize(r, size);
            };
            methods.xLock = [](sqlite3_file* f, int level) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xLock(r, level);
            };
            methods.xUnlock = [](sqlite3_file* f, int level) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xUnlock(r, level);
            };
            methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xCheckReservedLock(r, out);
            };
            methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xFileControl(r, op, arg);
            };
            methods.xSectorSize = [](sqlite3_file* f) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xSectorSize(r);
            };
            methods.xDeviceCharacteristics = [](sqlite3_file* f) {
                sqlite3_file* r = realOf(f);
                return r->pMethods->xDeviceCharacteristics(r);
            };
        }
        sqlite3_vfs_register(&layer, 1);
    }
    // The engine's own layer is the default again; connections made on this one keep it.
    static void uninstall() {
        failing = false;
        sqlite3_vfs_register(real, 1);
    }
};

}  // namespace

// Saving the project prices it anew, unless the write of its figures fails: at the figures' own write,
// at the commit's sync, or because the transaction it joined is rolled back. Then the file still holds
// the placeholder 0, and the store goes on saying the price was not worked out, never selling it at 0;
// the project's fields are kept as the file has them too.
TEST(CostingWrite, AProjectIsPricedOnlyOnceItsFiguresAreWrittenForGood) {
    struct Case {
        const char* what;
        std::function<void()> save;  // saves project 1, failing somewhere
    };
    const auto update = [] { QuorrelDB::OverwriteProject(1, "Box 2", "", 1, 30, 25); };
    const Case cases[] = {
        {"the figures' write is refused",
         [&] {
             QuorrelDB::Connection().exec(
                 "CREATE TEMP TRIGGER refuse_figures BEFORE UPDATE OF calculated_cost ON projects "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
             EXPECT_THROW(update(), DatabaseError);
             QuorrelDB::Connection().exec("DROP TRIGGER refuse_figures");
         }},
        {"the commit's sync fails",
         [&] {
             SyncFaults::failing = true;
             EXPECT_THROW(update(), DatabaseError);
             SyncFaults::failing = false;
         }},
        {"the caller's transaction rolls back",
         [&] {
             QuorrelDB::Connection().exec("BEGIN");
             update();
             // Inside the transaction the connection sees the save, and its mark goes with it.
             EXPECT_TRUE(QuorrelDB::testing::ProjectFigureWorkedOut(1, ProjectFigure::FinalPrice));
             QuorrelDB::Connection().exec("ROLLBACK");
         }},
        {"the caller's commit fails",
         [&] {
             QuorrelDB::Connection().exec("BEGIN");
             update();
             SyncFaults::failing = true;
             EXPECT_THROW(QuorrelDB::Connection().exec("COMMIT"), SQLite::Exception);
             SyncFaults::failing = false;
             if (sqlite3_get_autocommit(QuorrelDB::Connection().getHandle()) == 0) {
                 QuorrelDB::Connection().exec("ROLLBACK");
             }
         }},
    };
    SyncFaults::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        openWithBoxUnpriced(db);
        c.save();
        EXPECT_EQ(figuresOf(1), kUnpriced);
        EXPECT_EQ(QuorrelDB::ProjectName(1), "Box");
        EXPECT_THROW(sellable(), InvalidNumberError);
        const std::vector<QuorrelDB::ProjectChoice> menu = QuorrelDB::ProjectChoices();
        ASSERT_EQ(menu.size(), 1U);
        EXPECT_TRUE(std::isnan(menu[0].finalPrice));
        EXPECT_TRUE(menu[0].priceOutOfDate);

        // The same save on a sound disk prices it.
        update();
        EXPECT_EQ(figuresOf(1), kMended);
        EXPECT_EQ(sellable(), 91.875);
        EXPECT_FALSE(QuorrelDB::ProjectChoices()[0].priceOutOfDate);
    }
    // Committed in the caller's transaction, the mark follows the commit.
    {
        TestDatabase db;
        openWithBoxUnpriced(db);
        QuorrelDB::Connection().exec("BEGIN");
        update();
        QuorrelDB::Connection().exec("COMMIT");
        EXPECT_EQ(figuresOf(1), kMended);
    }
    SyncFaults::uninstall();
}

// The refusal of a price that was not worked out is true of what is stored now: the value that stopped
// the costing while it still does, the value that stops it now where another one does, and, where
// nothing would, that the project is to be saved to be priced anew.
TEST(CostingWrite, ARefusalNeverQuotesAValueNoLongerStored) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended
    EXPECT_EQ(priceRefusal(), kOutOfDate);
    EXPECT_TRUE(QuorrelDB::UnworkedFigureOutOfDate(1, ProjectFigure::FinalPrice));

    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    EXPECT_EQ(priceRefusal(),
              "cannot be worked out: the cost per unit of material 1 is not a number (\"12,5\").");
    EXPECT_FALSE(QuorrelDB::UnworkedFigureOutOfDate(1, ProjectFigure::FinalPrice));

    QuorrelDB::Connection().exec(
        "UPDATE materials SET cost_per_unit = 12.5; UPDATE tools SET purchase_cost = 'n/a'");
    EXPECT_EQ(priceRefusal(), "cannot be worked out: the purchase cost of tool 1 is not a number (\"n/a\").");

    QuorrelDB::Connection().exec("UPDATE tools SET purchase_cost = 300");
    try {
        sellable();
        ADD_FAILURE() << "sold";
    } catch (const InvalidNumberError& e) {
        EXPECT_EQ(std::string(e.what()), "the final price of project 1 " + kOutOfDate);
    }
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(priceRefusal(), "");
    EXPECT_EQ(sellable(), 91.875);
}

// A price another program stores in place of the costing's own is sold only where it is a finite
// number; the refusal names the project's final price and the stored value.
TEST(CostingWrite, OnlyAStoredPriceThatIsAFiniteNumberIsSold) {
    TestDatabase db;
    QuorrelDB::AddProject("Box", "", 1, 19.99, 0);
    const std::pair<const char*, const char*> cases[] = {
        {"'12,5'", "is not a number (\"12,5\")."},
        {"'abc'", "is not a number (\"abc\")."},
        {"''", "is not a number (\"\")."},
        {"x'31'", "is not a number (1 byte of binary data)."},
        {"x'3132'", "is not a number (2 bytes of binary data)."},
        {"1e999", "is not a finite number (inf)."},
        {"-1e999", "is not a finite number (-inf)."},
    };
    for (const auto& [stored, verdict] : cases) {
        SCOPED_TRACE(stored);
        QuorrelDB::Connection().exec(std::string("UPDATE projects SET final_price = ") + stored);
        try {
            sellable();
            ADD_FAILURE() << "sold";
        } catch (const InvalidNumberError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("the final price of project 1 ") + verdict);
        }
    }
    QuorrelDB::Connection().exec("UPDATE projects SET final_price = '12.5'");  // kept as the number
    EXPECT_EQ(sellable(), 12.5);
}

// A line whose own cost, or after which the project's figures, would overflow is refused before
// anything is written, naming the line or the figure; a line that keeps an earlier stop as it was is
// linked, and the project stays unpriced by that stop alone.
TEST(CostingWrite, ALinkTheCostingCannotTakeIsNotWritten) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddTool("Saw", 300, 100);  // 3 an hour
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 3);
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Gold', 'G', 'g', 1e308), "
        "('Silver', 'S', 'g', 1e308)");
    const Figures before = figuresOf(1);
    struct Case {
        const char* what;
        std::function<void()> link;
        const char* refusal;
        int materialLines;  // project 1's material lines after it
    };
    const Case cases[] = {
        {"a material line of 2 at 1e308", [] { QuorrelDB::AddProjectMaterial(1, 2, 2); },
         "the line cost of material 2 in project 1 would not be a finite number (inf).", 1},
        {"a tool line whose hours overflow its rate", [] { QuorrelDB::AddProjectTool(1, 1, 1e308); },
         "the line cost of tool 1 in project 1 would not be a finite number (inf).", 1},
        {"a second line whose sum overflows",
         [] {
             QuorrelDB::AddProjectMaterial(1, 2, 1);
             QuorrelDB::AddProjectMaterial(1, 3, 1);
         },
         "the material cost of project 1 would not be a finite number (inf).", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.link();
            ADD_FAILURE() << "linked";
        } catch (const InvalidNumberError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        EXPECT_EQ(queryDouble("SELECT COUNT(*) FROM project_materials"), c.materialLines);
        EXPECT_EQ(queryDouble("SELECT COUNT(*) FROM project_tools"), 0);
        QuorrelDB::Connection().exec("DELETE FROM project_materials WHERE material_id = 2");
        QuorrelDB::RecalculateProjectCosts(1);
        EXPECT_EQ(figuresOf(1), before);
    }

    // A text cost stops the costing; linking the text itself is refused by its value, but a line
    // linked while it stops the costing anyway is the user's to add.
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 'n/a' WHERE id = 1");
    QuorrelDB::RecalculateProjectCosts(1);
    QuorrelDB::AddProjectTool(1, 1, 2);
    EXPECT_EQ(queryDouble("SELECT hours_used FROM project_tools"), 2);
    EXPECT_EQ(priceRefusal(),
              "cannot be worked out: the cost per unit of material 1 is not a number (\"n/a\").");
    QuorrelDB::AddProject("Stool", "", 1, 10, 0);
    try {
        QuorrelDB::AddProjectMaterial(2, 1, 1);
        ADD_FAILURE() << "linked";
    } catch (const InvalidNumberError& e) {
        EXPECT_EQ(std::string(e.what()), "the cost per unit of material 1 is not a number (\"n/a\").");
    }
    EXPECT_EQ(queryDouble("SELECT COUNT(*) FROM project_materials WHERE project_id = 2"), 0);
    EXPECT_EQ(QuorrelDB::SellableFinalPrice(2), 10);
}

// The project's lines show no product worked out from a factor that is no number: the engine would
// read a text by the number it starts with ("12,5" as 12).
TEST(CostingWrite, LinesShowNoFigureWorkedOutFromAText) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddMaterial("Walnut", "", "board", 2, 10, 1);
    QuorrelDB::AddTool("Saw", 300, 100);
    QuorrelDB::AddTool("Spokeshave", 40, 20);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 1.07);
    QuorrelDB::AddProjectMaterial(1, 2, 1);
    QuorrelDB::AddProjectTool(1, 1, 2);
    QuorrelDB::AddProjectTool(1, 2, 3);
    // The saw's purchase cost and the spokeshave's lifespan alone; the walnut's cost is a blob, which
    // the engine reads as the number its bytes spell ("12").
    QuorrelDB::Connection().exec(
        "UPDATE materials SET cost_per_unit = '12,5' WHERE id = 1; "
        "UPDATE materials SET cost_per_unit = x'3132' WHERE id = 2; "
        "UPDATE tools SET purchase_cost = 'abc' WHERE id = 1; "
        "UPDATE tools SET lifespan_hours = 'long' WHERE id = 2");
    VectorList materials, tools, toolList;
    QuorrelDB::LoadProjectMaterials(1, materials);
    QuorrelDB::LoadProjectTools(1, tools);
    QuorrelDB::LoadTools(toolList);
    ASSERT_EQ(materials.rows.size(), 2U);
    ASSERT_EQ(tools.rows.size(), 2U);
    EXPECT_EQ(materials.rows[0].value(5), "12,5");
    EXPECT_EQ(materials.rows[0].value(6), "not a number");
    EXPECT_EQ(materials.rows[1].value(6), "not a number");
    EXPECT_EQ(tools.rows[0].mid(2), QStringList({"2.0", "not a number", "not a number"}));
    EXPECT_EQ(tools.rows[1].mid(1), QStringList({"Spokeshave", "3.0", "not a number", "not a number"}));
    EXPECT_EQ(toolList.rows[0].value(4), "not a number");
    EXPECT_EQ(toolList.rows[1].mid(3), QStringList({"long", "not a number"}));
}

namespace {

// A field of row 1 the user changed to `saved`, shown as the file holds it now.
QuorrelDB::FieldEdit changedField(const char* table, const char* column, const StoredValue& saved) {
    const std::string held = QuorrelDB::Connection()
                                 .execAndGet(std::string("SELECT ") + column + " FROM " + table + " WHERE id = 1")
                                 .getString();
    return {.column = column,
            .caption = QString::fromLatin1(column),
            .shown = StoredValue::text(QString::fromStdString(held)),
            .saved = saved,
            .typed = QStringLiteral("typed")};
}

}  // namespace

// Another program reads the file at the moment a save commits: the commit is refused ("database is
// locked"), the file keeps what it held, and the connection leaves the transaction the save opened, so
// that what is saved once the reader is done reaches the file, a receipt books its stock once, and the
// project is priced by its next save.
TEST(CostingWrite, AWriteRefusedAtItsCommitEndsItsTransaction) {
    struct Case {
        const char* what;
        std::function<void()> prepare;  // before the reader comes
        std::function<void()> write;    // refused
    };
    const auto chestWithGold = [] {
        QuorrelDB::Connection().exec(
            "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Gold', 'G', 'g', 1e308), "
            "('Silver', 'S', 'g', 1e308)");
        QuorrelDB::AddProject("Chest", "", 0, 0, 0);
        QuorrelDB::AddProjectMaterial(2, 2, 1);
    };
    const Case cases[] = {
        {"Save Project",
         {},
         [] { EXPECT_THROW(QuorrelDB::OverwriteProject(1, "Box 2", "", 1, 30, 25), DatabaseError); }},
        {"New Project",
         {},
         [] { EXPECT_THROW(QuorrelDB::AddProject("Stool", "", 1, 10, 0), DatabaseError); }},
        {"Add Material", {}, [] { EXPECT_THROW(QuorrelDB::AddProjectMaterial(1, 1, 4), DatabaseError); }},
        {"Add Tool", {}, [] { EXPECT_THROW(QuorrelDB::AddProjectTool(1, 1, 5), DatabaseError); }},
        {"a line the costing refuses", chestWithGold,
         [] { EXPECT_THROW(QuorrelDB::AddProjectMaterial(2, 3, 1), InvalidNumberError); }},
        {"pricing one project",
         {},
         [] { EXPECT_THROW(QuorrelDB::RecalculateProjectCosts(1), DatabaseError); }},
        {"pricing every project",
         {},
         [] { EXPECT_THROW(QuorrelDB::RecalculateAllProjectCosts(), DatabaseError); }},
        {"a receipt",
         {},
         [] {
             EXPECT_THROW(QuorrelDB::DeductReceiptInventory({{1, 1}, {1, 2}}), DatabaseError);
         }},
        {"the sales tax", {}, [] { EXPECT_THROW(QuorrelDB::SetReceiptTaxPercent(7), DatabaseError); }},
        {"a material's save",
         {},
         [] { EXPECT_THROW(QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 12.5, 30, 1), DatabaseError); }},
        // The editors' saves of the fields the user changed, which take the file's lock at their begin.
        {"the Materials window's save",
         {},
         [] {
             EXPECT_THROW(QuorrelDB::UpdateMaterial(1, {changedField("materials", "cost_per_unit", StoredValue::number(13))}),
                          DatabaseError);
         }},
        {"the Tools window's save",
         {},
         [] {
             EXPECT_THROW(QuorrelDB::UpdateTool(1, {changedField("tools", "purchase_cost", StoredValue::number(99))}), DatabaseError);
         }},
        {"the Project window's save",
         {},
         [] {
             EXPECT_THROW(QuorrelDB::UpdateProject(1, {changedField("projects", "description", StoredValue::text("lid"))}),
                          DatabaseError);
         }},
        {"the Business Info window's save",
         {},
         [] {
             EXPECT_THROW(
                 QuorrelDB::UpdateBusinessProfile({changedField("business_profile", "phone", StoredValue::text("555"))}),
                 DatabaseError);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        openWithBoxUnpriced(db);  // and mended
        if (c.prepare) c.prepare();
        const std::string before = fileContents(db.path());
        {
            Reader reader(db.path());
            c.write();
            EXPECT_TRUE(inAutocommit());
            reader.finish();
        }
        EXPECT_EQ(fileContents(db.path()), before);
        EXPECT_NO_THROW(anotherProgramCommits(db.path()));  // the connection holds no lock on the file
        EXPECT_EQ(figuresOf(1), kUnpriced);
        EXPECT_TRUE(QuorrelDB::ProjectChoices().at(0).priceOutOfDate);

        QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 12.5, 20, 1);
        EXPECT_NE(fileContents(db.path()).find(" Oak  board 12.5 20.0 1.0;"), std::string::npos);
        QuorrelDB::DeductReceiptInventory({{1, 2}});
        EXPECT_EQ(queryDouble("SELECT current_stock FROM materials WHERE id = 1"), 14);
        QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
        EXPECT_EQ(figuresOf(1), kMended);

        unloadDatabaseForTests();
        QuorrelDB::OpenDatabase(db.path());
        EXPECT_EQ(queryDouble("SELECT current_stock FROM materials WHERE id = 1"), 14);
        EXPECT_EQ(figuresOf(1), kMended);
    }
}

// Figures count as written only where the row holds them after the write: another program's trigger
// that ignores the write, or writes other figures right after it, leaves the project unpriced. Priced
// again, it is sold where the file holds the figures the costing works out. Where the trigger rewrites
// the cost alone, the price the file holds is the one worked out, and is sold; the cost is not, and the
// invoice, which needs it, is refused.
TEST(CostingWrite, FiguresTheRowDoesNotHoldAfterTheirWriteAreNotWorkedOut) {
    struct Case {
        const char* what;
        const char* trigger;
        Figures afterSave;  // of the save that meets the trigger, from the 0 of the costing at open
        Figures afterPass;  // of a pass that meets it, from the figures the costing works out
    };
    const Figures costRewritten = {0, 91.875, true};
    const Case cases[] = {
        {"ignores the write",
         "CREATE TRIGGER keep_figures BEFORE UPDATE OF final_price ON projects BEGIN SELECT RAISE(IGNORE); "
         "END",
         kUnpriced, kMended},
        {"writes 0 right after it",
         "CREATE TRIGGER keep_figures AFTER UPDATE OF final_price ON projects BEGIN "
         "UPDATE projects SET calculated_cost = 0, final_price = 0 WHERE id = NEW.id; END",
         kUnpriced, kUnpriced},
        {"rewrites the cost alone right after it",
         "CREATE TRIGGER keep_figures AFTER UPDATE OF final_price ON projects BEGIN "
         "UPDATE projects SET calculated_cost = 0 WHERE id = NEW.id; END",
         costRewritten, costRewritten},
    };
    const std::string unwritten =
        "the final price of project 1 was worked out but could not be stored: the database file kept the "
        "figures of project 1 that it holds.";
    const auto sale = [] {
        try {
            return std::to_string(sellable()).substr(0, 6);
        } catch (const InvalidNumberError& e) {
            return std::string(e.what());
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        openWithBoxUnpriced(db);  // and mended
        QuorrelDB::Connection().exec(c.trigger);
        QuorrelDB::OverwriteProject(1, "Box 2", "", 1, 30, 25);
        EXPECT_EQ(QuorrelDB::ProjectName(1), "Box 2");
        EXPECT_EQ(figuresOf(1), c.afterSave);
        EXPECT_EQ(sale(), c.afterSave.priceWorkedOut ? "91.875" : unwritten);
        EXPECT_EQ(QuorrelDB::ProjectChoices().at(0).priceOutOfDate, !c.afterSave.priceWorkedOut);
        EXPECT_EQ("the final price of project 1 " +
                      QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::CalculatedCost).value_or(""),
                  unwritten);

        QuorrelDB::Connection().exec("DROP TRIGGER keep_figures");
        QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
        QuorrelDB::Connection().exec(c.trigger);
        QuorrelDB::RecalculateAllProjectCosts();
        EXPECT_EQ(figuresOf(1), c.afterPass);
        EXPECT_EQ(sale(), c.afterPass.priceWorkedOut ? "91.875" : unwritten);
        EXPECT_EQ(QuorrelDB::testing::ProjectFigureWorkedOut(1, ProjectFigure::CalculatedCost),
                  c.afterPass == kMended);
    }
}

// A write a trigger ignores over a price the project had is no price either, once the costing works out
// another: the Project menu and the receipt's check refuse it as Add Project does.
TEST(CostingWrite, AWriteATriggerIgnoresOverAPriceLeavesNoPrice) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    ASSERT_EQ(figuresOf(1), kMended);
    QuorrelDB::Connection().exec(
        "CREATE TRIGGER keep_figures BEFORE UPDATE OF final_price ON projects BEGIN SELECT RAISE(IGNORE); "
        "END");
    QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 20, 10, 1);
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(figuresOf(1), (Figures{73.5, 91.875, false}));
    const QuorrelDB::ProjectChoice choice = QuorrelDB::ProjectChoices().at(0);
    EXPECT_TRUE(std::isnan(choice.finalPrice));
    EXPECT_TRUE(choice.priceOutOfDate);
    const std::unordered_map<std::int64_t, std::string> unsellable = QuorrelDB::UnsellablePrices({1});
    ASSERT_EQ(unsellable.size(), 1U);
    EXPECT_EQ(unsellable.at(1),
              "was worked out but could not be stored: the database file kept the figures of project 1 that "
              "it holds.");
}

// What a savepoint rolled back to inside a caller's transaction marked goes with it; what a caller's
// transaction committed is settled before a later save of the connection's own can fail.
TEST(CostingWrite, MarksFollowTheTransactionsTheyWereMadeIn) {
    {
        SCOPED_TRACE("a line refused inside a caller's transaction that then commits");
        TestDatabase db;
        QuorrelDB::Connection().exec(
            "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Gold', 'G', 'g', 1e308), "
            "('Silver', 'S', 'g', 1e308)");
        QuorrelDB::AddProject("Chest", "", 0, 0, 0);
        QuorrelDB::AddProjectMaterial(1, 1, 1);
        QuorrelDB::Connection().exec("BEGIN");
        EXPECT_THROW(QuorrelDB::AddProjectMaterial(1, 2, 1), InvalidNumberError);
        QuorrelDB::Connection().exec("COMMIT");
        EXPECT_TRUE(QuorrelDB::testing::ProjectFigureWorkedOut(1, ProjectFigure::FinalPrice));
        EXPECT_EQ(sellable(), 1e308);
    }
    {
        SCOPED_TRACE("a save refused after a caller's transaction committed another");
        TestDatabase db;
        openWithBoxUnpriced(db);  // and mended
        QuorrelDB::AddProject("Stool", "", 1, 10, 0);
        QuorrelDB::Connection().exec("BEGIN");
        QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
        QuorrelDB::Connection().exec("COMMIT");
        Reader reader(db.path());
        EXPECT_THROW(QuorrelDB::OverwriteProject(2, "Stool", "", 2, 10, 0), DatabaseError);
        reader.finish();
        EXPECT_EQ(figuresOf(1), kMended);
    }
}

// A line is refused only for what it brings in: a markup that holds no number stops the price whatever
// the lines, and a line that mends the cost it stood behind is linked.
TEST(CostingWrite, ALineThatMendsTheCostIsLinkedWhateverElseStopsThePrice) {
    TestDatabase db;
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Gold', 'G', 'g', 1e308);"
        "INSERT INTO project_materials (project_id, material_id, quantity_used) VALUES (1, 1, 3.53);"
        "UPDATE projects SET markup_percentage = 'abc'");
    QuorrelDB::RecalculateProjectCosts(1);
    QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    EXPECT_EQ(queryDouble("SELECT quantity_used FROM project_materials"), 1.5);
    EXPECT_TRUE(QuorrelDB::testing::ProjectFigureWorkedOut(1, ProjectFigure::CalculatedCost));
    EXPECT_EQ(priceRefusal(),
              "cannot be worked out: the markup percentage of project 1 is not a number (\"abc\").");
}

// Which unpriced projects the menu calls out of date is worked out once for the file as it stands, and
// again after any change of it: another program's commit, a write of the program's own, or a costing.
TEST(CostingWrite, TheMenuSaysOutOfDateAfterEveryChangeOfTheFile) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended
    const auto outOfDate = [] { return QuorrelDB::ProjectChoices().at(0).priceOutOfDate; };
    const auto asAnotherProgram = [&](const char* sql) {
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec(sql);
    };
    EXPECT_TRUE(outOfDate());
    EXPECT_TRUE(outOfDate());
    asAnotherProgram("UPDATE materials SET cost_per_unit = '12,5'");
    EXPECT_FALSE(outOfDate());
    asAnotherProgram("UPDATE materials SET cost_per_unit = 12.5");
    EXPECT_TRUE(outOfDate());
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 'n/a'");
    EXPECT_FALSE(outOfDate());

    // Opened again, every project is costed: none is out of date but one whose figures' write the file
    // ignored.
    asAnotherProgram(
        "UPDATE materials SET cost_per_unit = 12.5;"
        "INSERT INTO projects (name, labor_hours, hourly_labor_rate) VALUES ('Stool', 1, 10);"
        "CREATE TRIGGER keep_figures BEFORE UPDATE OF final_price ON projects WHEN NEW.id = 2 "
        "BEGIN SELECT RAISE(IGNORE); END");
    unloadDatabaseForTests();
    QuorrelDB::OpenDatabase(db.path());
    const std::vector<QuorrelDB::ProjectChoice> menu = QuorrelDB::ProjectChoices();
    ASSERT_EQ(menu.size(), 2U);
    EXPECT_EQ(menu[0].finalPrice, 91.875);
    EXPECT_TRUE(menu[1].priceOutOfDate);
    QuorrelDB::Connection().exec("DROP TRIGGER keep_figures");
    QuorrelDB::OverwriteProject(2, "Stool", "", 1, 10, 0);
    EXPECT_EQ(QuorrelDB::ProjectChoices().at(1).finalPrice, 10);
}

// Inside a caller's transaction a refused write goes back to its savepoint and ends it there, with
// another program reading the file too: the caller's transaction and what it holds stay the caller's,
// and its commit, once the reader is done, keeps what it wrote and nothing of the refused line.
TEST(CostingWrite, AWriteRefusedInsideACallersTransactionLeavesThatTransactionToTheCaller) {
    TestDatabase db;
    openWithBoxUnpriced(db);  // and mended
    QuorrelDB::Connection().exec(
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Gold', 'G', 'g', 1e308), "
        "('Silver', 'S', 'g', 1e308)");
    QuorrelDB::AddProject("Chest", "", 0, 0, 0);
    QuorrelDB::AddProjectMaterial(2, 2, 1);
    QuorrelDB::Connection().exec("BEGIN");
    QuorrelDB::OverwriteProject(1, "Box 2", "", 1, 30, 25);
    {
        Reader reader(db.path());
        EXPECT_THROW(QuorrelDB::AddProjectMaterial(2, 3, 1), InvalidNumberError);
        EXPECT_FALSE(inAutocommit());
        EXPECT_EQ(QuorrelDB::ProjectName(1), "Box 2");
        EXPECT_THROW(QuorrelDB::Connection().exec("COMMIT"), SQLite::Exception);
        reader.finish();
    }
    QuorrelDB::Connection().exec("COMMIT");
    EXPECT_TRUE(inAutocommit());
    unloadDatabaseForTests();
    QuorrelDB::OpenDatabase(db.path());
    EXPECT_EQ(QuorrelDB::ProjectName(1), "Box 2");
    EXPECT_EQ(figuresOf(1), kMended);
    EXPECT_EQ(queryDouble("SELECT COUNT(*) FROM project_materials WHERE project_id = 2"), 1);
}
