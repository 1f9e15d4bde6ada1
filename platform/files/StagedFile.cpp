#include "platform/files/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Links followed before giving up, as the kernel does: a chain of 40 leads somewhere, one of 41 is a
// loop.
constexpr int kMaxLinks = 40;

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The path with its folder given by the folder's real path. The name itself is kept as it is, since the
// file need not exist yet.
QByteArray inRealFolder(const QByteArray& path) {
    char real[PATH_MAX];
    if (::realpath(folderOf(path).constData(), real) == nullptr) return path;
    return joined(QByteArray(real), nameOf(path));
}

// A name in the folder that starts with a dot, so that file managers do not show it for the moment it
// exists, and short, so that it fits wherever the chosen name fits.
QByteArray hiddenCandidate() {
    return ".tq-" + QByteArray::number(QRandomGenerator::system()->generate(), 16) + ".tmp";
}

// ---- permissions ----

// The new content until the commit: its owner's alone.
constexpr mode_t kOwnerOnly = 0600;
// The mode every program asks for when it makes a file that is no program.
constexpr mode_t kNewFileMode = 0666;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// What file systems that keep no modes, owners or ACLs answer (FAT, exFAT, some network mounts), and
// what a user who is no member of a group gets for giving a file to it. The document is still worth
// having without the change, as long as nobody gains access by its absence.
bool keepsNoPermissions(int errorNumber) {
    return errorNumber == EPERM || errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP;
}

// The name under which the kernel reaches an open file, for calls that take a path only: there is no
// getxattr for a file named in a held folder.
QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// An extended attribute's value, empty when the file has none or its file system keeps none. Returns
// 0 or the errno value of a failure.
int readAttribute(const QByteArray& path, const char* name, QByteArray& value) {
    for (;;) {
        value.clear();
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
        value.resize(size);
        const ssize_t read = ::getxattr(path.constData(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(read);
            return 0;
        }
        if (errno != ERANGE) return errno;  // ERANGE: it grew in between
    }
}

// The umask, as /proc shows it. umask() reads it only by changing it, and the umask is shared by every
// thread. Without /proc the strictest one serves: a file nobody but its owner can use.
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    // Read whole: the file shows a size of 0, so QFile takes it for ended before it starts.
    const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    const qsizetype at = text.indexOf("\nUmask:");
    if (at >= 0) {
        bool ok = false;
        const uint mask = text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8);
        if (ok && mask <= 0777) return static_cast<mode_t>(mask);
    }
    return 077;
}

// A POSIX ACL in the form the kernel gives it as an extended attribute: a version, then entries of a
// tag, permission bits and a user or group id, all little-endian.
struct AclEntry {
    quint16 tag;
    quint16 perm;
    quint32 id;
};
using Acl = std::vector<AclEntry>;

constexpr quint32 kAclVersion = 2;
enum AclTag : quint16 {
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20
};

