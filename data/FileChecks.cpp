#include "data/FileChecks.h"

#include "data/QuorrelDBInternal.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuorrelDB::detail {

namespace {

constexpr int kHeaderSize = 100;

// The file's header, or fewer bytes where the file is shorter or cannot be read.
QByteArray headerOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kHeaderSize) : QByteArray();
}

bool walModeByHeader(const QString& path) {
    const QByteArray header = headerOf(path);
    constexpr char kWalVersion = 2;
    return header.size() == kHeaderSize && header[18] == kWalVersion;
}

// The page size the header gives, or none where the header is not the engine's or gives no valid size:
// the engine then says what is wrong with the file itself.
std::optional<qint64> pageSizeOf(const QByteArray& header) {
    static const QByteArray kMagic("SQLite format 3", 16);  // with its terminating zero
    if (header.size() < kHeaderSize || !header.startsWith(kMagic)) return std::nullopt;
    const int stored = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    const qint64 size = stored == 1 ? 65536 : stored;
    if (size < 512 || (size & (size - 1)) != 0) return std::nullopt;
    return size;
}

// A page the check could not read, and the engine's result code for why where the check gives one.
struct UnreadPage {
    qint64 page = 0;
    std::optional<int> code;
};

// The check's findings that are no damage but a page it could not get: "Page 194: unable to get the
// page. error code=7" (the engine's result code) from a tree, "failed to get page 12" from an overflow
// chain or the free list, which give none. A page that does not exist in the file is named as damage
// before it is read, so only a code that says damage (a page the engine may never read) counts as such.
// Read with the C library, which needs no memory for it: a regular expression needs some to match, and
// where memory ran out it matched nothing, and the page memory kept from the check was told as damage.
std::optional<UnreadPage> unreadPage(const QString& finding) {
    const QByteArray text = finding.toUtf8();
    long long page = 0;
    int code = 0;
    int end = 0;
    if (std::sscanf(text.constData(), "Page %lld: unable to get the page. error code=%d%n", &page, &code,
                    &end) == 2 &&
        end > 0) {
        if ((code & 0xff) == SQLITE_CORRUPT) return std::nullopt;
        return UnreadPage{page, code};
    }
    for (const char* lead : {"failed to get page", "Failed to read ptrmap key="}) {
        const char* at = std::strstr(text.constData(), lead);
        if (at != nullptr && std::sscanf(at + std::strlen(lead), "%lld", &page) == 1)
            return UnreadPage{page, {}};
    }
    return std::nullopt;
}

bool isLock(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

DatabaseError heldByAnotherProgram(int code) {
    return DatabaseError("another program holds the file", code);
}

// Why the engine could not get `page` where the check does not say: the disk's own error where the page's
// bytes cannot be read from the file either, or else memory, which the engine needs to hold the page.
DatabaseError whyUnread(sqlite3* handle, const UnreadPage& unread) {
    if (unread.code) {
        if (isLock(*unread.code)) return heldByAnotherProgram(*unread.code);
        return databaseError(sqlite3_errstr(*unread.code), *unread.code);
    }
    QFile file(QFile::decodeName(sqlite3_db_filename(handle, "main")));
    const QByteArray header = headerOf(file.fileName());
    const qint64 pageSize = pageSizeOf(header).value_or(4096);
    QByteArray bytes(pageSize, Qt::Uninitialized);
    if (!file.open(QIODevice::ReadOnly) || !file.seek((unread.page - 1) * pageSize) ||
        file.read(bytes.data(), pageSize) < 0)
        return DatabaseError("the file could not be read: " + file.errorString().toStdString(),
                             SQLITE_IOERR_READ);
    return databaseError("out of memory", SQLITE_NOMEM);
}

// Runs one check pragma and returns its findings, the headings that name the database they are in left
// out. A lock that stops the check is told as such.
QStringList findingsOf(SQLite::Database& conn, const char* pragma) {
    QStringList findings;
    try {
        SQLite::Statement check(conn, pragma);
        while (check.executeStep()) {
            const SQLite::Column line = check.getColumn(0);
            const char* text = line.getText(nullptr);
            // A text the engine had no memory to hand out is no verdict at all.
            if (text == nullptr) throw databaseError("out of memory", SQLITE_NOMEM);
            for (const QString& finding : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
                if (finding == QLatin1String("ok") || finding.startsWith(QLatin1String("*** in database")))
                    continue;
                findings << finding;
            }
        }
    } catch (const SQLite::Exception& e) {
        if (isLock(e.getErrorCode())) throw heldByAnotherProgram(e.getExtendedErrorCode());
        throw;
    }
    return findings;
}

}  // namespace

int setCheckpointOnClose(sqlite3* handle, bool checkpoint) noexcept {
    return sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
}

void holdCheckpointOnClose(SQLite::Database& conn) {
    if (setCheckpointOnClose(conn.getHandle(), false) != SQLITE_OK) throw databaseError(conn.getHandle());
}

Companions companionsOf(const QString& path) {
    return {QFileInfo::exists(path + QStringLiteral("-wal")),
            QFileInfo::exists(path + QStringLiteral("-shm"))};
}

