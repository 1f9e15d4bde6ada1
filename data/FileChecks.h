#pragma once

// The checks an open makes of a workshop file before anything is written into it, and what they must
// not leave behind: a file refused, or an open that failed, leaves the folder as it was.

#include <SQLiteCpp/Database.h>

#include <QString>

#include <string>

struct sqlite3;

namespace QuorrelDB::detail {

// Whether closing the connection moves what the file's -wal holds into the file. Until the file has been
// found sound it must not: a -wal beside it may belong to another file (a backup restored next to an old
// -wal), and moved in, it would damage the file for good, where removing the stray -wal would have
// recovered it. Changing the setting makes the engine prepare every statement of the connection anew at
// its next run, so it is changed back only as the connection closes.
int setCheckpointOnClose(sqlite3* handle, bool checkpoint) noexcept;
void holdCheckpointOnClose(SQLite::Database& conn);

// Which of the engine's companion files stood beside the file before the open touched it.
struct Companions {
    bool wal = false;
    bool shm = false;
};
Companions companionsOf(const QString& path);

// Refuses a file whose size is not a whole number of the pages its header gives: a copy cut short, or
// one with bytes added to its end. The engine reads a missing tail as zeros and would price them. An
// empty file is a new workshop, and a file too short to hold a header is left to the engine's words.
void refuseAFileOfPartPages(const QString& path);
// Refuses a file whose -wal has pages of another size than the file's: the -wal is another file's (a
// file in WAL mode cannot change its page size), and the engine would read that file in its place, sound
// to every check, and move it into the workshop as it closed.
void refuseAForeignWal(const QString& path);
// The same, for a file with a -journal beside it, once the engine has read the file through `conn`: a
// -journal a program stopped in a transaction left puts the file back as it was, a page it had begun to
// write at the end included, at that first read. A lock that keeps the read out is told as such.
void refuseAFileOfPartPagesOnceRecovered(SQLite::Database& conn, const QString& path);

// The engine's check of the file's pages, and its full check (indexes against their tables) of the
// tables the costing and the documents read: damage is refused by name. A check that could not read a
// page (memory, the disk, a lock) raises that cause instead, never the damage it was looking for.
void refuseADamagedFile(SQLite::Database& conn);

// Where nobody has the file open (no -shm beside a file in WAL mode or beside a -wal), checks it through
// a connection of its own that keeps the -wal's index in its own memory, so that a refused file gains no
// -shm, nor a -wal it did not have. Returns whether it checked the file; where another program opened
// the file meanwhile, it leaves the check to the open's own connection: the -shm is then that program's.
bool checkWhereNobodyHasItOpen(const std::string& path, int flags, const Companions& before);

// Removes the -wal (where empty) and -shm beside the file at `path` that were not there `before`, once
// this program's connections to it have closed, unless another program has opened the file since. An
// open that failed leaves the folder as it was; the engine itself removes them only where it could
// move the -wal into the file as it closed, which may be what failed.
void removeMadeCompanions(const std::string& path, const Companions& before) noexcept;

}  // namespace QuorrelDB::detail
