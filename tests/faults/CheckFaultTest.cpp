// Each call that the checks of a destination and of the file that replaces it make (statx, getxattr,
// fgetxattr, faccessat, fstat, fstatat, fchownat, and the opens that read a file of /proc or ask about the
// old file), failed once at each of its calls in turn, with causes a network or FUSE disk gives (EIO,
// ENOTCONN, ENOMEM, EINTR): a failed look is no answer. The export then fails with the chosen file and
// that cause (after the file of /proc that could not be read, where it was one), and the old file stays
// as it was; or, where the failure did not matter,
// it succeeds with exactly the permissions it gets without it. Either way nothing is left beside the
// document. On this machine's temporary folder, and, where CTest mounts them for it, on a FAT volume
// through fusefat (TQ_FAT_DISK), on the disks of tests/support/on-refusing-disks.sh (bindfs, which leaves
// access checks to the kernel, and fusefat mounted for everyone, which answers them itself) and on a
// folder served through sshfs (tests/support/on-sshfs.sh); and as root of a user namespace whose map
// holds the overflow ids (tests/support/in-user-namespace.sh), where the disk is asked whose such a file
// is.
#include "export/ExportFrame.h"
#include "platform/files/StagedFile.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/OwnedFile.h"
#include "tests/faults/CheckFaults.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using checkFaults::Call;

// The old file: none, the writer's own, or (where root may give it away) another user's, or the
// overflow user's and group's (65534), which root of a user namespace whose map holds them
// (tests/support/in-user-namespace.sh) cannot tell from the ids it does not map without asking the disk.
enum class Old { None, Own, AnotherUsers, OverflowIds };

// Puts the old file in place; false where this disk cannot show it so.
bool prepare(const QString& target, Old old) {
    QFile::remove(target);
    if (old == Old::None) return true;
    writeOldFile(target);
    const QByteArray path = QFile::encodeName(target);
    ::chmod(path.constData(), old == Old::Own ? 0640 : 0664);  // some disks keep no modes
    if (old == Old::AnotherUsers) return ::geteuid() == 0 && ::chown(path.constData(), 4001, 4002) == 0;
    if (old == Old::OverflowIds) return ::geteuid() == 0 && ::chown(path.constData(), 65534, 65534) == 0;
    return true;
}

