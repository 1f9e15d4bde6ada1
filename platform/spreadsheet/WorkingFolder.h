#pragma once

// A private folder for the spreadsheet library's working files. The library writes every part of a
// workbook to a working file first, reads it back into the package, and checks none of those writes;
// it deletes each file as soon as it has made it, and leaves it behind where the delete fails (network
// shares that refuse to delete an open file). So its files go where a write is least likely to be lost
// and where nothing else lives: a folder of their own on a file system in memory ($XDG_RUNTIME_DIR, or
// /dev/shm), and only where neither can be used, beside the document. Nothing of the library's then
// takes room on the disk that is to hold the document, and whatever the library leaves in the folder,
// named or open, can be told from everything else and cleared away.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class WorkingFolder {
public:
    // A new folder ".tq-work-XXXXXX" under the first memory-backed root that takes one, else under
    // `fallback`. Raises SpreadsheetError::ofTheFile when none can be made.
    static std::unique_ptr<WorkingFolder> create(const QString& fallback);
    // The same with the roots to try first given; none makes it under `fallback` at once.
    static std::unique_ptr<WorkingFolder> create(const QString& fallback, const QStringList& roots);
    // The roots tried first, in order: those of $XDG_RUNTIME_DIR and /dev/shm that are memory-backed.
    static QStringList memoryRoots();

    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // The folder's path as the library is given it.
    const QByteArray& path() const { return path_; }
    // Whether it lies on a file system in memory rather than beside the document.
    bool inMemory() const { return inMemory_; }
    // The root it was made in: a memory root, or the fallback.
    const QByteArray& root() const { return root_; }

    // Closes every descriptor of this process that leads into the folder. Only the library's working
    // files are ever there, so whatever is still open once the library has finished is its leak: the
    // descriptor of a file whose stream it failed to make, or a file it never closed. Call it only
    // when no stream of the library's that it will still use is open.
    void closeLeftOpen() const noexcept;
    // Deletes everything in the folder and the folder itself. Returns 0, or the errno value of the
    // first failure; the rest is tried all the same.
    int remove() noexcept;

private:
    static std::unique_ptr<WorkingFolder> makeUnder(const QByteArray& root, bool inMemory, int& error);
    WorkingFolder(QByteArray root, QByteArray path, int rootFd, bool inMemory)
        : root_(std::move(root)), path_(std::move(path)), rootFd_(rootFd), inMemory_(inMemory) {}

    QByteArray root_;
    QByteArray path_;  // its real path, as /proc shows the files in it
    int rootFd_ = -1;  // the root, held so that the folder is removed from where it was made; -1 once it is gone
    bool inMemory_ = false;
};
