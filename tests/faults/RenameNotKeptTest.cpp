// A rename the disk reports done but does not make as reported, as fusefat does where a folder's
// entries for the file run from one of its clusters into the next: after the real rename the test
// loses the renamed file or puts another in its place (RenameHooks.h). The commit fails with the
// chosen file's name and what the disk showed under it.
#include "platform/files/StagedFile.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/faults/RenameHooks.h"

#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Afterwards { Lost, Replaced, CutShort };

// What the disk does after it renamed the file `name` in the folder open as `folderFd`, for as long as
// it lives, and reports the rename done: it loses the file, puts another of the same size in its place,
// or shows the file with another size (as a FUSE driver that reports its own inode numbers shows another
// file under the one it had).
class RenameNotKept {
public:
    explicit RenameNotKept(Afterwards afterwards) {
        renameHooks::after = [afterwards](int folderFd, const char* name) {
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
    ~RenameNotKept() { renameHooks::after = nullptr; }
    RenameNotKept(const RenameNotKept&) = delete;
    RenameNotKept& operator=(const RenameNotKept&) = delete;
};

}  // namespace

TEST(RenameNotKept, ARenameReportedDoneWhoseNameThenShowsNoFileOrAnotherFailsTheCommit) {
    const QString shown = QStringLiteral("/where/the/user/chose/report.pdf");
    for (const StagedFile::Naming naming :
         {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
        for (const bool replacing : {false, true}) {
            for (const auto& [afterwards, cause] :
                 {std::pair{Afterwards::Lost, "showed no file under its name."},
                  std::pair{Afterwards::Replaced, "showed another file under its name."},
                  std::pair{Afterwards::CutShort, "showed another file under its name."}}) {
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

                EXPECT_EQ(error, shown.toStdString() +
                                     ": the disk reported the file put in place, but then " + cause);
            }
        }
    }
}
