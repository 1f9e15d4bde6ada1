// What every export shares, whatever its format: the destination checks and the two ways a finished
// document replaces the destination.
#include "export/ExportFrame.h"

#include "data/DataErrors.h"
#include "data/QuorrelDB.h"
#include "export/ExportManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

IOError fileError(const QString& path, const QString& cause) {
    return IOError((QDir::toNativeSeparators(path) + QStringLiteral(": ") + cause).toStdString());
}

IOError systemError(const QString& path) {
    return fileError(path, QString::fromLocal8Bit(std::strerror(errno)));
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The same file, however it is reached: through a symbolic link or under another hard-linked name.
bool isOpenDatabase(const QString& path) {
    const QString database = QuorrelDB::CurrentDatabasePath();
    if (database.isEmpty()) return false;
    std::error_code ignored;
    return std::filesystem::equivalent(fsPath(path), fsPath(database), ignored);
}

}  // namespace

CheckedDestination checkDestination(const QString& destination) {
    if (destination.isEmpty()) throw IOError("no file was chosen.");
    const QFileInfo chosen(destination);
    // An existing file is replaced where its links lead, so a link keeps pointing at the new document.
    const QString path = chosen.exists() ? chosen.canonicalFilePath() : chosen.absoluteFilePath();
    const QFileInfo target(path);
    if (target.isDir()) throw IOError("the destination is a folder.");
    // Renaming over a device or a pipe would replace it with a plain file.
    if (target.exists() && !target.isFile()) throw IOError("the destination is not a regular file.");
    if (isOpenDatabase(path)) throw IOError("the open database cannot be overwritten.");
    return CheckedDestination(path);
}

DeviceOutput::DeviceOutput(const CheckedDestination& destination) : file_(destination.path()) {
    if (!file_.open(QIODevice::WriteOnly)) throw fileError(destination.path(), file_.errorString());
}

void DeviceOutput::commit() {
    // commit() also fails for any write that failed on the way, such as a full disk.
    if (!file_.commit()) throw fileError(file_.fileName(), file_.errorString());
}

PathOutput::PathOutput(const CheckedDestination& destination) : destination_(destination.path()) {
    for (int attempt = 0; attempt < 100 && temporary_.isEmpty(); ++attempt) {
        const QString candidate =
            destination_ +
            QStringLiteral(".%1").arg(QRandomGenerator::system()->bounded(1 << 24), 6, 16, QLatin1Char('0'));
        QFile file(candidate);
        // NewOnly: never take over a file that someone else just made under the same name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            temporary_ = candidate;
        } else if (!QFileInfo::exists(candidate)) {
            throw fileError(candidate, file.errorString());
        }
    }
    if (temporary_.isEmpty())
        throw fileError(destination_, QStringLiteral("no free name for a temporary file."));
    // A file that is overwritten keeps its permissions; a new one gets those the system just gave the
    // temporary file (0666 minus the umask). Recorded now, since the library may replace the file.
    struct stat info {};
    const QByteArray from = QFile::encodeName(QFileInfo::exists(destination_) ? destination_ : temporary_);
    if (::stat(from.constData(), &info) != 0) {
        const IOError error = systemError(QFile::decodeName(from));
        QFile::remove(temporary_);
        throw error;
    }
    mode_ = info.st_mode & 07777;
}

PathOutput::~PathOutput() {
    if (!committed_ && !temporary_.isEmpty()) QFile::remove(temporary_);
}

void PathOutput::commit() {
    const QByteArray from = QFile::encodeName(temporary_);
    const QByteArray to = QFile::encodeName(destination_);
    if (::chmod(from.constData(), static_cast<mode_t>(mode_)) != 0) throw systemError(temporary_);
    // rename() replaces the destination in one step: a reader sees the old file or the new one.
    if (::rename(from.constData(), to.constData()) != 0) throw systemError(destination_);
    committed_ = true;
}

ExportManager::~ExportManager() = default;

CheckedDestination ExportManager::PrepareDestination(const QString& destination) {
    return checkDestination(destination);
}