AclEntry* entryOf(Acl& acl, quint16 tag) {
    for (AclEntry& entry : acl) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

mode_t permOf(const Acl& acl, quint16 tag) {
    for (const AclEntry& entry : acl) {
        if (entry.tag == tag) return entry.perm & 07;
    }
    return 0;
}

bool hasEntry(const Acl& acl, quint16 tag) {
    return std::any_of(acl.begin(), acl.end(), [tag](const AclEntry& entry) { return entry.tag == tag; });
}

// Nothing when the value is of a form this code does not know, or lacks the entries every ACL has.
std::optional<Acl> parsedAcl(const QByteArray& value) {
    constexpr qsizetype kHeader = 4, kEntry = 8;
    if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(value.constData());
    if (qFromLittleEndian<quint32>(bytes) != kAclVersion) return std::nullopt;
    Acl acl;
    for (qsizetype at = kHeader; at < value.size(); at += kEntry) {
        acl.push_back({qFromLittleEndian<quint16>(bytes + at), qFromLittleEndian<quint16>(bytes + at + 2),
                       qFromLittleEndian<quint32>(bytes + at + 4)});
    }
    const bool named = hasEntry(acl, kUser) || hasEntry(acl, kGroup);
    if (!hasEntry(acl, kUserObj) || !hasEntry(acl, kGroupObj) || !hasEntry(acl, kOther) ||
        (named && !hasEntry(acl, kMask))) {
        return std::nullopt;
    }
    return acl;
}

QByteArray encodedAcl(const Acl& acl) {
    QByteArray value(4 + 8 * static_cast<qsizetype>(acl.size()), '\0');
    auto* bytes = reinterpret_cast<uchar*>(value.data());
    qToLittleEndian<quint32>(kAclVersion, bytes);
    for (const AclEntry& entry : acl) {
        bytes += 8;
        qToLittleEndian<quint16>(entry.tag, bytes - 4);
        qToLittleEndian<quint16>(entry.perm, bytes - 2);
        qToLittleEndian<quint32>(entry.id, bytes);
    }
    return value;
}

// The mode an ACL shows: the group's bits are the mask's where there is one.
mode_t modeOf(const Acl& acl) {
    const quint16 group = hasEntry(acl, kMask) ? kMask : kGroupObj;
    return permOf(acl, kUserObj) << 6 | permOf(acl, group) << 3 | permOf(acl, kOther);
}

// The mode that gives the owner, the owning group and others what the ACL gives them, and nobody
// else anything: the group's bits are what the mask leaves of the group's entry.
mode_t modeWithoutNamedEntries(const Acl& acl) {
    const mode_t mask = hasEntry(acl, kMask) ? permOf(acl, kMask) : 07;
    return permOf(acl, kUserObj) << 6 | (permOf(acl, kGroupObj) & mask) << 3 | permOf(acl, kOther);
}

// What the kernel makes of a folder's default ACL for a file created with `mode`: the owner's, the
// others' and the mask's permissions (the group's without a mask) limited by it.
void limitByCreateMode(Acl& acl, mode_t mode) {
    AclEntry* group = entryOf(acl, kMask);
    if (group == nullptr) group = entryOf(acl, kGroupObj);
    entryOf(acl, kUserObj)->perm &= (mode >> 6) & 07;
    group->perm &= (mode >> 3) & 07;
    entryOf(acl, kOther)->perm &= mode & 07;
}

}  // namespace

// The permissions the finished file is to get.
struct StagedFile::Permissions {
    mode_t mode = 0;             // read, write and execute bits
    std::optional<gid_t> group;  // the old file's group, for an overwritten file
    Acl acl;                     // an access ACL to give it; empty for the mode alone
};

FileWriteError fileWriteError(const QString& shownName, const QString& cause) {
    return FileWriteError((QDir::toNativeSeparators(shownName) + QStringLiteral(": ") + cause).toStdString());
}

FileWriteError fileWriteError(const QString& shownName, int errorNumber) {
    return fileWriteError(shownName, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString finalTargetOf(const QString& path) {
    QByteArray current = QFile::encodeName(path);
    if (!current.startsWith('/')) current = joined(QFile::encodeName(QDir::currentPath()), current);
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return QFile::decodeName(inRealFolder(current));
        }
        if (followed == kMaxLinks) throw fileWriteError(path, ELOOP);
        std::vector<char> target(PATH_MAX);
        const ssize_t size = ::readlink(current.constData(), target.data(), target.size());
        if (size < 0 || static_cast<size_t>(size) >= target.size()) {
            return QFile::decodeName(inRealFolder(current));  // the write will name the trouble
        }
        const QByteArray next(target.data(), size);
        // A relative target counts from the link's own folder. Nothing is shortened here: ".." after a
        // linked folder means what the kernel makes of it.
        current = next.startsWith('/') ? next : joined(folderOf(current), next);
    }
}

