// Every export onto a file system with almost no room left. CTest runs this on a small file system of
// its own (tests/support/on-small-disk.sh); anywhere else it is skipped.
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"
#include "tests/support/OpenDescriptors.h"

#include <QProcess>

#include <sys/statvfs.h>

namespace {

qint64 freeBytes(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

// The room a file of `size` bytes takes on the folder's file system, which hands out whole blocks.
qint64 roomFor(const QString& folder, qint64 size) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0) return -1;
    const auto block = static_cast<qint64>(info.f_frsize);
    return (size + block - 1) / block * block;
}

// Takes up all the room in the folder's file system but `left` bytes.
void fillUpTo(const QString& folder, qint64 left) {
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray block(512, 'f');
    while (freeBytes(folder) > left) {
        const qint64 step = std::min<qint64>(block.size(), freeBytes(folder) - left);
        ASSERT_EQ(filler.write(block.constData(), step), step);
        ASSERT_TRUE(filler.flush());
    }
}

// Whether an independent reader takes the document as whole: poppler for a PDF without a word of
// complaint, Python's zip module for a workbook or a Word document, every member checked.
bool readsAsWhole(const QString& path) {
    QProcess reader;
    if (path.endsWith(".pdf")) {
        reader.start("pdfinfo", {path});
    } else {
        reader.start(
            "/usr/bin/python3",
            {"-c", "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
             path});
    }
    reader.waitForFinished(60000);
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0 &&
           reader.readAllStandardError().isEmpty();
}

}  // namespace

class NearlyFullDiskTest : public ExportTest {
protected:
    void SetUp() override {
        disk = qEnvironmentVariable("TQ_SMALL_DISK");
        if (disk.isEmpty()) GTEST_SKIP() << "runs on the small file system that CTest mounts for it";
        const QByteArray logo = speckledLogo();
        ASSERT_GT(logo.size(), 5 * 1024);
        ASSERT_LT(logo.size(), 6 * 1024);
        setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100", logo);
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
        // Each export once elsewhere first, so that what a process opens once and keeps (fonts, the
        // engine's own files) is open before the descriptors are compared.
        for (const Operation& op : writingOperations())
            op.run(exporter, doc(op.name + QStringLiteral(".") + extensionOf(op)));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    }
    QString disk;
};

// With 0 to 24 KiB left, each export either writes a document that reads as whole and says nothing,
// or shows one message with the system's cause, keeps the old file byte for byte, leaves nothing else
// behind, and does not report a receipt as written. Either way it holds nothing open afterwards, and the
// disk's free space is what the documents account for: a working file deleted but held open would keep
// its room taken on the very disk that ran full. The documents carry the logo, and the largest of them
// fits only in the most room given.
TEST_F(NearlyFullDiskTest, EveryExportWritesWholeOrReportsAndKeepsTheOldFile) {
    for (const Operation& op : writingOperations()) {
        const QString name = QStringLiteral("%1.%2").arg(op.name, extensionOf(op));
        int written = 0;
        int refused = 0;
        for (const qint64 left : {0, 2048, 4096, 6144, 8192, 10240, 12288, 16384, 20480, 24576}) {
            SCOPED_TRACE(name.toStdString() + " with " + std::to_string(left) + " bytes left");
            for (const QString& file : folderEntries(disk)) QFile::remove(disk + "/" + file);
            const QString destination = disk + "/" + name;
            writeOldFile(destination);
            fillUpTo(disk, left);
            const FileState before = FileState::of(destination);
            const qint64 freeBefore = freeBytes(disk);
            const std::map<int, std::string> descriptors = openDescriptors();
            rec->messages.clear();

            const bool reported = op.run(exporter, destination);

            EXPECT_EQ(openDescriptors(), descriptors);
            if (rec->messages.isEmpty()) {
                ++written;
                EXPECT_TRUE(reported);
                EXPECT_TRUE(readsAsWhole(destination));
                EXPECT_EQ(freeBytes(disk), freeBefore + roomFor(disk, before.bytes.size()) -
                                               roomFor(disk, QFileInfo(destination).size()));
            } else {
                ++refused;
                EXPECT_EQ(reported, std::string(op.name) != "receipt");
                ASSERT_EQ(rec->messages.size(), 1);
                EXPECT_EQ(rec->messages[0].toStdString(),
                          (op.prefix + destination + ": No space left on device").toStdString());
                EXPECT_EQ(FileState::of(destination), before);
                EXPECT_EQ(freeBytes(disk), freeBefore);
            }
            EXPECT_EQ(folderEntries(disk), (QStringList{"filler", name}));
        }
        // Both outcomes were met for every document, so the room left really was the limit.
        EXPECT_GT(written, 0) << name.toStdString() << " was never written";
        EXPECT_GT(refused, 0) << name.toStdString() << " was never refused";
    }
}

// The spreadsheet library's working files go to the user's runtime folder in memory, which is often
// small. When it runs out of room, the workbook is written once more with them beside the document,
// and nothing of either attempt is left behind.
TEST_F(NearlyFullDiskTest, AFullMemoryFolderSendsTheWorkingFilesBesideTheDocument) {
    for (const QString& file : folderEntries(disk)) QFile::remove(disk + "/" + file);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(qputenv("XDG_RUNTIME_DIR", QFile::encodeName(disk)));
    ASSERT_EQ(WorkingFolder::memoryRoots().value(0), disk);
    // About half a megabyte of working files a thousand rows, held twice while the sheet is packed:
    // more than the small disk's megabyte.
    addMaterials(4000, QStringLiteral("Board "));
    const std::map<int, std::string> descriptors = openDescriptors();

    exporter.ExportInventoryStatusXLSX(doc("Large.xlsx"));

    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(openpyxl::read(doc("Large.xlsx")).maxRow, 7 + 4001);  // under the heading in row 7
    EXPECT_EQ(folderEntries(disk), QStringList());
    EXPECT_FALSE(folderEntries(docs.path()).join(' ').contains(".tq-"));
    EXPECT_EQ(openDescriptors(), descriptors);
}
