// A rename the disk reports done but does not make as reported, as fusefat does where a folder's
// entries for the file run from one of its clusters into the next: after the real rename the test
// loses the renamed file or puts another in its place (RenameHooks.h). The commit fails with the
// chosen file's name and what the disk showed under it. So does a rename after which the look at the
// name fails, as on a network or FUSE disk whose connection drops (this executable defines fstatat
// itself): the message says the file was put in place, with the system's cause.
#include "platform/files/StagedFile.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/CheckFaults.h"
#include "tests/faults/RenameHooks.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The errno value the next fstatat fails with; 0: it does not fail.
std::atomic<int> failingLookUp{0};

}  // namespace

extern "C" int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
    static const auto next =
        reinterpret_cast<int (*)(int, const char*, struct stat*, int)>(::dlsym(RTLD_NEXT, "fstatat"));
    if (checkFaults::failsNow(checkFaults::Call::Fstatat)) return -1;
    if (const int error = failingLookUp.exchange(0); error != 0) {
        errno = error;
        return -1;
    }
    return next(folder, name, info, flags);
}

namespace {

enum class Afterwards { Lost, Replaced, CutShort, LookUpInputOutputError, LookUpNotConnected };

// What the disk does after it renamed the file `name` in the folder open as `folderFd`, for as long as
// it lives, and reports the rename done: it loses the file, puts another of the same size in its place,
// or shows the file with another size (as a FUSE driver that reports its own inode numbers shows another
// file under the one it had).
class RenameNotKept {
public:
    explicit RenameNotKept(Afterwards afterwards) {
        renameHooks::after = [afterwards](int folderFd, const char* name) {
            if (afterwards == Afterwards::LookUpInputOutputError) failingLookUp = EIO;
            if (afterwards == Afterwards::LookUpNotConnected) failingLookUp = ENOTCONN;
            if (failingLookUp != 0) return 0;
            if (afterwards == Afterwards::Lost) return ::unlinkat(folderFd, name, 0);
            if (afterwards == Afterwards::CutShort) {
                const int file = ::openat(folderFd, name, O_WRONLY | O_CLOEXEC);
                const int cut = ::ftruncate(file, 1);
                ::close(file);
                return cut;
            }
            // Made while the renamed file still has the name, so that it cannot take its inode.
            const int other = ::openat(folderFd, ".other", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool written = ::write(other, "new", 3) == 3;
            ::close(other);
            return written ? ::renameat(folderFd, ".other", folderFd, name) : -1;
        };
    }
    ~RenameNotKept() {
        renameHooks::after = nullptr;
        failingLookUp = 0;
    }
    RenameNotKept(const RenameNotKept&) = delete;
    RenameNotKept& operator=(const RenameNotKept&) = delete;
};

}  // namespace

TEST(RenameNotKept, ARenameReportedDoneWhoseNameThenShowsNoFileOrAnotherOrCannotBeLookedUpFailsTheCommit) {
    const QString shown = QStringLiteral("/where/the/user/chose/report.pdf");
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        for (const bool replacing : {false, true}) {
            for (const auto& [afterwards, cause] :
                 {std::pair{Afterwards::Lost, "then showed no file under its name."},
                  std::pair{Afterwards::Replaced, "then showed another file under its name."},
                  std::pair{Afterwards::CutShort, "then showed another file under its name."},
                  std::pair{Afterwards::LookUpInputOutputError,
                            "it could not be checked: Input/output error"},
                  std::pair{Afterwards::LookUpNotConnected,
                            "it could not be checked: Transport endpoint is not connected"}}) {
                SCOPED_TRACE(std::string(cause) + (replacing ? ", replacing" : ", new") +
                             (naming == StagedFile::Naming::Hidden ? ", hidden" : ", unnamed"));
                QTemporaryDir folder;
                const QString target = folder.filePath("report.pdf");
                if (replacing) writeOldFile(target);

                std::optional<std::string> error;
                {
                    StagedFile staged(target, shown, naming);
                    staged.device().write("new");
                    const RenameNotKept notKept(afterwards);
                    try {
                        staged.commit();
                    } catch (const FileWriteError& e) {
                        error = e.what();
                    }
                }

                EXPECT_EQ(error,
                          shown.toStdString() + ": the disk reported the file put in place, but " + cause);
                // The new document is in place all the same.
                if (afterwards == Afterwards::LookUpInputOutputError ||
                    afterwards == Afterwards::LookUpNotConnected) {
                    EXPECT_EQ(FileState::of(target).bytes, "new");
                }
            }
        }
    }
}
