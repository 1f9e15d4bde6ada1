#include "platform/files/StagedFile.h"

#include "platform/files/FileAccess.h"
#include "platform/files/FilePermissions.h"
#include "platform/files/InUseMark.h"
#include "platform/prompts/core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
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
// exists, and short, so that it fits wherever the chosen name fits. Where another mount or machine may
// not see its lock (InUseMark::mayLocksGoUnseen), it is named ".tq-shared-....tmp", which no clearing of
// abandoned files takes.
QByteArray hiddenCandidate(int folderFd) {
    const QByteArray number = QByteArray::number(QRandomGenerator::system()->generate(), 16);
    return (InUseMark::mayLocksGoUnseen(folderFd) ? ".tq-shared-" : ".tq-") + number + ".tmp";
}

// A name hiddenCandidate() gives where locks reach every program: ".tq-", one to eight hexadecimal
// digits, ".tmp".
bool isHiddenName(const char* name) {
    constexpr std::size_t kPrefix = 4;  // ".tq-"
    constexpr std::size_t kSuffix = 4;  // ".tmp"
    const std::size_t length = std::strlen(name);
    if (length < kPrefix + 1 + kSuffix || length > kPrefix + 8 + kSuffix) return false;
    if (std::strncmp(name, ".tq-", kPrefix) != 0 || std::strcmp(name + length - kSuffix, ".tmp") != 0)
        return false;
    for (std::size_t i = kPrefix; i < length - kSuffix; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

FileWriteError fileWriteError(const QString& shownName, const QString& cause) {
    return FileWriteError((QDir::toNativeSeparators(shownName) + QStringLiteral(": ") + cause).toStdString());
}

QString systemCause(int errorNumber) {
    // ENOMEM is memory running out, in the kernel or in a library that passed on its allocator's
    // errno, and is told in the words every other layer tells it in.
    if (errorNumber == ENOMEM) return QString::fromLatin1(prompts::kNotEnoughMemory);
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

FileWriteError fileWriteError(const QString& shownName, int errorNumber) {
    // A check that needed a file of /proc fails for that file, which the cause names: without it the
    // system's words alone ("No such file or directory") would seem to speak of the document.
    if (errorNumber == FileAccess::kSystemFileUnreadable) {
        const FileAccess::SystemFileFailure failure = FileAccess::systemFileFailure();
        return fileWriteError(shownName, QFile::decodeName(failure.path) +
                                             QStringLiteral(" could not be read: ") +
                                             systemCause(failure.error));
    }
    return fileWriteError(shownName, systemCause(errorNumber));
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
    // What a killed export left here under a hidden name goes first.
    InUseMark::clearAbandoned(folderFd_, isHiddenName);
    // From here on something is open, and perhaps named in the folder, whatever fails next.
    try {
        if (naming == Naming::UnnamedWherePossible) openUnnamed();
        if (fd_ < 0) openHidden();
        holdUntilReleased();
        // Only the owner may read what is written before the commit.
        if (const int error = FilePermissions::makeOwnerOnly(fd_); error != 0) throw errorFor(error);
        writer_ = std::make_unique<Writer>(fd_, *this);
    } catch (...) {
        release();
        throw;
    }
}

// An unnamed file leaves nothing behind whatever happens to the process. Not every file system makes
// one, and libraries reach it through /proc; without either, the hidden name serves.
void StagedFile::openUnnamed() {
    const int fd = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, FilePermissions::kOwnerOnly);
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

// A hidden file is marked as in use the moment it is made. One that someone clearing abandoned files
// took before that is theirs to delete, and another is made.
void StagedFile::openHidden() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenCandidate(folderFd_);
        fd_ = ::openat(folderFd_, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                       FilePermissions::kOwnerOnly);
        if (fd_ < 0) {
            if (errno != EEXIST) throw errorFor(errno);
            continue;
        }
        const InUseMark::Mark mark = InUseMark::hold(fd_);
        bool named = mark == InUseMark::Mark::NoLocks;
        if (mark == InUseMark::Mark::Held) {
            if (const int error = InUseMark::checkStillNamed(folderFd_, candidate.constData(), fd_, named);
                error != 0) {
                // Made a moment ago under a name nobody else picks: the name is still this file's, and
                // goes with it.
                hiddenName_ = candidate;
                throw errorFor(error);
            }
        }
        if (named) {
            hiddenName_ = candidate;
            return;
        }
        ::close(std::exchange(fd_, -1));
    }
    throw errorFor(EEXIST);
}

// The mark of being in use stays until the new content is in place or gone: the descriptor that holds
// it is closed before the rename (which reports a failed write on some disks), so a copy keeps it.
// An unnamed file is marked too, as the commit gives it a hidden name for a moment.
void StagedFile::holdUntilReleased() {
    if (unnamed_) InUseMark::hold(fd_);
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lockFd_ < 0) throw errorFor(errno);
}

StagedFile::~StagedFile() {
    release();
}

void StagedFile::release() noexcept {
    writer_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !hiddenName_.isEmpty()) ::unlinkat(folderFd_, hiddenName_.constData(), 0);
    if (lockFd_ >= 0) ::close(std::exchange(lockFd_, -1));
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
    FilePermissions::Planned permissions;
    int error = FilePermissions::planFor(folderFd_, name_, permissions);
    if (error == 0) error = FilePermissions::give(fd_, std::move(permissions));
    if (const char* notKept = FilePermissions::notKeptCause(error))
        throw fileWriteError(shownName_, QString::fromLatin1(notKept));
    if (error != 0) throw errorFor(error);
    // On disk before it takes the old file's place: after a power cut the target holds the old
    // document or the new one, never an empty file. A full disk may first show here.
    if (::fsync(fd_) != 0) throw errorFor(errno);
    struct stat written {};
    if (::fstat(fd_, &written) != 0) throw errorFor(errno);
    if (unnamed_) {
        const QByteArray self = QFile::encodeName(libraryPath());
        for (int attempt = 0; attempt < 100 && hiddenName_.isEmpty(); ++attempt) {
            const QByteArray candidate = hiddenCandidate(folderFd_);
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
    checkInPlace(written);
    // The rename reaches the disk with the folder. The document is in place by now, so a failure here
    // is no reason to report the export as failed.
    // The folder held since the start is the one synced, even if its path now names another.
    const int folder = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// fusefat reports a rename done that it did not make where the file's entries in the folder run from
// one of the folder's clusters into the next: it writes the part meant for the next cluster into the
// cluster that follows on the disk, and the name then leads to no file. The file the name leads to is
// looked up once (a lookup that such a disk answers itself, as the rename left the kernel's copy of the
// file's attributes out of date) and must be the one written.
void StagedFile::checkInPlace(const struct stat& written) const {
    struct stat placed {};
    if (::fstatat(folderFd_, name_.constData(), &placed, AT_SYMLINK_NOFOLLOW) != 0) {
        // The rename was made, and the old file is gone: the cause alone would tell of a document
        // that was never put in place.
        if (errno != ENOENT)
            throw fileWriteError(shownName_, QStringLiteral("the disk reported the file put in place, but it "
                                                            "could not be checked: ") +
                                                 systemCause(errno));
        throw fileWriteError(shownName_, QStringLiteral("the disk reported the file put in place, but then "
                                                        "showed no file under its name."));
    }
    if (placed.st_dev != written.st_dev || placed.st_ino != written.st_ino ||
        placed.st_size != written.st_size)
        throw fileWriteError(shownName_, QStringLiteral("the disk reported the file put in place, but then "
                                                        "showed another file under its name."));
}