// Checks the destination, then writes and commits a document there, as an export does.
std::optional<std::string> exportTo(const QString& target, StagedFile::Naming naming) {
    try {
        const CheckedDestination destination = checkDestination(target);
        StagedFile staged(destination.path(), destination.shownName(), naming);
        staged.device().write("new");
        staged.commit();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// The calls failed in turn, with the names the traces give them.
const std::pair<Call, const char*> calls[] = {{Call::Statx, "statx"},
                                              {Call::Getxattr, "getxattr"},
                                              {Call::Fgetxattr, "fgetxattr"},
                                              {Call::Faccessat, "faccessat"},
                                              {Call::Fstat, "fstat"},
                                              {Call::Fstatat, "fstatat"},
                                              {Call::Fchownat, "fchownat"},
                                              {Call::OpenOfProc, "open of /proc"},
                                              {Call::OpenOfFile, "open"}};

std::vector<QString> mountedFolders() {
    std::vector<QString> folders;
    if (const QString fat = qEnvironmentVariable("TQ_FAT_DISK"); !fat.isEmpty()) folders.push_back(fat);
    if (const QString sshfs = qEnvironmentVariable("TQ_SSHFS_DISK"); !sshfs.isEmpty())
        folders.push_back(sshfs.section(':', 0, 0));
    for (const QString& disk : qEnvironmentVariable("TQ_REFUSING_DISKS").split(' ', Qt::SkipEmptyParts)) {
        if (disk.startsWith(QLatin1String("says-yes:")) || disk.startsWith(QLatin1String("late-attributes:")))
            folders.push_back(disk.section(':', 1, 1));
    }
    return folders;
}

}  // namespace

TEST(CheckFaultTest, ALookThatFailsFailsTheExportWithItsCauseOrChangesNothing) {
    QTemporaryDir local;
    std::vector<QString> folders = mountedFolders();
    if (folders.empty()) folders.push_back(local.path());
    const mode_t oldUmask = ::umask(022);
    for (const QString& folder : folders) {
        const QString target = folder + "/report.pdf";
        const QString shown = chosenFileName(target);
        for (const Old old : {Old::None, Old::Own, Old::AnotherUsers, Old::OverflowIds}) {
            for (const StagedFile::Naming naming :
                 {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Hidden}) {
                SCOPED_TRACE(folder.toStdString() + ", old file " + std::to_string(static_cast<int>(old)) +
                             (naming == StagedFile::Naming::Hidden ? ", hidden" : ", unnamed"));
                if (!prepare(target, old)) continue;
                ASSERT_EQ(exportTo(target, naming), std::nullopt);
                const Owned expected = ownedOf(target);
                for (const auto& [call, callName] : calls) {
                    for (const int error : {EIO, ENOTCONN, ENOMEM, EINTR}) {
                        for (int nth = 1; nth < 40; ++nth) {
                            SCOPED_TRACE(std::string(callName) + " #" + std::to_string(nth) + ", " +
                                         std::strerror(error));
                            ASSERT_TRUE(prepare(target, old));
                            const FileState before = FileState::of(target);
                            const std::optional<Owned> ownedBefore =
                                old == Old::None ? std::nullopt : std::optional(ownedOf(target));
                            std::optional<std::string> failure;
                            bool failed = false;
                            {
                                const checkFaults::FailingNthCall failing(call, nth, error);
                                failure = exportTo(target, naming);
                                failed = failing.failed();
                            }
                            if (!failed) break;

                            if (!failure) {
                                EXPECT_EQ(FileState::of(target).bytes, "new");
                                EXPECT_EQ(ownedOf(target), expected);
                            } else if (failure->find(
                                           ": the disk reported the file put in place, but it could "
                                           "not be checked: ") != std::string::npos) {
                                // The look after the rename: the document is in place, and says so.
                                EXPECT_EQ(FileState::of(target).bytes, "new");
                            } else {
                                const std::string cause = systemCause(error).toStdString();
                                if (call == Call::OpenOfProc) {
                                    // Which file of /proc, the message says.
                                    EXPECT_TRUE(failure->starts_with(shown.toStdString() + ": /proc/") &&
                                                failure->ends_with(" could not be read: " + cause))
                                        << *failure;
                                } else {
                                    EXPECT_EQ(*failure, shown.toStdString() + ": " + cause);
                                }
                                EXPECT_EQ(FileState::of(target), before);
                                if (ownedBefore) {
                                    EXPECT_EQ(ownedOf(target), *ownedBefore);
                                }
                            }
                            const bool present = !failure || old != Old::None ||
                                                 failure->find("put in place") != std::string::npos;
                            EXPECT_EQ(entriesBehind(folder).join(", ").toStdString(),
                                      present ? "report.pdf" : "");
                        }
                    }
                }
            }
        }
        QFile::remove(target);
    }
    ::umask(oldUmask);
}

// As root of a user namespace (tests/support/in-user-namespace.sh), over a file whose owner the namespace
// does not map: whichever look fails, the export fails and the file stays as it was; no failed look makes
// the overflow id stand for a mapped owner that would be given the document.
TEST(CheckFaultTest, AFileOfAnUnmappedOwnerStaysWhicheverLookFails) {
    const QString folder = qEnvironmentVariable("TQ_UNMAPPED_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "runs in the user namespace that CTest makes for it";
    const QString target = folder + "/unmapped-owner.pdf";
    const FileState before = FileState::of(target);
    const Owned ownedBefore = ownedOf(target);
    for (const auto& [call, callName] : calls) {
        for (int nth = 1; nth < 40; ++nth) {
            SCOPED_TRACE(std::string(callName) + " #" + std::to_string(nth));
            std::optional<std::string> failure;
            bool failed = false;
            {
                const checkFaults::FailingNthCall failing(call, nth, EIO);
                failure = exportTo(target, StagedFile::Naming::Hidden);
                failed = failing.failed();
            }
            if (!failed) break;
            EXPECT_TRUE(failure.has_value());
            EXPECT_EQ(FileState::of(target), before);
            EXPECT_EQ(ownedOf(target), ownedBefore);
        }
    }
}

// A /proc that shows processes alone (mounted with subset=pid, as sandboxes mount it) has no /proc/sys,
// and so no overflow ids to read. In a user namespace that maps every id, as the first one does, no file
// shows an id that stands for another, and an export over the writer's own file or another's goes as it
// goes with them.
TEST(CheckFaultTest, WithoutProcSysAnExportWhereEveryIdIsMappedIsAsWithIt) {
    for (const char* map : {"/proc/self/uid_map", "/proc/self/gid_map"}) {
        QFile file(map);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().simplified() != "0 0 4294967295")
            GTEST_SKIP() << "this process's user namespace does not map every id";
    }
    QTemporaryDir local;
    std::vector<QString> folders = mountedFolders();
    folders.push_back(local.path());
    const mode_t oldUmask = ::umask(022);
    for (const QString& folder : folders) {
        const QString target = folder + "/report.pdf";
        for (const Old old : {Old::Own, Old::AnotherUsers}) {
            SCOPED_TRACE(folder.toStdString() + ", old file " + std::to_string(static_cast<int>(old)));
            if (!prepare(target, old)) continue;
            ASSERT_EQ(exportTo(target, StagedFile::Naming::UnnamedWherePossible), std::nullopt);
            const Owned expected = ownedOf(target);
            ASSERT_TRUE(prepare(target, old));
            std::optional<std::string> failure;
            {
                const checkFaults::FailingOpensUnder noProcSys("/proc/sys/", ENOENT);
                failure = exportTo(target, StagedFile::Naming::UnnamedWherePossible);
            }
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(FileState::of(target).bytes, "new");
            EXPECT_EQ(ownedOf(target), expected);
        }
        QFile::remove(target);
    }
    ::umask(oldUmask);
}
