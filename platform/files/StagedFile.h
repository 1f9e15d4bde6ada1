#pragma once

// Writing a file whole or not at all. The new content is built in an unnamed file in the destination's
// folder, synced to disk, and only then put in place of the destination in one rename. Until that
// moment the destination stays as it was, and an export that fails or is abandoned leaves nothing
// behind. One that is killed leaves nothing either where the file system makes unnamed files (the file
// vanishes with its last descriptor); elsewhere the new content has a hidden name (".tq-....tmp") from
// the start, and a killed process leaves that file in the folder. It is marked as in use while it is
// (InUseMark.h), and the next staged file in that folder deletes every such file of this user's that
// no running program holds. On a disk whose locks another mount or machine may not see (a network
// share, a FUSE mount), it is named ".tq-shared-....tmp" instead, which nothing clears: there a killed
// export's file stays, since it cannot be told from a running one's.
//
// Until the commit the new content is readable and writable by its owner alone, whatever the umask or
// the folder's default ACL would give it (where the file system keeps modes): it may be replacing a
// file that nobody else could read. The commit gives it its final permissions, which are never wider
// than the old file's.
//
// No library's report of success is taken on trust: every write, the final flush, the sync and the
// replacement are checked here, and the first failure is raised with the system's own cause and the
// file name the user knows.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/types.h>

class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<file>: <cause>", the form of every error here: the file by the name the user knows, then the
// cause, a given text or the system's words for an errno value (for ENOMEM the program's own words
// for memory running out, prompts::kNotEnoughMemory); for FileAccess::kSystemFileUnreadable, the file
// of /proc that could not be read and the system's words for why.
FileWriteError fileWriteError(const QString& shownName, const QString& cause);
FileWriteError fileWriteError(const QString& shownName, int errorNumber);
// The system's words for an errno value, as fileWriteError gives them.
QString systemCause(int errorNumber);

// Where writing to `path` lands: symbolic links followed to their end, also when the last one leads to
// a file that does not exist yet, and the folder given by its real path. Raises FileWriteError for a
// loop of links; a folder that does not exist is left for the write to report.
QString finalTargetOf(const QString& path);

class StagedFile {
public:
    // How the new content is kept until commit(): unnamed where the file system can, else under a
    // hidden name; tests ask for the hidden name to try what other file systems get.
    enum class Naming { UnnamedWherePossible, Hidden };

    // target: the file to create or replace, as finalTargetOf gives it. shownName: the name that
    // messages give, the one the user chose. Raises FileWriteError when nothing can be created in the
    // target's folder.
    StagedFile(const QString& target, const QString& shownName, Naming naming = Naming::UnnamedWherePossible);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The new content, written through a buffer. A failed write fails this and every later write,
    // and commit() reports it.
    QIODevice& device();
    // A name under which a library that opens files itself can write the new content, for as long as
    // this object lives. Use either it or device(), not both.
    QString libraryPath() const;
    // The new content, open for reading and writing, for as long as this object lives: what a library
    // that is handed libraryPath() is better given instead, where it can be, since a disk may refuse to
    // open the file again by its name (one that shows every file as another user's). Neither closed nor
    // moved past its end by its user.
    int libraryDescriptor() const { return fd_; }
    // The target's folder, where a library may keep its own working files: on the disk that is to hold
    // the finished file anyway.
    QString folder() const;

    // Makes the new content the target: flushes, syncs it to disk, and renames it over the target. An
    // overwritten file keeps its read, write and execute permissions, its access ACL, its group and,
    // where the system allows it (root), its owner; a new one gets what the system gives a new file
    // (0666 minus the umask, or what the folder's default ACL says). Where the file system keeps no
    // modes or ACLs, or the old owner or group cannot be given, or an ACL inherited from the folder
    // cannot be removed, or the disk reports the old group given but does not show it, the file gets
    // what it can without anyone gaining access; but root, who could only take the file from its owner,
    // writes nothing where it cannot give the old owner. Nobody writes where the disk reports the old
    // owner given but the file does not show it. Raises FileWriteError on any other failure, and the
    // target then stays as it was; and also where the disk reports the rename done but the name then
    // leads to no file or to another, or cannot be looked up, when the old file is gone already.
    void commit();

    // The error for a failure of the system while the new content was written (an errno value).
    FileWriteError errorFor(int errorNumber) const;

private:
    class Writer;

    void openUnnamed();
    void openHidden();
    void holdUntilReleased();
    void checkInPlace(const struct stat& written) const;
    void release() noexcept;

    QByteArray folder_;  // the target's folder
    QByteArray name_;    // the target's name in it
    QString shownName_;
    int folderFd_ = -1;      // the target's folder, for every step that names a file in it
    int fd_ = -1;            // the new content
    int lockFd_ = -1;        // a copy of it that keeps it marked as in use until it is released
    QByteArray hiddenName_;  // the new content's name in the folder, when it has one
    bool unnamed_ = false;   // made with O_TMPFILE: it has no name until commit() links it
    bool committed_ = false;
    std::unique_ptr<Writer> writer_;
};
