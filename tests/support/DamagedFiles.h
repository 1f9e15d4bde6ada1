#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Workshop files damaged as disks, copies and other programs damage them, a few bytes at a time, each
// in a way the engine reads past or stops at. Each function that damages changes the file at `path` in
// place.
namespace damage {

// The file's bytes, or an empty array where there is no file.
QByteArray bytesOf(const QString& path);
// The file, its -wal, -shm and -journal, as they stand: to compare a file before and after.
QList<QByteArray> fileWithCompanions(const QString& path);
// The names in the folder that holds `path`, sorted: a companion file made empty shows here only.
QStringList namesBeside(const QString& path);
// The file turned to WAL mode, and closed clean: no -wal or -shm beside it.
void toWalMode(const QString& path);

// The page that is the root of `table`'s tree.
int rootPage(const QString& path, const char* table);
// One byte changed in the root of `table` (an interior page): a child pointer then names the child
// page of its neighbour, which the table's tree holds twice, while it loses the one it named.
void childPointer(const QString& path, const char* table);
// `table`'s tree made to start at the root of `takenFrom`, through the schema, as a forged root page.
void forgedRootPage(const QString& path, const char* table, const char* takenFrom);
// The first cell pointer of a leaf page of `table` pointed out of the page.
void leafPage(const QString& path, const char* table);
// The first key of `index`'s first leaf page changed in its first column (1 read as 0, or the like): a
// row the index no longer finds, while every page stays well formed.
void indexKey(const QString& path, const char* index);
// The file cut after `size` bytes.
void truncateTo(const QString& path, qint64 size);
// The header says pages of 512 bytes.
void headerPageSize512(const QString& path);
// The type byte of page 1, the schema's root, is no page type.
void pageOneType(const QString& path);
// Beside a workshop in WAL mode, the -wal of `other`, another workshop, with changes not yet moved into
// it: as when a backup is restored next to an old -wal. Leaves `path` in WAL mode, or with `walMode`
// false, in its rollback journal mode.
void foreignWal(const QString& path, const QString& other, bool walMode = true);
// Beside the workshop, the -wal of a new file of pages of `pageSize` bytes that holds the whole of that
// file: the engine would read it in the workshop's place, sound to every check.
void walOfANewFile(const QString& path, int pageSize);

}  // namespace damage
