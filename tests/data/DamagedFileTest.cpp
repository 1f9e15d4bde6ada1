// Damaged workshop files, made from a generated workshop a few bytes at a time: refused by name and
// cause before anything is written into them, and left as they were with their companion files.
#include "bench/WorkshopGenerator.h"
#include "data/QuorrelDB.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A workshop of 10,000 materials, whose tables span interior pages, and a smaller one with other contents.
class DamagedFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir();
        ASSERT_TRUE(generateWorkshop(workshop(), {10000, 200, 100, 5, 2}));
        ASSERT_TRUE(generateWorkshop(other(), {3000, 50, 30, 5, 2}));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void TearDown() override { unloadDatabaseForTests(); }

    static QString workshop() { return folder_->filePath("workshop.sqlite"); }
    static QString other() { return folder_->filePath("other.sqlite"); }
    // A copy of the workshop of its own, for one case.
    QString copyOfWorkshop(const QString& name) const {
        const QString path = cases_.filePath(name);
        QFile::copy(workshop(), path);
        return path;
    }

    static QString failure(const QString& path) {
        return "Database load failed: " + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + ": ";
    }

    QTemporaryDir cases_;

private:
    static inline QTemporaryDir* folder_ = nullptr;
};

}  // namespace

// Damage that the engine reads past without an error loaded the file with wrong counts and prices,
// and had them written into it; damage that stops the engine was told as the attached in-memory
// database's failure. Each is refused with the file's name and what is wrong with it, the file that
// was loaded before is no longer the one written to, and the folder stays as it was: the file and its
// companions byte for byte, and no companion made, in either journal mode.
TEST_F(DamagedFile, IsRefusedByNameAndCauseAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        const char* cause;  // what the message says is wrong, at the start of its cause or in it
    };
    const auto cutBy = [](qint64 bytes) {
        return [bytes](const QString& p) { damage::truncateTo(p, QFileInfo(p).size() + bytes); };
    };
    const char* const partPages = "not a whole number of its pages of 4096 bytes";
    const Case cases[] = {
        {"a child pointer of an interior page of materials",
         [](const QString& p) { damage::childPointer(p, "materials"); }, "2nd reference to page"},
        {"a forged root page",
         [](const QString& p) { damage::forgedRootPage(p, "project_materials", "project_tools"); },
         "2nd reference to page"},
        {"a leaf page of materials", [](const QString& p) { damage::leafPage(p, "materials"); },
         "out of range"},
        {"a key of the index of project lines",
         [](const QString& p) { damage::indexKey(p, "sqlite_autoindex_project_materials_1"); },
         "missing from index sqlite_autoindex_project_materials_1"},
        {"truncated at 50 bytes", [](const QString& p) { damage::truncateTo(p, 50); },
         "the file is 50 bytes long, shorter than any workshop"},
        {"one byte long", [](const QString& p) { damage::truncateTo(p, 1); },
         "the file is 1 byte long, shorter than any workshop"},
        {"cut one byte short of its last page", cutBy(-1), partPages},
        {"cut 16 bytes short of its last page", cutBy(-16), partPages},
        {"one byte added to its end", cutBy(1), partPages},
        {"a page size of 512 in the header", [](const QString& p) { damage::headerPageSize512(p); },
         "database disk image is malformed"},
        {"the type byte of page 1", [](const QString& p) { damage::pageOneType(p); },
         "database disk image is malformed"},
        {"another workshop's -wal beside it", [](const QString& p) { damage::foreignWal(p, other()); },
         "database disk image is malformed"},
        {"another workshop's -wal beside it in rollback journal mode",
         [](const QString& p) { damage::foreignWal(p, other(), false); }, "database disk image is malformed"},
        {"the -wal of a new file of pages of 1024 bytes beside it",
         [](const QString& p) { damage::walOfANewFile(p, 1024); },
         "the -wal beside the file is another file's: its pages are of 1024 bytes, the file's of 4096"},
    };
    const QString good = copyOfWorkshop("good.sqlite");
    PromptsRecorder::Installed rec;
    int n = 0;
    for (const bool wal : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wal ? " in WAL mode" : ""));
            const QString path = copyOfWorkshop(QString("damaged-%1.sqlite").arg(++n));
            if (wal) damage::toWalMode(path);
            c.damage(path);
            QuorrelDB::OpenDatabase(good);
            ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
            const QList<QByteArray> before = damage::fileWithCompanions(path);
            const QStringList names = damage::namesBeside(path);
            rec->messages.clear();

            QuorrelDB::OpenDatabase(path);
            ASSERT_EQ(rec->messages.size(), 1);
            EXPECT_TRUE(rec->messages[0].startsWith(failure(path))) << rec->messages[0].toStdString();
            EXPECT_TRUE(rec->messages[0].contains(c.cause)) << rec->messages[0].toStdString();
            EXPECT_FALSE(rec->messages[0].contains(":memory:")) << rec->messages[0].toStdString();
            EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
            EXPECT_THROW(QuorrelDB::Connection(), NoDatabaseError);
            EXPECT_EQ(damage::fileWithCompanions(path), before);
            EXPECT_EQ(damage::namesBeside(path), names);
        }
    }
}

