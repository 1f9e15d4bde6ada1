#pragma once

// Faults of the system, made on purpose in this test executable alone: it defines fdopen, open,
// openat, the stream writes the spreadsheet library makes (__fprintf_chk, fprintf, fputs, fputc,
// fwrite), unlink and remove itself, and the dynamic linker hands the libraries its functions in place
// of the C library's.
//
// - The spreadsheet library makes each working file with open and fdopen, under a name "tmp." and ten
//   letters, deletes it by that name at once, writes a part of the workbook to it and reads it back
//   into the package. While its files are watched, fdopen gives it a stream of the test's own over the
//   same descriptor, buffered as a file on disk is, and every event of the kinds below on such a
//   stream is counted. One of them, chosen by its number, can be made to fail as the system fails it,
//   while the events before and after it succeed. Streams of anything else (the staged document, the
//   package the library writes, the test's own output) are never touched.
// - Folders can be refused as places for the program's working folders (refuseFolders).
// - Memory can run out at a chosen allocation of the program's (failAllocation): the executable
//   defines operator new and delete itself.
// - Unnamed files (O_TMPFILE) can be refused as file systems without them refuse them (FAT, exFAT,
//   network disks). TQ_REFUSE_UNNAMED_FILES=1 in the environment refuses them for the whole run, and
//   the run then fails unless one was asked for and refused.
// - The writes of the workbook's own file, which its stream makes with pwrite64, can be made to fail one
//   at a time (watchDocumentWrites): the executable defines pwrite64 itself.
// - Descriptors opened afresh can be refused, or those of working files given with a first seek that
//   fails (treatFreshWorkingFiles): the executable defines lseek itself.

#include <string>
#include <vector>

namespace faults {

// The path the descriptor holds open, as the system shows it; empty where it shows none.
std::string pathOf(int fd);

// What can go wrong with a working file of the library's, each counted on its own.
enum class Event {
    // A block the stream sends to the file (a full buffer, or what a flush sends out) fails with ENOSPC,
    // as on a full disk: its bytes are lost.
    BlockWrite,
    // One call of the library's __fprintf_chk, fprintf, fputs, fputc or fwrite is lost: its bytes are
    // dropped, it reports failure with ENOSPC and sets the stream's error flag.
    FormattedWrite,
    // fdopen of a new working file gives no stream (ENOMEM), as under memory pressure. The library
    // keeps the descriptor it opened, deletes the file and tries its next folder.
    StreamOpen,
    // A read of the file the stream asks for fails with EIO.
    Read,
    // A seek the stream asks for (fseek, rewind, and ftell where the buffer cannot answer) fails with
    // EIO.
    Seek,
    // unlink or remove of a working file fails with EBUSY, as on network shares that refuse to delete an
    // open file; the file stays under its name.
    Delete,
};

// "lost block write", "lost formatted write", ...: how a test names an event.
const char* nameOf(Event event);

// Counts every event on the library's working files made from now on, and makes the one numbered
// `failing` (counted from 1) of kind `event` fail; 0 fails none. With `failing` kAll, every event of
// the kind fails.
constexpr int kAll = -1;
void watchLibraryFiles(Event event = Event::BlockWrite, int failing = 0);
void stopWatchingLibraryFiles();

// The events of a kind counted since watching began.
int libraryEvents(Event event);
// For each event of a kind counted since watching began, in order, the working file it concerned: its
// number among the files made since watching began, from 0; -1 for an event of no file that was made
// while watched.
std::vector<int> libraryEventFiles(Event event);
// What each working file made since watching began held, told from its first bytes as they were
// written ("<styleSheet>", "rows of a worksheet", "a PNG picture"), in the order the files were made.
std::vector<std::string> libraryFileContents();
// Where each working file made since watching began was made (its path when the library asked for its
// stream, made or not), in the same order.
std::vector<std::string> libraryFilePaths();

// The block writes only, as earlier tests count them.
inline void watchLibraryWrites(int failing = 0) {
    watchLibraryFiles(Event::BlockWrite, failing);
}
inline void stopWatchingLibraryWrites() {
    stopWatchingLibraryFiles();
}
inline int libraryWrites() {
    return libraryEvents(Event::BlockWrite);
}

// A write of a file through pwrite64: one that extends the file (at or past its end), or one that
// changes bytes it holds already.
enum class FileWrite { Append, Change };

// Counts every pwrite64 of a file in `folder` from now on, and makes the one numbered `failing` (counted
// from 1) of kind `kind` fail with `error`, writing nothing; 0 fails none. Writes of files elsewhere are
// left alone.
void watchDocumentWrites(const std::string& folder, FileWrite kind = FileWrite::Append, int failing = 0,
                         int error = 0);
void stopWatchingDocumentWrites();
// The writes counted since watching began, in the order they were made.
std::vector<FileWrite> documentWrites();

void refuseUnnamedFiles(bool refuse);
// Descriptors opened afresh through /proc/self/fd refused (EACCES), as a disk that shows a file as
// another's refuses them.
void refuseFreshDescriptors(bool refuse);

// What becomes of a descriptor opened afresh through /proc/self/fd for one of the library's working
// files alone: given as asked, refused (EACCES), or given with its first seek failing (EIO).
enum class FreshWorkingFile { Given, Refused, Unmovable };
void treatFreshWorkingFiles(FreshWorkingFile treatment);
// The paths of the working files whose descriptor opened afresh was refused or failed its seek since
// the treatment was last set, in that order.
std::vector<std::string> freshWorkingFileFaults();
int unnamedFilesRefused();

// Memory that runs out on this thread: the `n`-th allocation through operator new that the program's own
// code makes from now on (counted from 1) throws std::bad_alloc, and the rest succeed; 0 fails none.
// Allocations of the libraries' own code are left alone: Qt and the C++ library end the process where
// memory runs out in much of theirs. Returns how many were counted since the last call.
int failAllocation(int n);

// Folders that cannot be opened to make anything in (O_PATH opens of exactly these paths fail with
// EACCES), as folders this user may not use: the program's working folders then go to its next place.
// Empty: none.
void refuseFolders(const std::vector<std::string>& paths);

}  // namespace faults
