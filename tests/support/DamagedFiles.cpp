/*
 * Damages SQLite files for tests in two ways: by changing bytes in a copy of the whole file held
 * in memory and writing it back, or by running SQL on a connection of its own. The byte edits find
 * their place from the file itself: the schema gives a tree's root page, the header the page size,
 * and each page the offsets of its cells. They see the main file alone, so changes still in a -wal
 * must be moved into it first. A tree without the expected shape raises an exception before
 * anything is written.
 */
#include "tests/support/DamagedFiles.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <stdexcept>
#include <string>

namespace damage {

namespace {

constexpr int kInteriorTablePage = 0x05;
constexpr int kLeafTablePage = 0x0d;
constexpr int kInteriorIndexPage = 0x02;
constexpr int kLeafIndexPage = 0x0a;

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The cast to unsigned keeps bytes from 0x80 up from turning negative and spoiling the bits
// already gathered. The bytes 0x10 0x00 give 4096.
int bigEndian(const QByteArray& bytes, qsizetype at, int size) {
    int value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Where page `page` (counted from 1) starts, and where its header does: after the file header on page 1.
qsizetype pageStart(const QByteArray& bytes, int page) {
    return static_cast<qsizetype>(page - 1) * bigEndian(bytes, 16, 2);
}
// Cell offsets count from the page's start, not from this header. The two differ on page 1 only,
// so callers need both functions.
qsizetype headerStart(const QByteArray& bytes, int page) {
    return pageStart(bytes, page) + (page == 1 ? 100 : 0);
}

// The page that cell `cell` of interior page `page` points to.
int childOf(const QByteArray& bytes, int page, int cell) {
    // An interior page's header takes 12 bytes, then come cell pointers of two bytes each: that of
    // cell 6 is at header + 24. Table and index cells alike begin with the child's page number in
    // four bytes.
    const qsizetype header = headerStart(bytes, page);
    const int cellOffset = bigEndian(bytes, header + 12 + 2 * cell, 2);
    return bigEndian(bytes, pageStart(bytes, page) + cellOffset, 4);
}

}  // namespace

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> fileWithCompanions(const QString& path) {
    return {bytesOf(path), bytesOf(path + "-wal"), bytesOf(path + "-shm"), bytesOf(path + "-journal")};
}

QStringList namesBeside(const QString& path) {
    QStringList names =
        QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void toWalMode(const QString& path) {
    // The mode is kept in the file. The temporary connection closes at the end of this statement
    // and, as the last one, removes the -wal and -shm.
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA journal_mode = WAL");
}

int rootPage(const QString& path, const char* table) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    // The schema lists indexes as well as tables, which lets indexKey use this lookup too.
    SQLite::Statement query(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
    query.bind(1, table);
    if (!query.executeStep()) throw std::runtime_error(std::string("no table ") + table);
    return query.getColumn(0).getInt();
}

void childPointer(const QString& path, const char* table) {
    QByteArray bytes = bytesOf(path);
    const int root = rootPage(path, table);
    const qsizetype header = headerStart(bytes, root);
    if (bytes[header] != kInteriorTablePage) throw std::runtime_error("the table's root is no interior page");
    // The pages of neighbouring children differ in their last byte.
    const int cellOffset = bigEndian(bytes, header + 12 + 2 * 5, 2);
    // Only the last of the pointer's four bytes changes: if cells 5 and 6 name pages 12 and 13,
    // both then name 13 and page 12 is lost. The root needs at least seven cells, and the two page
    // numbers must agree in their upper three bytes.
    bytes[pageStart(bytes, root) + cellOffset + 3] = static_cast<char>(childOf(bytes, root, 6) & 0xff);
    writeBytes(path, bytes);
}

void forgedRootPage(const QString& path, const char* table, const char* takenFrom) {
    const int root = rootPage(path, takenFrom);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // Without this setting SQLite refuses to update its schema table. A connection that has
    // already read the schema keeps the old root; one opened afterwards sees the new one.
    db.exec("PRAGMA writable_schema = ON");
    SQLite::Statement forge(db, "UPDATE sqlite_master SET rootpage = ? WHERE name = ?");
    forge.bind(1, root);
    forge.bind(2, table);
    forge.exec();
}

void leafPage(const QString& path, const char* table) {
    QByteArray bytes = bytesOf(path);
    int page = rootPage(path, table);
    while (bytes[headerStart(bytes, page)] == kInteriorTablePage) page = childOf(bytes, page, 0);
    const qsizetype header = headerStart(bytes, page);
    if (bytes[header] != kLeafTablePage) throw std::runtime_error("no leaf page under the table's root");
    // A leaf's cell pointers start after its 8-byte header. With 0xff as high byte the offset is
    // at least 65280: 0x0f80, for one, becomes 0xff80, or 65408.
    bytes[header + 8] = static_cast<char>(0xff);
    writeBytes(path, bytes);
}

void indexKey(const QString& path, const char* index) {
    QByteArray bytes = bytesOf(path);
    int page = rootPage(path, index);
    while (bytes[headerStart(bytes, page)] == kInteriorIndexPage) page = childOf(bytes, page, 0);
    const qsizetype header = headerStart(bytes, page);
    if (bytes[header] != kLeafIndexPage) throw std::runtime_error("no leaf page under the index's root");
    // The cell: its payload's size, then the record, whose header gives its own size and then the
    // serial type of each column. The sizes of a small index's keys take one byte each.
    const qsizetype record = pageStart(bytes, page) + bigEndian(bytes, header + 8, 2) + 1;
    const qsizetype firstType = record + 1;
    const int type = static_cast<unsigned char>(bytes[firstType]);
    // Types 8 and 9 stand for the values 0 and 1 and have no bytes in the body, so the type itself
    // is swapped: 8 ^ 1 is 9. Type 1 keeps its value in one byte, the first after the record's
    // header, where 4 becomes 5. Either way the record keeps its length.
    if (type == 8 || type == 9) {
        bytes[firstType] = static_cast<char>(type ^ 1);  // the constants 0 and 1
    } else if (type == 1) {
        const qsizetype body = record + static_cast<unsigned char>(bytes[record]);
        bytes[body] = static_cast<char>(bytes[body] ^ 1);
    } else {
        throw std::runtime_error("the index's first key is no small integer");
    }
    writeBytes(path, bytes);
}

void truncateTo(const QString& path, qint64 size) {
    if (!QFile::resize(path, size)) throw std::runtime_error("cannot truncate " + path.toStdString());
}

void headerPageSize512(const QString& path) {
    QByteArray bytes = bytesOf(path);
    bytes[16] = 0x02;
    bytes[17] = 0x00;
    writeBytes(path, bytes);
}

void pageOneType(const QString& path) {
    QByteArray bytes = bytesOf(path);
    // Page 1's own header follows the 100-byte file header. The value is that of an index leaf,
    // which the root of the schema's table tree cannot be.
    bytes[100] = 0x0a;
    writeBytes(path, bytes);
}

void foreignWal(const QString& path, const QString& other, bool walMode) {
    if (walMode) toWalMode(path);
    // The writer must stay open until the copy is made, as closing it would move the changes into
    // `other` and delete the -wal. Automatic checkpoints are off for the same reason.
    SQLite::Database writer(other.toStdString(), SQLite::OPEN_READWRITE);
    writer.exec("PRAGMA journal_mode = WAL");
    writer.exec("PRAGMA wal_autocheckpoint = 0");
    writer.exec("UPDATE materials SET current_stock = current_stock + 1");
    QFile::remove(path + "-wal");
    if (!QFile::copy(other + "-wal", path + "-wal")) throw std::runtime_error("cannot copy the -wal");
}

void walOfANewFile(const QString& path, int pageSize) {
    const QString other = path + ".new";
    SQLite::Database writer(other.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The page size has to be set before WAL mode, after which it can no longer change. The ".new"
    // file stays on disk, and a second call for the same path would fail at CREATE TABLE.
    writer.exec("PRAGMA page_size = " + std::to_string(pageSize));
    writer.exec("PRAGMA journal_mode = WAL");
    writer.exec("PRAGMA wal_autocheckpoint = 0");
    writer.exec("CREATE TABLE notes (text TEXT)");
    writer.exec("INSERT INTO notes VALUES ('not a workshop')");
    // Copied while the writer has it open: closing it would move the -wal into its file.
    QFile::remove(path + "-wal");
    if (!QFile::copy(other + "-wal", path + "-wal")) throw std::runtime_error("cannot copy the -wal");
}

}  // namespace damage
