// Copies of the program that open one workshop at the same moment, each a process of its own that keeps
// the file open afterwards, as a running copy does while the others are still opening it.
#include "bench/WorkshopGenerator.h"
#include "data/LockWait.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a copy that opened `path` says: "loaded", or the messages it showed.
std::string outcomeOfOpening(const QString& path, PromptsRecorder& rec) {
    QuorrelDB::OpenDatabase(path);
    return QuorrelDB::DatabaseLoaded() ? "loaded" : rec.messages.join('\n').toStdString();
}

void readToEnd(int fd, std::string* into = nullptr) {
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) return;
        if (into != nullptr) into->append(buffer, static_cast<std::size_t>(got));
    }
}

// Starts `count` copies that wait for one signal to open `path` together, and returns what each says.
// Every copy holds the file open until all have said it, and waits for the others' locks as the program
// does, not as briefly as the other tests.
std::vector<std::string> openTogether(const QString& path, int count) {
    unloadDatabaseForTests();  // nothing of the engine's is open across the fork
    const auto testsWait = QuorrelDB::testing::SetLockWait(QuorrelDB::detail::kLockWait);
    PromptsRecorder::Installed rec;
    int start[2];
    int finish[2];
    if (::pipe(start) != 0 || ::pipe(finish) != 0) return {"no pipe"};
    std::vector<pid_t> copies;
    std::vector<int> outcomes;
    for (int i = 0; i < count; ++i) {
        int outcome[2];
        if (::pipe(outcome) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(finish[1]);
            ::close(outcome[0]);
            readToEnd(start[0]);
            const std::string said = outcomeOfOpening(path, *rec);
            const bool written =
                ::write(outcome[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            ::close(outcome[1]);
            readToEnd(finish[0]);
            ::_exit(written ? 0 : 1);
        }
        ::close(outcome[1]);
        if (pid < 0) {
            ::close(outcome[0]);
            break;
        }
        copies.push_back(pid);
        outcomes.push_back(outcome[0]);
    }
    ::close(start[0]);
    ::close(start[1]);  // all copies start
    std::vector<std::string> said(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        readToEnd(outcomes[i], &said[i]);
        ::close(outcomes[i]);
    }
    ::close(finish[0]);
    ::close(finish[1]);  // all copies end
    for (const pid_t pid : copies) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said.push_back("a copy ended abnormally");
    }
    QuorrelDB::testing::SetLockWait(testsWait);
    return said;
}

}  // namespace

// In WAL mode, a copy checked a file with no -shm beside it through a connection that held it alone, and
// when another copy had opened the file in the meantime, it was refused after the wait for the lock.
// Every copy is let in, in either journal mode, round after round.
TEST(CopiesOpeningTogether, AreAllLetIn) {
    QTemporaryDir folder;
    const QString workshop = folder.filePath("workshop.sqlite");
    ASSERT_TRUE(generateWorkshop(workshop, {500, 20, 50, 5, 2}));
    const std::vector<std::string> allLoaded(3, "loaded");
    for (const bool wal : {false, true}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(wal ? "WAL" : "rollback journal") + " mode, round " +
                         std::to_string(round));
            const QString path = folder.filePath(QString("copy-%1-%2.sqlite").arg(wal).arg(round));
            ASSERT_TRUE(QFile::copy(workshop, path));
            if (wal) damage::toWalMode(path);
            ASSERT_EQ(openTogether(path, 3), allLoaded);
        }
    }
}
