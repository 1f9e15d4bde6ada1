#pragma once

// Faults of the system, made on purpose in this test executable alone: it defines fdopen, open and
// openat itself, and the dynamic linker hands the libraries its functions in place of the C library's.
//
// - The spreadsheet library makes each working file with open and fdopen. While writes are watched,
//   fdopen gives it a stream of the test's own over the same descriptor, buffered as a file on disk
//   is, whose every write (a full buffer, or what a flush sends out) is counted, and one of them can
//   be made to fail as on a full disk: the bytes of that write are lost and the writes after it
//   succeed, so the file has a block missing from its middle.
// - Unnamed files (O_TMPFILE) can be refused as file systems without them refuse them (FAT, exFAT,
//   network disks). TQ_REFUSE_UNNAMED_FILES=1 in the environment refuses them for the whole run, and
//   the run then fails unless one was asked for and refused.

namespace faults {

// Counts the writes of working files made from now on, and makes write number `failing` (counted from
// 1) fail with ENOSPC; 0 fails none.
void watchLibraryWrites(int failing = 0);
void stopWatchingLibraryWrites();
// The writes counted since watching began.
int libraryWrites();

void refuseUnnamedFiles(bool refuse);
int unnamedFilesRefused();

}  // namespace faults
