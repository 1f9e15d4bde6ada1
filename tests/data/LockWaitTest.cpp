#include "data/LockWait.h"
#include "data/QuorrelDBTesting.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The program's own wait for the length of a test; the test main keeps it short for the others.
class ProgramsLockWait {
public:
    ProgramsLockWait() : testsWait_(QuorrelDB::testing::SetLockWait(QuorrelDB::detail::kLockWait)) {}
    ~ProgramsLockWait() { QuorrelDB::testing::SetLockWait(testsWait_); }

private:
    std::chrono::milliseconds testsWait_;
};

// Another copy of the program in the middle of a save: it holds the file's write lock, on a thread of
// its own, for `held` and then commits.
class AnotherCopySaving {
public:
    AnotherCopySaving(const QString& path, std::chrono::milliseconds held) {
        std::promise<void> locked;
        std::future<void> holding = locked.get_future();
        thread_ = std::thread([path, held, &locked] {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec(
                "BEGIN IMMEDIATE; UPDATE app_settings SET value = value WHERE key = "
                "'markup_percent_migrated'");
            locked.set_value();
            std::this_thread::sleep_for(held);
            other.exec("COMMIT");
        });
        holding.wait();
    }
    ~AnotherCopySaving() { thread_.join(); }

private:
    std::thread thread_;
};

QuorrelDB::FieldEdit changedStock(double stock) {
    QuorrelDB::FieldEdit edit;
    edit.column = "current_stock";
    edit.caption = QStringLiteral("Stock");
    edit.shown = StoredValue::text(QStringLiteral("10.0"));
    edit.saved = StoredValue::number(stock);
    edit.typed = QString::number(stock);
    return edit;
}

}  // namespace

// Every kind of write waits for another copy's save to end, the busy cursor showing, and then goes
// through: single statements, and the writes that read before they write, which take the write lock at
// their begin (one that held a read while it waited could deadlock, and is refused at once instead).
TEST(LockWait, AWriteWaitsForAnotherProgramsLockUnderTheBusyCursor) {
    const struct {
        const char* what;
        std::function<void()> write;
        const char* check;
        double expected;
    } cases[] = {
        {"a setting", [] { QuorrelDB::SetReceiptTaxPercent(7); },
         "SELECT value FROM app_settings WHERE key = 'receipt_tax_percent'", 7},
        {"a material's save", [] { QuorrelDB::UpdateMaterial(1, {changedStock(30)}); },
         "SELECT current_stock FROM materials", 30},
        {"a receipt",
         [] {
             QuorrelDB::DeductReceiptInventory({{1, 2}});
         },
         "SELECT current_stock FROM materials", 6},
        {"a project line", [] { QuorrelDB::AddProjectMaterial(1, 1, 3); },
         "SELECT quantity_used FROM project_materials", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        QuorrelDB::AddMaterial("Oak", "", "board", 1, 10, 1);
        QuorrelDB::AddProject("Box", "", 0, 0, 0);
        QuorrelDB::AddProjectMaterial(1, 1, 2);
        const ProgramsLockWait wait;
        {
            const AnotherCopySaving other(db.path(), 300ms);
            EXPECT_NO_THROW(c.write());
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(queryDouble(c.check), c.expected);
        EXPECT_NE(sqlite3_get_autocommit(QuorrelDB::Connection().getHandle()), 0);
    }
}

// Two waits before the program is back in its event loop (a save, then the reload of its list) show one
// wait cursor, which is gone once the program is back there.
TEST(LockWait, TwoWaitsInOneActionLeaveNoCursorBehind) {
    TestDatabase db;
    const ProgramsLockWait wait;
    for (double percent : {7.0, 8.0}) {
        const AnotherCopySaving other(db.path(), 50ms);
        QuorrelDB::SetReceiptTaxPercent(percent);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// In WAL mode a write in a transaction that read the file before another copy's commit is refused; the
// message says what happened instead of "database is locked".
TEST(LockWait, AWriteAfterAnotherCopysCommitInWalModeSaysTheFileChangedFirst) {
    TestDatabase db;
    SQLite::Database& conn = QuorrelDB::Connection();
    conn.exec("PRAGMA journal_mode = WAL");
    conn.exec("BEGIN");
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM materials"), 0);
    {
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("INSERT INTO materials (name, unit_type) VALUES ('Ash', 'm')");
    }
    try {
        QuorrelDB::SetReceiptTaxPercent(7);
        ADD_FAILURE() << "not refused";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "another program changed the file first");
    }
    conn.exec("ROLLBACK");
}
