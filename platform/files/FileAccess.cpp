#include "platform/files/FileAccess.h"

#include <QByteArrayList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace FileAccess {

namespace {

QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Whether the file system of `fd` is FUSE. One that cannot be told may be, and is asked as one.
bool mayBeFuse(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    return static_cast<unsigned int>(info.f_type) == FUSE_SUPER_MAGIC;
}

// Whether the FUSE file system numbered `device` was mounted with default_permissions, which makes the
// kernel check access itself. The FUSE module shows it among the file system's own options, after the
// " - " that ends a line's mount options in /proc/self/mountinfo. The option belongs to the file system,
// not to one mount of it, and the device number names the file system: every line with that number
// (a folder of it mounted again elsewhere) shows the same, so the first answers. A file system that
// cannot be found there is taken for one without it.
int mountChecksPermissions(dev_t device, bool& checks) {
    QByteArray text;
    if (const int error = readCheckedSystemFile("/proc/self/mountinfo", text); error != 0) return error;
    const QByteArray number = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    checks = false;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArrayList fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != number) continue;
        const qsizetype end = fields.indexOf("-");
        checks =
            end >= 0 && end + 3 < fields.size() && fields[end + 3].split(',').contains("default_permissions");
        break;
    }
    return 0;
}

// What an access check answers where the file may not be used that way: the answer itself, not a
// failure to find it.
bool isRefusal(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS || errorNumber == ETXTBSY;
}

thread_local SystemFileFailure lastSystemFileFailure;

// The overflow id a file shows for an id this user namespace does not map.
int overflowId(const char* path, unsigned long& id) {
    QByteArray text;
    if (const int error = readCheckedSystemFile(path, text); error != 0) return error;
    bool ok = false;
    id = text.trimmed().toULong(&ok);
    if (!ok) {
        lastSystemFileFailure = {path, EINVAL};
        return kSystemFileUnreadable;
    }
    return 0;
}

// Whether the user namespace's map (uid_map or gid_map), as `text`, maps every id, as the first
// namespace does ("0 0 4294967295"): there the overflow id is a user like any other.
bool mapsEveryId(const QByteArray& text) {
    for (const QByteArray& line : text.split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields[0] == "0" && fields[2].toULongLong() >= 4294967295ull) return true;
    }
    return false;
}

// Whether the map, as `text`, holds `id`.
bool mapHolds(const QByteArray& text, unsigned long id) {
    for (const QByteArray& line : text.split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() != 3) continue;
        const unsigned long long inside = fields[0].toULongLong(), count = fields[2].toULongLong();
        if (inside <= id && id - inside < count) return true;
    }
    return false;
}

// Whether the shown id `shown` may stand for an id the namespace does not map (see unmappedIds), and
// whether it is sure to: where the namespace maps every id, no id stands for another, and the overflow
// id is not asked for (a /proc that shows processes alone has no /proc/sys); an id shown that is not the
// overflow id is mapped; where the map leaves the overflow id out, the file's id is surely unmapped.
int overflowShown(unsigned long shown, const char* overflowPath, const char* mapPath, bool& may, bool& sure) {
    may = sure = false;
    QByteArray map;
    if (const int error = readCheckedSystemFile(mapPath, map); error != 0) return error;
    if (mapsEveryId(map)) return 0;
    unsigned long overflow = 0;
    if (const int error = overflowId(overflowPath, overflow); error != 0) return error;
    if (shown != overflow) return 0;
    may = true;
    sure = !mapHolds(map, overflow);
    return 0;
}

// Whether the existing file open as `fd`, at `path`, may be written, asked as each disk answers it.
int refusalOf(int fd, const QByteArray& path) {
    struct stat info {};
    // On a FUSE disk this also gives the kernel's own check below what the disk says now.
    if (const int error = attributesOf(fd, info); error != 0) return error;
    if ((info.st_mode & 0222) == 0) return EACCES;
    bool answers = true;
    if (const int error = answersAccessChecks(fd, answers); error != 0) return error;
    if (answers)
        return ::faccessat(AT_FDCWD, procPath(fd).constData(), W_OK, AT_EACCESS) == 0 ? 0
                                                                                      : procPathError(errno);
    // By its name, as every program opens it, and without O_TRUNC: the file stays as it is.
    const int opened = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) return errno;
    ::close(opened);
    return 0;
}

}  // namespace

int readSystemFile(const char* path, QByteArray& text) {
    text.clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[4096];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read > 0) {
            text.append(buffer, read);
            continue;
        }
        if (read < 0 && errno == EINTR) continue;
        const int error = read < 0 ? errno : 0;
        ::close(fd);
        return error;
    }
}

SystemFileFailure systemFileFailure() {
    return lastSystemFileFailure;
}