// An empty file is where a new workshop starts, in the size check too.
TEST_F(DamagedFile, AnEmptyFileIsStillANewWorkshop) {
    const QString path = cases_.filePath("empty.sqlite");
    damage::truncateTo(copyOfWorkshop("empty.sqlite"), 0);
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(QuorrelDB::DashboardCounts().materials, 0);
}

// The engine moved a -wal of another file into the workshop as the failed load closed it, and then
// removing the stray -wal no longer recovered the file. Left as it was, the workshop opens once the
// -wal is gone, and closing it afterwards moves its own changes in as ever.
TEST_F(DamagedFile, AForeignWalIsNotMovedIntoTheWorkshop) {
    const QString path = copyOfWorkshop("restored.sqlite");
    damage::foreignWal(path, other());
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    ASSERT_FALSE(QuorrelDB::DatabaseLoaded());
    ASSERT_TRUE(QFile::remove(path + "-wal"));
    QFile::remove(path + "-shm");

    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(QuorrelDB::DashboardCounts().materials, 10000);
    QuorrelDB::AddTool("Saw", 100, 10);
    unloadDatabaseForTests();
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

// A check that cannot read the file says why, never that the file is damaged: here another program
// holds the file for its write, longer than the open waits for it, before it wrote and once its
// -journal stands beside the file.
TEST_F(DamagedFile, AFileTheCheckCannotReadIsNotCalledDamaged) {
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "with its -journal" : "before its write");
        const QString path = copyOfWorkshop(written ? "held-written.sqlite" : "held.sqlite");
        PromptsRecorder::Installed rec;
        {
            SQLite::Database writer(path.toStdString(), SQLite::OPEN_READWRITE);
            writer.exec("BEGIN EXCLUSIVE");
            if (written) writer.exec("UPDATE materials SET name = 'x' WHERE id = 1");
            ASSERT_EQ(QFileInfo::exists(path + "-journal"), written);
            QuorrelDB::OpenDatabase(path);
            writer.exec("ROLLBACK");
        }
        EXPECT_EQ(rec->messages, QStringList{failure(path) + "another program holds the file"});
        EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
        QuorrelDB::OpenDatabase(path);
        EXPECT_TRUE(QuorrelDB::DatabaseLoaded());
    }
}

// A program stopped in the middle of a transaction (killed, or the machine lost power) leaves a hot
// -journal, and a file that may end in a page it had begun to write: the engine puts the file back as it
// was from the -journal before anything reads it. The size check took that file for one cut short and
// refused a sound workshop; it is opened, as the engine recovers it, with the -journal gone.
TEST_F(DamagedFile, AFileAProgramStoppedInATransactionIsRecovered) {
    const QString path = copyOfWorkshop("interrupted.sqlite");
    const QByteArray sound = damage::bytesOf(path);
    unloadDatabaseForTests();  // nothing of the engine's is open across the fork
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A cache of a few pages spills the transaction's pages into the file, past its end too.
        SQLite::Database writer(path.toStdString(), SQLite::OPEN_READWRITE);
        writer.exec("PRAGMA cache_size = 5");
        writer.exec("BEGIN");
        writer.exec("UPDATE materials SET name = name || printf('%0300d', id)");
        ::_exit(0);  // as killed: no rollback, the -journal stays hot
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    ASSERT_GT(QFileInfo(path).size(), sound.size());
    // The last page written only in part, as a disk losing power leaves it.
    damage::truncateTo(path, QFileInfo(path).size() - 1536);

    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(QuorrelDB::DashboardCounts().materials, 10000);
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}
