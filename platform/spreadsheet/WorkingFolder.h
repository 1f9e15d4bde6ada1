#pragma once

// A private folder for the spreadsheet library's working files. The library writes every part of a
// workbook to a working file first, reads it back into the package, and checks none of those writes;
// it deletes each file as soon as it has made it, and leaves it behind where the delete fails (network
// shares that refuse to delete an open file). So its files go where a write is least likely to be lost
// and where nothing else lives: a folder of their own on a file system in memory ($XDG_RUNTIME_DIR, or
// /dev/shm), and beside the document where neither takes them. Nothing of the library's then takes room
// on the disk that is to hold the document, and whatever the library leaves in the folder can be told
// from everything else and cleared away.
//
// A folder is locked (flock) for as long as its program uses it. A program that is killed leaves its
// folder behind, unlocked; the next folder made clears every such folder of this user's under its own
// root and in every memory root, and never one that a running program holds. Where a file system takes
// no locks, or another mount or machine may not see them (a network share, a FUSE mount: InUseMark.h),
// its folders are left alone; on the latter they are named ".tq-shared-work-XXXXXX", which nothing
// clears.
//
// Those same disks (FUSE and network file systems, told apart by InUseMark::mayLocksGoUnseen) may not
// keep a file that is deleted while it is open: fusefat answers the next read of it with ENOENT. There
// the library's working files keep their names until they are closed (keepsNamesUntilClosed), so a
// killed export leaves them named in its ".tq-shared-work-" folder, which stays as it is.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class WorkingFolder {
public:
    // Where a folder can be made: under a root in memory, or under the document's folder.
    struct Place {
        QString root;
        bool inMemory;
    };

    // The places to try, in order: the memory roots, then the document's folder.
    static std::vector<Place> places(const QString& documentFolder);
    // The memory roots that can take a folder now, in order: $XDG_RUNTIME_DIR where it is this user's
    // alone (owned by the user, no access for anyone else) and /dev/shm, each where it is memory-backed,
    // writable, and neither full nor out of inodes.
    static QStringList memoryRoots();

    // A new folder ".tq-work-XXXXXX" under the place's root, after clearing what killed programs left
    // there and in every memory root ($XDG_RUNTIME_DIR where it is the user's alone, /dev/shm), full
    // or not. Raises SpreadsheetError::ofTheFile when none can be made.
    static std::unique_ptr<WorkingFolder> create(const Place& place);
    // A new folder in the first place that takes one, the document's folder last.
    static std::unique_ptr<WorkingFolder> create(const QString& documentFolder);
    // Clears the folders that killed programs of this user's left under `root`: those no running
    // program holds. Whatever cannot be cleared is left.
    static void clearAbandoned(const QString& root);

    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // The folder's path as the library is given it: the real path of the root the folder was made in.
    const QByteArray& path() const { return path_; }
    // Whether it lies on a file system in memory rather than beside the document.
    bool inMemory() const { return inMemory_; }
    // The root it was made in, as it was given.
    const QByteArray& root() const { return root_; }
    // The folder, held open (and locked) for as long as this object lives.
    int descriptor() const { return folderFd_; }
    // Whether a working file here keeps its name until it is closed: the folder is on a FUSE or network
    // disk, where a file deleted while open may be gone to its next read.
    bool keepsNamesUntilClosed() const { return keepsNames_; }

    // Deletes everything in the folder and the folder itself, then lets it go. Returns 0, or the errno
    // value of the first failure; the rest is tried all the same.
    int remove() noexcept;

private:
    WorkingFolder(QByteArray root, QByteArray path, QByteArray name, int rootFd, int folderFd, bool inMemory,
                  bool keepsNames)
        : root_(std::move(root)),
          path_(std::move(path)),
          name_(std::move(name)),
          rootFd_(rootFd),
          folderFd_(folderFd),
          inMemory_(inMemory),
          keepsNames_(keepsNames) {}
    void release() noexcept;

    QByteArray root_;
    QByteArray path_;
    QByteArray name_;    // its name in the root
    int rootFd_ = -1;    // the root, held so that the folder is removed from where it was made
    int folderFd_ = -1;  // the folder itself, locked while it is in use; -1 once it is let go
    bool inMemory_ = false;
    bool keepsNames_ = false;
};