int readCheckedSystemFile(const char* path, QByteArray& text) {
    const int error = readSystemFile(path, text);
    if (error == 0) return 0;
    lastSystemFileFailure = {path, error};
    return kSystemFileUnreadable;
}

int procPathError(int error) {
    if (error != ENOENT) return error;
    struct stat info {};
    if (::stat("/proc/self/fd", &info) == 0) return error;
    lastSystemFileFailure = {"/proc/self/fd", errno};
    return kSystemFileUnreadable;
}

int answersAccessChecks(int fd, bool& answers) {
    answers = true;
    if (!mayBeFuse(fd)) return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    return mountChecksPermissions(info.st_dev, answers);
}

int attributesOf(int fd, struct stat& info) {
    if (!mayBeFuse(fd)) return ::fstat(fd, &info) == 0 ? 0 : errno;
    struct statx asked {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &asked) != 0) return errno;
    info = {};
    info.st_dev = makedev(asked.stx_dev_major, asked.stx_dev_minor);
    info.st_ino = asked.stx_ino;
    info.st_mode = asked.stx_mode;
    info.st_nlink = asked.stx_nlink;
    info.st_uid = asked.stx_uid;
    info.st_gid = asked.stx_gid;
    info.st_size = static_cast<off_t>(asked.stx_size);
    return 0;
}

int accessOf(int fd, int folderFd, const char* name, mode_t& access) {
    bool answers = true;
    if (const int error = answersAccessChecks(fd, answers); error != 0) return error;
    const QByteArray path = procPath(fd);
    mode_t found = 0;
    if (answers) {
        for (const auto& [bit, check] :
             {std::pair{kRead, R_OK}, std::pair{kWrite, W_OK}, std::pair{kExecute, X_OK}}) {
            if (::faccessat(AT_FDCWD, path.constData(), check, AT_EACCESS) == 0) {
                found |= bit;
            } else if (!isRefusal(errno)) {
                return procPathError(errno);
            }
        }
    } else {
        for (const auto& [bit, flags] : {std::pair{kRead, O_RDONLY}, std::pair{kWrite, O_WRONLY}}) {
            const int opened =
                ::openat(folderFd, name, flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (opened >= 0) {
                ::close(opened);
                found |= bit;
            } else if (!isRefusal(errno)) {
                return errno;
            }
        }
    }
    access = found;
    return 0;
}

int writeRefusal(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno;
    int refusal = refusalOf(fd, path);
    // A FUSE disk may still know the name of a file another of its clients deleted: there is no file to
    // refuse, and the document is made new.
    if (refusal == ENOENT && mayBeFuse(fd)) refusal = 0;
    ::close(fd);
    return refusal;
}

// Where the namespace's map holds the overflow id, a file that shows it may be that id's or anyone's,
// and only the kernel's own checks tell, each asked without changing the old file's content or
// permissions:
// - the owner: an open for reading with O_NOATIME, which the kernel lets only the file's owner or a
//   holder of CAP_FOWNER for an owner its namespace maps make, and refuses others with EPERM once the
//   read itself is let through. A process without the capability passes for its own file alone, and
//   could give no other file away in any case;
// - the group, once the owner is known mapped: a change of the file's group to the one it shows, which
//   the kernel lets the owner make only where the id given is the file's own, and a holder of CAP_CHOWN
//   only where the file's owner and group are both mapped. It changes nothing but the old file's change
//   time. A FUSE disk mounted without default_permissions leaves that check to its driver, which would
//   give the file to the mapped id: there the group is not asked.
// Any other refusal does not tell, and the id is taken for an unmapped one.
int unmappedIds(int fd, int folderFd, const char* name, const struct stat& info, bool& owner, bool& group) {
    bool ownerMay = false, ownerSure = false, groupMay = false, groupSure = false;
    if (const int error = overflowShown(info.st_uid, "/proc/sys/kernel/overflowuid", "/proc/self/uid_map",
                                        ownerMay, ownerSure);
        error != 0)
        return error;
    if (const int error = overflowShown(info.st_gid, "/proc/sys/kernel/overflowgid", "/proc/self/gid_map",
                                        groupMay, groupSure);
        error != 0)
        return error;
    owner = ownerSure;
    if (ownerMay && !ownerSure) {
        const int opened =
            ::openat(folderFd, name, O_RDONLY | O_NOATIME | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0) {
            ::close(opened);
        } else if (isRefusal(errno)) {
            owner = true;
        } else {
            return errno;
        }
    }
    group = groupSure;
    if (groupMay && !groupSure) {
        bool answers = true;
        if (const int error = answersAccessChecks(fd, answers); error != 0) return error;
        if (owner || !answers) {
            group = true;
        } else if (::fchownat(fd, "", static_cast<uid_t>(-1), info.st_gid, AT_EMPTY_PATH) != 0) {
            if (!isRefusal(errno)) return errno;
            group = true;
        }
    }
    return 0;
}

}  // namespace FileAccess
