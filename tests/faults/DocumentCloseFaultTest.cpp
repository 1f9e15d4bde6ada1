// The close of a descriptor the new document is written through failing, as a network disk reports
// there a write it could not make: this executable defines close itself, and fails a chosen close of
// such a descriptor after closing it, as the kernel does. The failure must fail the export with the
// cause the system gave, and leave the old file as it was with nothing beside it: no document that
// looks finished.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/FailedExport.h"
#include "tests/faults/LibraryFaults.h"
#include "tests/faults/UnknownFileSystems.h"
#include "tests/support/OpenDescriptors.h"

#include "platform/spreadsheet/WorkingFolder.h"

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
    bool workingFiles = false;  // only the closes of the spreadsheet library's working files are counted
    std::string failed{};       // the path of the file whose close was failed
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
    // The library names its working files "tmp." and ten letters.
    if (closes.workingFiles && path.substr(path.rfind('/') + 1).rfind("tmp.", 0) != 0) return 0;
    if (++closes.counted != closes.failing) return 0;
    closes.failed = path;
    return closes.error;
}

// Counts the closes of the new document in the destination's folder from now on (or of the working
// files there), and fails the one numbered `failing` (counted from 1) with `error`; 0 fails none.
class CloseWatch {
public:
    enum Counted { NewDocument, WorkingFiles };
    CloseWatch(const QString& destination, int failing = 0, int error = 0, Counted counted = NewDocument) {
        const std::lock_guard<std::mutex> guard(closesLock);
        const QString folder = QFileInfo(destination).absolutePath();
        closes = {QFile::encodeName(folder).toStdString() + '/',
                  QFile::encodeName(destination).toStdString(),
                  failing,
                  error,
                  0,
                  counted == WorkingFiles};
        watchingCloses = true;
    }
    ~CloseWatch() { watchingCloses = false; }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    int counted() const {
        const std::lock_guard<std::mutex> guard(closesLock);
        return closes.counted;
    }
    // The path of the file whose close was failed; empty while none was.
    std::string failed() const {
        const std::lock_guard<std::mutex> guard(closesLock);
        return closes.failed;
    }
};

struct CloseFault {
    const char* name;
    bool last;  // the last close counted in the undisturbed export, else the first
    int error;
    bool sharedDisk = false;  // the folder's file system cannot be told: it may be a FUSE or network disk
};

void PrintTo(const CloseFault& fault, std::ostream* os) {
    *os << fault.name;
}

// The first close is of the descriptor a library wrote the document through, where it was handed one
// (the spreadsheet's stream); the last is the commit's. On a disk that may be FUSE or network, the
// first of a workbook is of a descriptor that a held change was written through, opened for it alone.
const CloseFault kFaults[] = {
    {"FirstCloseInputOutputError", false, EIO},
    {"LastCloseInputOutputError", true, EIO},
    {"LastCloseQuotaExceeded", true, EDQUOT},
    {"FirstCloseOnASharedDiskInputOutputError", false, EIO, true},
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
        const UnknownFileSystems shared(fault.sharedDisk ? QStringList{folder} : QStringList(), true);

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

// On a disk that may lose a file deleted while open (FUSE and network disks), a working file's stream is
// moved onto a descriptor opened after its writes, which closes the open file the writes went through;
// its close is where such a disk reports a write it could not make. The first close of a working file's
// descriptor fails: the export fails naming that file with the cause, and keeps the old file.
TEST_F(DocumentCloseFaultTest, AWorkingFilesFailureReportedWhereItsDescriptorIsReplacedIsTold) {
    // Beside the document only: the memory roots refuse to hold a working folder.
    std::vector<std::string> roots;
    for (const QString& root : WorkingFolder::memoryRoots())
        roots.push_back(QFile::encodeName(root).toStdString());
    const struct Refusal {
        explicit Refusal(const std::vector<std::string>& folders) { faults::refuseFolders(folders); }
        ~Refusal() { faults::refuseFolders({}); }
    } refusal(roots);
    for (const Operation& op : xlsxOperations()) {
        SCOPED_TRACE(op.name);
        const QString folder = docs.filePath(QStringLiteral("%1 shared").arg(op.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = QStringLiteral("%1.xlsx").arg(op.name);
        const QString destination = folder + '/' + name;
        const UnknownFileSystems shared({folder}, true);
        writeOldFile(destination);
        const FileState before = FileState::of(destination);
        const std::map<int, std::string> descriptors = openDescriptors();
        std::string failed;
        {
            const CloseWatch watch(destination, 1, EIO, CloseWatch::WorkingFiles);
            op.run(exporter, destination);
            ASSERT_GE(watch.counted(), 1) << "no working file's descriptor was closed";
            failed = watch.failed();
        }
        // That file, in the working folder beside the document, and none other.
        EXPECT_TRUE(QFileInfo(QFile::decodeName(QByteArray::fromStdString(failed)))
                        .path()
                        .startsWith(folder + "/.tq-shared-work-"))
            << failed;
        EXPECT_EQ(rec->messages.join('\n').toStdString(),
                  (op.prefix + destination + ": the working file ").toStdString() + failed + ": " +
                      std::strerror(EIO));
        EXPECT_EQ(FileState::of(destination), before);
        EXPECT_EQ(folderEntries(folder).join(", ").toStdString(), name.toStdString());
        EXPECT_EQ(openDescriptors(), descriptors);
        rec->messages.clear();
    }
}
