// The close of a descriptor the new document is written through failing, as a network disk reports
// there a write it could not make: this executable defines close itself, and fails a chosen close of
// such a descriptor after closing it, as the kernel does. The failure must fail the export with the
// cause the system gave, and leave the old file as it was with nothing beside it: no document that
// looks finished.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/support/OpenDescriptors.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <ostream>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The closes counted in one folder, and the one to fail; guarded by `closesLock`.
struct WatchedCloses {
    std::string folder;       // with a slash at its end
    std::string destination;  // a close of the file it names is not counted: the document is in place
    int failing = 0;
    int error = 0;
    int counted = 0;
};
std::atomic<bool> watchingCloses{false};
std::mutex closesLock;
WatchedCloses closes;

using faults::pathOf;

// Whether `fd` is open for writing on a regular file in the watched folder that is not the file the
// destination names (yet): the new document, staged, or a copy of its descriptor. Counts it, and gives
// the errno value its close is to fail with; 0 where it is not the one to fail.
int closeFailure(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat open {};
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode))
        return 0;
    const std::string path = pathOf(fd);
    const std::lock_guard<std::mutex> guard(closesLock);
    struct stat named {};
    if (!path.starts_with(closes.folder) || (::stat(closes.destination.c_str(), &named) == 0 &&
                                             named.st_dev == open.st_dev && named.st_ino == open.st_ino))
        return 0;
    return ++closes.counted == closes.failing ? closes.error : 0;
}

// Counts the closes of the new document in the destination's folder from now on, and fails the one
// numbered `failing` (counted from 1) with `error`; 0 fails none.
class CloseWatch {
public:
    CloseWatch(const QString& destination, int failing = 0, int error = 0) {
        const std::lock_guard<std::mutex> guard(closesLock);
        const QString folder = QFileInfo(destination).absolutePath();
        closes = {QFile::encodeName(folder).toStdString() + '/', QFile::encodeName(destination).toStdString(),
                  failing, error, 0};
        watchingCloses = true;
    }
    ~CloseWatch() { watchingCloses = false; }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    int counted() const {
        const std::lock_guard<std::mutex> guard(closesLock);
        return closes.counted;
    }
};

struct CloseFault {
    const char* name;
    bool last;  // the last close counted in the undisturbed export, else the first
    int error;
};

void PrintTo(const CloseFault& fault, std::ostream* os) {
    *os << fault.name;
}

// The first close is of the descriptor a library wrote the document through, where it was handed one
// (the spreadsheet's stream); the last is the commit's.
const CloseFault kFaults[] = {
    {"FirstCloseInputOutputError", false, EIO},
    {"LastCloseInputOutputError", true, EIO},
    {"LastCloseQuotaExceeded", true, EDQUOT},
};

}  // namespace

extern "C" int close(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
    if (!watchingCloses) return real(fd);
    const int failure = closeFailure(fd);
    const int result = real(fd);
    if (failure == 0 || result != 0) return result;
    errno = failure;
    return -1;
}

class DocumentCloseFaultTest : public ExportTest, public ::testing::WithParamInterface<CloseFault> {
protected:
    void SetUp() override {
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
        QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    }
};

TEST_P(DocumentCloseFaultTest, FailsTheExportWithTheCauseAndKeepsTheOldFile) {
    const CloseFault fault = GetParam();
    for (const Operation& op : writingOperations()) {
        const QString name = QStringLiteral("%1.%2").arg(op.name, extensionOf(op));
        SCOPED_TRACE(name.toStdString());
        const QString folder = docs.filePath(QStringLiteral("%1 %2").arg(op.name, extensionOf(op)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString destination = folder + '/' + name;

        int count = 0;
        {
            const CloseWatch watch(destination);
            ASSERT_TRUE(op.run(exporter, destination));
            count = watch.counted();
        }
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        ASSERT_GT(count, 0) << "the new document's descriptor was never closed";

        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const std::map<int, std::string> descriptors = openDescriptors();
        const int failing = fault.last ? count : 1;
        bool reported = false;
        {
            const CloseWatch watch(destination, failing, fault.error);
            reported = op.run(exporter, destination);
            ASSERT_GE(watch.counted(), failing) << "the close to fail never came";
        }
        SCOPED_TRACE("close " + std::to_string(failing) + " of " + std::to_string(count));

        EXPECT_EQ(reported, std::string(op.name) != "receipt");
        expectFailedKeepingTheOldFile(rec->messages, op, destination, name, fault.error, before, descriptors);
        rec->messages.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(ClosesOfTheNewDocument, DocumentCloseFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });
