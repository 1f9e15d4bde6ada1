#pragma once

// The frame every export runs in, whatever its format: the failure rule, the checked destination and
// the two ways a document reaches it. A document is always built beside the destination and replaces
// it only once it is complete, so a failed or abandoned export leaves an old file byte for byte as it
// was and no partial file behind.

#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"

#include <QSaveFile>
#include <QString>

#include <exception>
#include <utility>

class ExportManager;

// A destination that has passed the checks of ExportManager::PrepareDestination: an absolute path,
// links resolved, that is neither a folder nor the open database.
class CheckedDestination {
public:
    const QString& path() const { return path_; }

private:
    friend CheckedDestination checkDestination(const QString& destination);
    explicit CheckedDestination(QString path) : path_(std::move(path)) {}
    QString path_;
};

// The checks behind ExportManager::PrepareDestination. Raises IOError.
CheckedDestination checkDestination(const QString& destination);

// For writers that take a device (QPdfWriter): a QSaveFile on a temporary file beside the destination.
// Dropped without commit(), it removes that file and leaves the destination as it was.
class DeviceOutput {
public:
    // Raises IOError when the temporary file cannot be created.
    explicit DeviceOutput(const CheckedDestination& destination);
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    QIODevice& device() { return file_; }
    // Puts the document in place of the destination. Raises IOError when any write failed or the
    // replacement did not happen; the destination then stays as it was.
    void commit();

private:
    QSaveFile file_;
};

// For libraries that write to a file name (libxlsxwriter, the Word writer on libzip): a new, empty file
// beside the destination, reserved under a unique name, for the library to write. commit() renames it
// over the destination with the permissions an overwritten file had (a new one gets 0666 minus the
// umask, as QSaveFile gives it); dropped without commit(), it is removed.
class PathOutput {
public:
    // Raises IOError when no file can be created beside the destination.
    explicit PathOutput(const CheckedDestination& destination);
    ~PathOutput();
    PathOutput(const PathOutput&) = delete;
    PathOutput& operator=(const PathOutput&) = delete;

    const QString& path() const { return temporary_; }
    // Raises IOError when the permissions cannot be set or the rename fails; the destination then
    // stays as it was and the temporary file is removed with this object.
    void commit();

private:
    QString destination_;
    QString temporary_;
    unsigned mode_ = 0;  // permission bits the finished file gets
    bool committed_ = false;
};

// The failure rule every export operation follows. The work runs under a busy cursor; the first error
// of any layer (database, file, writer, number conversion) ends it and is shown once, as the
// operation's prefix followed directly by the error's message, after the cursor is back to normal.
// Returns whether the work ran to its end; an operation that had nothing to write counts as done.
template <class Work>
bool runExport(const QString& failurePrefix, Work&& work) {
    QString cause;
    try {
        const BusyCursor busy;
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("an unknown error occurred.");
    }
    prompts::showMessage(failurePrefix + cause);
    return false;
}
