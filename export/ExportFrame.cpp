// What every export shares, whatever its format: the checks of the destination.
#include "export/ExportFrame.h"

#include "data/DataErrors.h"
#include "data/QuorrelDB.h"
#include "export/ExportManager.h"
#include "platform/files/FileAccess.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The same file, however it is reached: through a symbolic link or under another hard-linked name.
bool sameFile(const QString& a, const QString& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), ignored);
}

// The same folder, however it is reached. Disks that ignore case (FAT, exFAT) give each spelling of a
// folder a number of its own under the drivers that mount them, so two real paths that differ only in
// case are taken for one folder as well.
bool sameFolder(const QString& a, const QString& b) {
    if (sameFile(a, b)) return true;
    const QString realA = QFileInfo(a).canonicalFilePath();
    return !realA.isEmpty() && realA.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
}

// Whether writing to `target` reaches `file`: the same file, or the same name ignoring case in the same
// folder, which a disk that ignores case takes for that file. The target may not exist yet, so its
// folder and name are compared.
bool reaches(const QFileInfo& target, const QString& file) {
    const QFileInfo other(file);
    if (sameFile(target.filePath(), file)) return true;
    return target.fileName().compare(other.fileName(), Qt::CaseInsensitive) == 0 &&
           sameFolder(target.path(), other.path());
}

enum class DatabaseFile { None, Database, WorkingFile };

// The engine keeps a journal, or a write-ahead log and its index, beside the database under the
// database's name and a suffix, and takes a file of that name that it finds there for its own: it
// would replay or delete a document saved under it. They are looked for beside the database as it was
// opened and beside its real file, where the engine puts them when the database is reached through a
// link.
DatabaseFile databaseFileAt(const QString& target, const QString& database) {
    const QFileInfo targetInfo(target);
    const QString bases[] = {database, QFileInfo(database).canonicalFilePath()};
    for (const QString& base : bases) {
        if (!base.isEmpty() && reaches(targetInfo, base)) return DatabaseFile::Database;
    }
    for (const QString& base : bases) {
        if (base.isEmpty()) continue;
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (reaches(targetInfo, base + QLatin1String(suffix))) return DatabaseFile::WorkingFile;
        }
    }
    return DatabaseFile::None;
}

}  // namespace

QString exportFailureCause(const std::exception& error) {
    // The documents step through their rows with the engine's library itself, whose errors keep the
    // engine's own words; the data store's errors come in the program's already.
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&error);
    if (engine != nullptr && (engine->getErrorCode() & 0xff) == SQLITE_NOMEM)
        return QString::fromLatin1(prompts::kNotEnoughMemory);
    return prompts::causeOf(error);
}

QString chosenFileName(const QString& destination) {
    return QDir::toNativeSeparators(QFileInfo(destination).absoluteFilePath());
}

QString exportFailureMessage(const QString& failurePrefix, const QString& destination, const QString& cause) {
    if (destination.isEmpty()) return failurePrefix + cause;
    const QString named = chosenFileName(destination) + QStringLiteral(": ");
    if (cause.startsWith(named)) return failurePrefix + cause;
    return failurePrefix + named + cause;
}

CheckedDestination checkDestination(const QString& destination) {
    if (destination.isEmpty()) throw IOError("no file was chosen.");
    const QString shownName = chosenFileName(destination);
    // A link is written where it leads, so it keeps pointing at the new document, also when there was
    // no document yet.
    const QString path = finalTargetOf(destination);
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) throw IOError("the destination is a folder.");
    // Renaming over a device or a pipe would replace it with a plain file.
    if (exists && !S_ISREG(info.st_mode)) throw IOError("the destination is not a regular file.");
    const QString database = QuorrelDB::CurrentDatabasePath();
    if (!database.isEmpty()) {
        switch (databaseFileAt(path, database)) {
            case DatabaseFile::Database:
                throw IOError("the open database cannot be overwritten.");
            case DatabaseFile::WorkingFile:
                throw IOError("the file belongs to the open database and cannot be overwritten.");
            case DatabaseFile::None:
                break;
        }
    }
    // The new document replaces the file by a rename, which needs only the folder to be writable; a
    // file the user made read-only is kept all the same. One whose mode lets nobody write is read-only
    // for root too, whom no mode stops (writeRefusal).
    if (const int refusal = exists ? FileAccess::writeRefusal(QFile::encodeName(path)) : 0; refusal != 0) {
        if (refusal == EACCES) throw fileWriteError(shownName, QStringLiteral("the file is read-only."));
        throw fileWriteError(shownName, refusal);
    }
    return CheckedDestination(path, shownName);
}

ExportManager::~ExportManager() = default;

CheckedDestination ExportManager::PrepareDestination(const QString& destination) {
    return checkDestination(destination);
}
