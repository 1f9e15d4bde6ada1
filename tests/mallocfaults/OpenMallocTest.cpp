// Memory that runs out at each allocation of an open or a create in turn, the engine's and Qt's as well
// as the program's, until one runs through: the program is left on the file it opened, priced whole, or
// on none, with the file as it was and a message that names it and says that memory ran out.
#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "platform/prompts/core/Prompts.h"
#include "tests/mallocfaults/FailingMalloc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPageBuffer = 4096;

class RecordingPrompts : public Prompts {
public:
    void showMessage(const QString& text) override { messages << text; }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
    QStringList messages;
};

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString shownName(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The names in the folder, in order, as one text that a failed comparison shows.
std::string namesIn(const QTemporaryDir& folder) {
    return QDir(folder.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

// Three projects of two materials and a tool, whose stored figures are 0 until an open prices them.
// With `wal`, in WAL mode, with a few thousand more materials and descriptions long enough to take pages
// of their own, so that the check reads interior, leaf and overflow pages. With `logo`, a logo whose
// overflow pages are the first the check reads past the cache's first allocation.
void makeUnpricedWorkshop(const QString& path, bool wal = false, bool logo = false) {
    QuorrelDB::CreateNewDatabase(path, true);
    if (wal) QuorrelDB::Connection().exec("PRAGMA journal_mode = WAL");
    QuorrelDB::AddMaterial("Oak", "OAK", "board", 12.5, 40, 5);
    QuorrelDB::AddMaterial("Brass hinge", "", "each", 2.25, 100, 10);
    QuorrelDB::AddTool("Router", 300, 600);
    for (int p = 1; p <= 3; ++p) {
        QuorrelDB::AddProject(QString("Box %1").arg(p), wal ? QString(9000, 'd') : "", p, 20, 25.0 * p);
        QuorrelDB::AddProjectMaterial(p, 1, p);
        QuorrelDB::AddProjectMaterial(p, 2, 2);
        QuorrelDB::AddProjectTool(p, 1, 0.5 * p);
    }
    QuorrelDB::testing::Unload();
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("UPDATE projects SET calculated_cost = 0, final_price = 0");
    // More pages than the engine's page cache takes in its first allocation, which it then gets one by one.
    if (wal) {
        raw.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO materials (name, unit_type, cost_per_unit, current_stock) "
            "SELECT 'Spare ' || i, 'each', 1, 1 FROM n");
    }
    if (logo) raw.exec("UPDATE business_profile SET logo_data = randomblob(200000)");
}

std::vector<double> sellablePrices() {
    std::vector<double> prices;
    for (std::int64_t p = 1; p <= 3; ++p) prices.push_back(QuorrelDB::SellableFinalPrice(p));
    return prices;
}

}  // namespace

class OpenMallocTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        auto owned = std::make_unique<RecordingPrompts>();
        prompts_ = owned.get();
        previous_ = prompts::install(std::move(owned));
    }
    void TearDown() override {
        QuorrelDB::testing::Unload();
        prompts::install(std::move(previous_));
    }

    // Runs `attempt` with the allocation it makes failing, at each of its allocations in turn, from the
    // file `had` loaded after `prepare`: those of the object that holds `inObject` only where it is given,
    // of `atLeast` bytes, and with `onwards`, every one after that too, as where the address space is
    // used up. Where `attempt`
    // loaded `chosen` after all, nothing is said and `whenLoaded` checks it; where it did not, only
    // `expected` is said, no file is loaded, and `whenFailed` checks what is left. Some allocations must fail
    // it.
    void failEveryAllocation(const QString& had, const QString& chosen, const QString& expected,
                             const std::function<void()>& prepare, const std::function<void()>& attempt,
                             const std::function<void()>& whenLoaded, const std::function<void()>& whenFailed,
                             const void* inObject = nullptr, bool onwards = false, std::size_t atLeast = 0) {
        int failures = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            prepare();
            QuorrelDB::OpenDatabase(had);
            ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
            prompts_->messages.clear();

            bool escaped = false;
            faults::failMallocFrom(inObject, n, onwards, atLeast);
            try {
                attempt();
            } catch (...) {
                escaped = true;
            }
            const bool reached = faults::failMallocFrom(nullptr, 0) >= n;
            ASSERT_FALSE(escaped);
            if (QuorrelDB::DatabaseLoaded()) {
                ASSERT_TRUE(prompts_->messages.isEmpty()) << prompts_->messages.join('\n').toStdString();
                ASSERT_EQ(QuorrelDB::CurrentDatabasePath(), QFileInfo(chosen).absoluteFilePath());
                whenLoaded();
            } else {
                ++failures;
                ASSERT_EQ(prompts_->messages, QStringList{expected})
                    << prompts_->messages.join('\n').toStdString();
                ASSERT_EQ(QuorrelDB::CurrentDatabasePath(), QString());
                whenFailed();
            }
            if (HasFatalFailure() || !reached) break;
        }
        EXPECT_GT(failures, 0);
    }

    QTemporaryDir folder_;
    RecordingPrompts* prompts_ = nullptr;
    std::unique_ptr<Prompts> previous_;
};

