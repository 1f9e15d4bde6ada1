// The sync of the new document failing, as a disk that reports a write it could not make only there
// does: this executable defines fsync itself, and fails it for the descriptors a document is written
// through in one folder. The export fails with the cause and keeps the old file: the new one would
// otherwise take its place truncated, or empty after a power cut.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> watchingSyncs{false};
std::mutex syncsLock;
std::string syncsFolder;  // with a slash at its end; guarded by `syncsLock`
std::atomic<int> syncsFailed{0};

// Whether `fd` is open for writing on a regular file in the watched folder.
bool isWatched(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat open {};
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode))
        return false;
    const std::lock_guard<std::mutex> guard(syncsLock);
    return faults::pathOf(fd).starts_with(syncsFolder);
}

// Fails every sync of a file written in `folder` with EIO for as long as it lives.
class FailingSyncs {
public:
    explicit FailingSyncs(const QString& folder) {
        const std::lock_guard<std::mutex> guard(syncsLock);
        syncsFolder = QFile::encodeName(folder).toStdString() + '/';
        syncsFailed = 0;
        watchingSyncs = true;
    }
    ~FailingSyncs() { watchingSyncs = false; }
    FailingSyncs(const FailingSyncs&) = delete;
    FailingSyncs& operator=(const FailingSyncs&) = delete;
};

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (!watchingSyncs || !isWatched(fd)) return real(fd);
    ++syncsFailed;
    errno = EIO;
    return -1;
}

class DocumentSyncFaultTest : public ExportTest {
protected:
    void SetUp() override {
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
        QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    }
};

TEST_F(DocumentSyncFaultTest, FailsTheExportWithTheCauseAndKeepsTheOldFile) {
    for (const Operation& op : writingOperations()) {
        const QString name = QStringLiteral("%1.%2").arg(op.name, extensionOf(op));
        SCOPED_TRACE(name.toStdString());
        const QString folder = docs.filePath(QStringLiteral("%1 %2").arg(op.name, extensionOf(op)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString destination = folder + '/' + name;
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const std::map<int, std::string> descriptors = openDescriptors();
        bool reported = false;
        {
            const FailingSyncs failing(folder);
            reported = op.run(exporter, destination);
        }
        EXPECT_GT(syncsFailed, 0) << "the new document was never synced";
        EXPECT_EQ(reported, std::string(op.name) != "receipt");
        expectFailedKeepingTheOldFile(rec->messages, op, destination, name, EIO, before, descriptors);
        rec->messages.clear();
    }
}