// Buffered writes to the new content. The first failed write is kept: it fails every later write and
// the commit, whatever the library that writes makes of it.
class StagedFile::Writer : public QIODevice {
public:
    Writer(int fd, const StagedFile& owner) : fd_(fd), owner_(owner) {
        buffer_.reserve(kBufferSize);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    int errorNumber() const { return error_; }

    // Writes out what the buffer holds. False once any write has failed.
    bool drain() {
        if (error_ == 0 && !buffer_.empty()) {
            writeOut(buffer_.data(), buffer_.size());
            buffer_.clear();
        }
        return error_ == 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override {
        if (error_ != 0) return -1;
        const auto count = static_cast<std::size_t>(size);
        if (buffer_.size() + count > kBufferSize && !drain()) return -1;
        if (count >= kBufferSize) {
            writeOut(data, count);
        } else {
            buffer_.insert(buffer_.end(), data, data + count);
        }
        return error_ == 0 ? size : -1;
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    void writeOut(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                setErrorString(QString::fromStdString(owner_.errorFor(error_).what()));
                return;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    int fd_;
    const StagedFile& owner_;
    std::vector<char> buffer_;
    int error_ = 0;
};

StagedFile::StagedFile(const QString& target, const QString& shownName, Naming naming)
    : shownName_(shownName) {
    const QByteArray path = QFile::encodeName(target);
    folder_ = folderOf(path);
    name_ = nameOf(path);
    folderFd_ = ::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) throw errorFor(errno);
    // From here on something is open, and perhaps named in the folder, whatever fails next.
    try {
        if (naming == Naming::UnnamedWherePossible) openUnnamed();
        if (fd_ < 0) openHidden();
        makeOwnerOnly();
        writer_ = std::make_unique<Writer>(fd_, *this);
    } catch (...) {
        release();
        throw;
    }
}

// An unnamed file leaves nothing behind whatever happens to the process. Not every file system makes
// one, and libraries reach it through /proc; without either, the hidden name serves.
void StagedFile::openUnnamed() {
    const int fd = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return;
        throw errorFor(errno);
    }
    fd_ = fd;
    if (::access(QFile::encodeName(libraryPath()).constData(), F_OK) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    unnamed_ = true;
}

void StagedFile::openHidden() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenCandidate();
        fd_ = ::openat(folderFd_, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
        if (fd_ >= 0) {
            hiddenName_ = candidate;
            return;
        }
        if (errno != EEXIST) throw errorFor(errno);
    }
    throw errorFor(EEXIST);
}

// Only the owner may read what is written before the commit. A umask or a default ACL of the folder can
// also leave the owner without read or write (0277, 0477, "user::r--"), and a library opens the new
// content again by name, for writing and, to check what it wrote, for reading.
void StagedFile::makeOwnerOnly() {
    struct stat made {};
    if (::fstat(fd_, &made) != 0) throw errorFor(errno);
    if ((made.st_mode & 07777) != kOwnerOnly && ::fchmod(fd_, kOwnerOnly) != 0 &&
        !keepsNoPermissions(errno)) {
        throw errorFor(errno);
    }
}

// An overwritten file's permissions are kept, but no set-user-ID, set-group-ID or sticky bit: a
// document is no program. A new file gets what the system would have given it.
StagedFile::Permissions StagedFile::finalPermissions() const {
    const int old = ::openat(folderFd_, name_.constData(), O_PATH | O_CLOEXEC);
    if (old < 0) {
        if (errno == ENOENT) return newFilePermissions();
        throw errorFor(errno);
    }
    struct stat info {};
    QByteArray acl;
    const int error = ::fstat(old, &info) != 0 ? errno : readAttribute(procPath(old), kAccessAcl, acl);
    ::close(old);
    if (error != 0) throw errorFor(error);
    Permissions permissions{info.st_mode & 0777, info.st_gid, {}};
    if (!acl.isEmpty()) {
        if (std::optional<Acl> parsed = parsedAcl(acl)) {
            permissions.acl = std::move(*parsed);
        } else {
            permissions.mode &= 0700;  // an ACL of a form unknown here: the owner alone is sure
        }
    }
    return permissions;
}

// 0666 minus the umask; in a folder with a default ACL, that ACL limited by 0666, and no umask.
StagedFile::Permissions StagedFile::newFilePermissions() const {
    QByteArray value;
    if (const int error = readAttribute(procPath(folderFd_), kDefaultAcl, value); error != 0) {
        throw errorFor(error);
    }
    if (value.isEmpty()) return {kNewFileMode & ~currentUmask(), std::nullopt, {}};
    std::optional<Acl> acl = parsedAcl(value);
    if (!acl) return {kOwnerOnly, std::nullopt, {}};
    limitByCreateMode(*acl, kNewFileMode);
    return {modeOf(*acl), std::nullopt, std::move(*acl)};
}

// Each step leaves the file no more open than its final permissions: the group first; then the ACL
// that a default ACL of the folder gave the new content goes; then the mode, which, while an ACL is
// still to come, gives the ACL's named users and groups nothing; the ACL last.
void StagedFile::givePermissions(Permissions permissions) {
    struct stat made {};
    if (::fstat(fd_, &made) != 0) throw errorFor(errno);
    if (permissions.group && made.st_gid != *permissions.group &&
        ::fchown(fd_, -1, *permissions.group) != 0) {
        if (!keepsNoPermissions(errno)) throw errorFor(errno);
        // The file stays in a group the old one was not in, and that group gets nothing.
        permissions.mode &= ~mode_t{070};
        if (AclEntry* group = entryOf(permissions.acl, kGroupObj)) group->perm = 0;
    }
    if (::fremovexattr(fd_, kAccessAcl) != 0 && errno != ENODATA && !keepsNoPermissions(errno)) {
        throw errorFor(errno);
    }
    const mode_t mode = permissions.acl.empty() ? permissions.mode : modeWithoutNamedEntries(permissions.acl);
    if (::fchmod(fd_, mode) != 0 && !keepsNoPermissions(errno)) throw errorFor(errno);
    if (permissions.acl.empty()) return;
    const QByteArray acl = encodedAcl(permissions.acl);
    if (::fsetxattr(fd_, kAccessAcl, acl.constData(), acl.size(), 0) != 0 && !keepsNoPermissions(errno)) {
        throw errorFor(errno);
    }
}

StagedFile::~StagedFile() {
    release();
}

void StagedFile::release() noexcept {
    writer_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !hiddenName_.isEmpty()) ::unlinkat(folderFd_, hiddenName_.constData(), 0);
    ::close(folderFd_);
    folderFd_ = -1;
}

QIODevice& StagedFile::device() {
    return *writer_;
}

QString StagedFile::libraryPath() const {
    if (hiddenName_.isEmpty()) return QStringLiteral("/proc/self/fd/%1").arg(fd_);
    return QFile::decodeName(joined(folder_, hiddenName_));
}

QString StagedFile::folder() const {
    return QFile::decodeName(folder_);
}

FileWriteError StagedFile::errorFor(int errorNumber) const {
    return fileWriteError(shownName_, errorNumber);
}

void StagedFile::commit() {
    if (!writer_->drain()) throw errorFor(writer_->errorNumber());
    givePermissions(finalPermissions());
    // On disk before it takes the old file's place: after a power cut the target holds the old
    // document or the new one, never an empty file. A full disk may first show here.
    if (::fsync(fd_) != 0) throw errorFor(errno);
    if (unnamed_) {
        const QByteArray self = QFile::encodeName(libraryPath());
        for (int attempt = 0; attempt < 100 && hiddenName_.isEmpty(); ++attempt) {
            const QByteArray candidate = hiddenCandidate();
            if (::linkat(AT_FDCWD, self.constData(), folderFd_, candidate.constData(), AT_SYMLINK_FOLLOW) ==
                0) {
                hiddenName_ = candidate;
            } else if (errno != EEXIST) {
                throw errorFor(errno);
            }
        }
        if (hiddenName_.isEmpty()) throw errorFor(EEXIST);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) throw errorFor(errno);
    if (::renameat(folderFd_, hiddenName_.constData(), folderFd_, name_.constData()) != 0) {
        throw errorFor(errno);
    }
    committed_ = true;
    // The rename reaches the disk with the folder. The document is in place by now, so a failure here
    // is no reason to report the export as failed.
    // The folder held since the start is the one synced, even if its path now names another.
    const int folder = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
