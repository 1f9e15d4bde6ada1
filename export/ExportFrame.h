#pragma once

// The frame every export runs in, whatever its format: the failure rule, the checked destination and
// the new document that replaces it. A document is always built beside the destination and replaces
// it only once it is complete and on disk, so a failed or abandoned export leaves an old file byte for
// byte as it was and no partial file behind.

#include "platform/files/StagedFile.h"
#include "platform/memory/Allocator.h"
#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"

#include <QString>

#include <exception>
#include <utility>

class ExportManager;

// A destination that has passed the checks of ExportManager::PrepareDestination: the file that writing
// to the chosen name reaches (links followed, also to a file that is not there yet), which is neither a
// folder, nor read-only, nor the open database or one of its working files under any spelling of its
// name (disks that ignore case take "SHOP.DB" for "shop.db").
class CheckedDestination {
public:
    const QString& path() const { return path_; }
    // The name the user chose, which messages give.
    const QString& shownName() const { return shownName_; }

private:
    friend CheckedDestination checkDestination(const QString& destination);
    CheckedDestination(QString path, QString shownName)
        : path_(std::move(path)), shownName_(std::move(shownName)) {}
    QString path_;
    QString shownName_;
};

// The checks behind ExportManager::PrepareDestination. Raises IOError or FileWriteError.
CheckedDestination checkDestination(const QString& destination);

// The new document for a checked destination, built beside it: writers that take a device use
// device(), libraries that open a file by name use libraryPath(). commit() puts it in place; dropped
// without that, it leaves the destination as it was and nothing beside it.
class DocumentFile : public StagedFile {
public:
    explicit DocumentFile(const CheckedDestination& destination)
        : StagedFile(destination.path(), destination.shownName()) {}
};

// The name a failure message gives the file the user chose: its absolute path in the system's own
// separators, as the checks of the destination and the staged document give it.
QString chosenFileName(const QString& destination);

// "<prefix><chosen file>: <cause>". A cause that names the chosen file already (a FileWriteError)
// gets no second name; without a chosen file the message is the prefix and the cause.
QString exportFailureMessage(const QString& failurePrefix, const QString& destination, const QString& cause);

// What a failure message gives as an error's cause: its own text, or "not enough memory" wherever
// memory ran out, also where the database engine ran out of it and said so in its own words.
QString exportFailureCause(const std::exception& error);

// The failure rule every export operation follows. The work runs under a busy cursor; the first error
// of any layer (database, file, writer, number conversion, memory) ends it and is shown once, as
// exportFailureMessage gives it, after the cursor is back to normal. `destination` is the name the
// user chose, which every failure names. Returns whether the work ran to its end; an operation that
// had nothing to write counts as done.
template <class Work>
bool runExport(const QString& failurePrefix, const QString& destination, Work&& work) {
    bool done = false;
    QString cause;
    try {
        const BusyCursor busy;
        std::forward<Work>(work)();
        done = true;
    } catch (const std::exception& e) {
        cause = exportFailureCause(e);
    } catch (...) {
        cause = QStringLiteral("an unknown error occurred.");
    }
    // The document's buffers are freed by now, whether it was finished or not. The allocator keeps
    // freed memory for the pages of a document; between documents the program needs no more of it than
    // the next document reuses at once, so the rest goes back before the message, which may wait for the
    // user for a long time.
    releaseFreedMemory();
    if (!done) prompts::showMessage(exportFailureMessage(failurePrefix, destination, cause));
    return done;
}