void refuseAFileOfPartPages(const QString& path) {
    const qint64 size = QFileInfo(path).size();
    const QByteArray header = headerOf(path);
    // The engine would take a file of a few bytes for an empty one and write a new workshop over it.
    if (size > 0 && size < kHeaderSize) {
        throw DatabaseError("the file is " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                                " long, shorter than any workshop: it was cut short or is no workshop",
                            SQLITE_CORRUPT);
    }
    const std::optional<qint64> pageSize = pageSizeOf(header);
    if (!pageSize || size % *pageSize == 0) return;
    throw DatabaseError("the file is " + std::to_string(size) +
                            " bytes long, not a whole number of its pages of " + std::to_string(*pageSize) +
                            " bytes: it was cut short or had bytes added to its end",
                        SQLITE_CORRUPT);
}

void refuseAForeignWal(const QString& path) {
    const std::optional<qint64> pageSize = pageSizeOf(headerOf(path));
    if (!pageSize) return;
    QFile wal(path + QStringLiteral("-wal"));
    if (!wal.open(QIODevice::ReadOnly)) return;
    // The -wal's header: its magic number, its format and its page size, each four bytes, most
    // significant first. A -wal without a whole header, or with no magic number, the engine ignores.
    constexpr int kWalHeaderSize = 32;
    const QByteArray header = wal.read(kWalHeaderSize);
    if (header.size() < kWalHeaderSize) return;
    const auto word = [&header](int at) {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(header[at + i]);
        return value;
    };
    if ((word(0) & ~quint32{1}) != 0x377f0682) return;
    const qint64 walPageSize = word(8);
    if (walPageSize == *pageSize) return;
    throw DatabaseError("the -wal beside the file is another file's: its pages are of " +
                            std::to_string(walPageSize) + " bytes, the file's of " +
                            std::to_string(*pageSize),
                        SQLITE_CORRUPT);
}

void refuseAFileOfPartPagesOnceRecovered(SQLite::Database& conn, const QString& path) {
    try {
        conn.exec("PRAGMA main.schema_version");
    } catch (const SQLite::Exception& e) {
        if (isLock(e.getErrorCode())) throw heldByAnotherProgram(e.getExtendedErrorCode());
        throw;
    }
    refuseAFileOfPartPages(path);
}

void refuseADamagedFile(SQLite::Database& conn) {
    // The full check compares every index with its table: one changed byte in the index the costing
    // reads project lines through would price projects from lines that are not theirs. It also walks
    // every page, as the quick check would. Three findings are enough to name the damage.
    const QStringList findings = findingsOf(conn, "PRAGMA main.integrity_check(3)");
    // A page the check could not read may make sound pages look unused or lost: its cause is the
    // verdict, whatever else the check found after it.
    for (const QString& finding : findings) {
        if (const std::optional<UnreadPage> unread = unreadPage(finding))
            throw whyUnread(conn.getHandle(), *unread);
    }
    if (!findings.isEmpty())
        throw DatabaseError(std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ": " +
                                findings.join(QStringLiteral("; ")).toStdString(),
                            SQLITE_CORRUPT);
}

bool checkWhereNobodyHasItOpen(const std::string& path, int flags, const Companions& before) {
    if (before.shm || !(before.wal || walModeByHeader(QFile::decodeName(QByteArray::fromStdString(path)))))
        return false;
    // The -wal the engine makes even to read the file goes once the check's connection has closed.
    struct Tidy {
        const std::string& path;
        const Companions& before;
        ~Tidy() { removeMadeCompanions(path, before); }
    } tidy{path, before};
    SQLite::Database check(path, flags);
    holdCheckpointOnClose(check);
    // No wait for locks: a lock here means another program has opened the file since it was looked at.
    check.exec("PRAGMA main.locking_mode = EXCLUSIVE");
    try {
        refuseADamagedFile(check);
    } catch (const DatabaseError& e) {
        if (isLock(e.extendedCode())) return false;
        throw;
    }
    return true;
}

void removeMadeCompanions(const std::string& path, const Companions& before) noexcept {
    try {
        const std::string walPath = path + "-wal";
        const std::string shmPath = path + "-shm";
        struct stat wal {};
        struct stat shm {};
        // A -wal with frames in it holds what some program wrote; only an empty one is ours alone.
        const bool walMade = !before.wal && ::stat(walPath.c_str(), &wal) == 0 && wal.st_size == 0;
        const bool shmMade = !before.shm && ::stat(shmPath.c_str(), &shm) == 0;
        // The descriptor is opened only where there is something to remove: closing it lets go of every
        // lock this process holds on the file.
        if (!walMade && !shmMade) return;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        // The engine's bytes for readers' locks, as its Unix locking takes them: a program that has the
        // file open in WAL mode holds one as long as it has, and none can start while they are held here.
        constexpr off_t kPendingByte = 0x40000000;
        flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kPendingByte + 2;
        lock.l_len = 510;
        if (::fcntl(fd, F_SETLK, &lock) == 0) {
            // Looked at again under the lock: a program may have written into the -wal just before.
            if (walMade && ::stat(walPath.c_str(), &wal) == 0 && wal.st_size == 0) ::unlink(walPath.c_str());
            if (shmMade) ::unlink(shmPath.c_str());
        }
        ::close(fd);  // and with it the lock
    } catch (...) {
        // Left as they are where not even the names could be made.
    }
}

}  // namespace QuorrelDB::detail