TEST_F(OpenMallocTest, AnOpenThatRunsOutOfMemoryAnywhereLeavesNoFileHalfOpen) {
    const QString had = folder_.filePath("had.sqlite");
    const QString chosen = folder_.filePath("chosen.sqlite");
    const QString unpriced = folder_.filePath("unpriced.sqlite");
    makeUnpricedWorkshop(had);
    makeUnpricedWorkshop(unpriced);
    const QByteArray unpricedBytes = bytesOf(unpriced);
    QuorrelDB::OpenDatabase(had);
    const std::vector<double> priced = sellablePrices();
    ASSERT_NE(priced[0], 0.0);
    std::string names;
    failEveryAllocation(
        had, chosen, "Database load failed: " + shownName(chosen) + ": not enough memory",
        [&] {
            QFile::remove(chosen);
            ASSERT_TRUE(QFile::copy(unpriced, chosen));
            names = namesIn(folder_);
        },
        [&] { QuorrelDB::OpenDatabase(chosen); }, [&] { ASSERT_EQ(sellablePrices(), priced); },
        [&] {
            ASSERT_EQ(bytesOf(chosen), unpricedBytes);
            ASSERT_EQ(namesIn(folder_), names);
        });
}

// Where the address space is nearly used up, the engine's check could not get the memory for a page of
// a sound workshop, and said so as damage ("unable to get the page. error code=7"), which a user may take
// for a file to throw away. Each allocation of the engine the size of a page or more fails in turn, and
// every one after it, while smaller ones still succeed, on a workshop in WAL mode with no -wal or -shm
// beside it, where the page the check cannot get is a table's or an overflow chain's: the open says that
// memory ran out, and leaves the folder as it was.
TEST_F(OpenMallocTest, AnOpenWhoseEngineRunsOutOfMemoryForGoodSaysSoAndLeavesTheFolderAsItWas) {
    const QString had = folder_.filePath("had.sqlite");
    const QString chosen = folder_.filePath("chosen.sqlite");
    const QString unpriced = folder_.filePath("unpriced.sqlite");
    makeUnpricedWorkshop(had);
    for (const bool logo : {false, true}) {
        SCOPED_TRACE(logo ? "an overflow chain first" : "a table's pages first");
        makeUnpricedWorkshop(unpriced, true, logo);
        const QByteArray unpricedBytes = bytesOf(unpriced);
        QuorrelDB::OpenDatabase(had);
        const std::vector<double> priced = sellablePrices();
        std::string names;
        failEveryAllocation(
            had, chosen, "Database load failed: " + shownName(chosen) + ": not enough memory",
            [&] {
                QuorrelDB::testing::Unload();
                for (const char* companion : {"-wal", "-shm"}) QFile::remove(chosen + companion);
                QFile::remove(chosen);
                ASSERT_TRUE(QFile::copy(unpriced, chosen));
                names = namesIn(folder_);
            },
            [&] { QuorrelDB::OpenDatabase(chosen); }, [&] { ASSERT_EQ(sellablePrices(), priced); },
            [&] {
                ASSERT_EQ(bytesOf(chosen), unpricedBytes);
                ASSERT_EQ(namesIn(folder_), names);
            },
            reinterpret_cast<const void*>(&sqlite3_open_v2), true, kPageBuffer);
        if (HasFatalFailure()) return;
    }
}

TEST_F(OpenMallocTest, ACreateThatRunsOutOfMemoryAnywhereLeavesNoFileHalfOpen) {
    const QString had = folder_.filePath("had.sqlite");
    const QString chosen = folder_.filePath("new.sqlite");
    makeUnpricedWorkshop(had);
    failEveryAllocation(
        had, chosen, "Database creation failed: " + shownName(chosen) + ": not enough memory",
        [&] { QFile::remove(chosen); }, [&] { QuorrelDB::CreateNewDatabase(chosen, true); },
        [] { ASSERT_EQ(QuorrelDB::BusinessName(), "Your Business Name"); }, [] {});
}
