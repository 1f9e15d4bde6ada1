// Every export onto a FAT volume reached through FUSE (fusefat): a driver that implements no change of
// mode or owner, keeps no extended attributes, makes no unnamed files, and answers a read of a file
// deleted while open with "No such file or directory". CTest runs this on a volume of its own
// (tests/support/on-fat-disk.sh); anywhere else it is skipped.
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Whether an independent reader takes the document as whole and finds the text in it: poppler for a
// PDF, Python's zip module for a workbook or a Word document, every member checked.
bool holdsText(const QString& path, const QByteArray& text) {
    QProcess reader;
    if (path.endsWith(".pdf")) {
        reader.start("pdftotext", {path, "-"});
    } else {
        reader.start("/usr/bin/python3",
                     {"-c",
                      "import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "if z.testzip() is not None: sys.exit(1)\n"
                      "sys.stdout.buffer.write(b''.join(z.read(n) for n in z.namelist()))",
                      path});
    }
    reader.waitForFinished(60000);
    return reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0 &&
           reader.readAllStandardOutput().contains(text);
}

// fusefat misplaces a read that goes back to an earlier place in the same cluster, whoever makes it: on
// a volume of 32 KiB clusters Python's zip module cannot read a workbook that cp put there. Read front
// to back, the disk gives every byte as it holds it, so the readers take a copy read that way.
QString readFrontToBack(const QString& path, const QTemporaryDir& copies) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return path;  // the reader names the trouble
    const QString copy = copies.filePath(QFileInfo(path).fileName());
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.readAll()) != file.size())
        return path;
    return copy;
}

// While it lives, no memory root takes a workbook's working folder: /dev/shm is a read-only file system
// of the test's own (the test runs in a mount namespace of its own, where it may mount) and no runtime
// folder is set. The working files then go beside the document.
class WithoutMemoryRoots {
public:
    WithoutMemoryRoots()
        : hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          runtime_(qgetenv("XDG_RUNTIME_DIR")),
          mounted_(::mount("tmpfs", "/dev/shm", "tmpfs", MS_RDONLY, "size=4k") == 0) {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~WithoutMemoryRoots() {
        if (mounted_) ::umount2("/dev/shm", MNT_DETACH);
        if (hadRuntime_) qputenv("XDG_RUNTIME_DIR", runtime_);
    }
    WithoutMemoryRoots(const WithoutMemoryRoots&) = delete;
    WithoutMemoryRoots& operator=(const WithoutMemoryRoots&) = delete;
    bool mounted() const { return mounted_; }

private:
    bool hadRuntime_;
    QByteArray runtime_;
    bool mounted_;
};

// Writes `path` full, `chunk` bytes at a time, until the disk refuses; returns the errno value of that
// refusal, or 0 where a write failed in another way.
int fillUp(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const QByteArray chunk(64 * 1024, 'f');
    int refusal = 0;
    for (;;) {
        const ssize_t written = ::write(fd, chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) refusal = errno;
        if (written <= 0) break;
    }
    ::close(fd);
    return refusal;
}

}  // namespace

class FatDiskTest : public ExportTest {
protected:
    void SetUp() override {
        disk = qEnvironmentVariable("TQ_FAT_DISK");
        if (disk.isEmpty()) GTEST_SKIP() << "runs on the FAT volume that CTest mounts for it";
        setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100");
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }
    QString disk;
    QTemporaryDir copies;
};

// The disk keeps no permissions, so none can be given and none are lost: every document is written,
// made new or in place of an old one, and nothing else stays on the disk. Workbooks among them: their
// zip code goes back to fill in each member's header, and fusefat refuses the next write past a change
// inside a file's last cluster ("Operation not permitted") unless those changes wait for the end.
TEST_F(FatDiskTest, EveryDocumentIsWrittenNewAndReplacing) {
    for (const Operation& op : writingOperations()) {
        const QString name = QStringLiteral("%1.%2").arg(op.name, extensionOf(op));
        const QString destination = disk + "/" + name;
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (replacing ? ", replacing" : ", new"));
            // Made anew: fusefat loses its way in a file cut short from several clusters to one, and
            // hangs at the next rename over it.
            if (replacing) {
                ASSERT_TRUE(QFile::remove(destination));
                writeOldFile(destination);
            }
            rec->messages.clear();

            EXPECT_TRUE(op.run(exporter, destination));

            EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
            EXPECT_TRUE(holdsText(readFrontToBack(destination, copies), "Quorrel Joinery"));
            EXPECT_EQ(folderEntries(disk), QStringList{name});
        }
        QFile::remove(destination);
    }
}

// Where no memory folder takes a workbook's working files, they go beside the document: on this disk,
// where a file deleted while open cannot be read back, they keep their names until closed. Every
// workbook, with a picture and rows enough for several blocks of its working files, is written and
// reads back as the same workbook written elsewhere, and nothing of its working files stays.
TEST_F(FatDiskTest, EveryWorkbookIsWrittenWithItsWorkingFilesBesideIt) {
    setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100", pictureBytes(40, 20));
    addMaterials(400);
    for (const Operation& op : xlsxOperations()) {
        ASSERT_TRUE(op.run(exporter, doc(QStringLiteral("%1.xlsx").arg(op.name))));
        ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    }
    const WithoutMemoryRoots noMemory;
    ASSERT_TRUE(noMemory.mounted()) << std::strerror(errno);
    ASSERT_EQ(WorkingFolder::memoryRoots().join(", ").toStdString(), "");

    for (const Operation& op : xlsxOperations()) {
        const QString name = QStringLiteral("%1.xlsx").arg(op.name);
        const QString destination = disk + "/" + name;
        SCOPED_TRACE(name.toStdString());
        rec->messages.clear();

        EXPECT_TRUE(op.run(exporter, destination));

        EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
        const QString copy = readFrontToBack(destination, copies);
        EXPECT_TRUE(holdsText(copy, "Quorrel Joinery"));
        const openpyxl::Sheet expected = openpyxl::read(doc(name));
        const openpyxl::Sheet written = openpyxl::read(copy);
        EXPECT_GT(expected.maxRow, 1);
        EXPECT_EQ(written.table(1), expected.table(1));
        ASSERT_EQ(written.pictures.size(), 1);
        EXPECT_EQ(written.pictures[0].sha256, expected.pictures[0].sha256);
        EXPECT_EQ(folderEntries(disk), QStringList{name});
        QFile::remove(destination);
    }
}

// A working file that fails is named, by its path, with the system's cause; the document, which is
// not to blame, stays as it was. With the disk all but full, the inventory's rows outgrow the room left
// while they go out to their working file, before anything of the document is written.
TEST_F(FatDiskTest, AFailingWorkingFileIsNamedWithItsCause) {
    addMaterials(5000);
    const WithoutMemoryRoots noMemory;
    ASSERT_TRUE(noMemory.mounted()) << std::strerror(errno);
    const Operation op = xlsxOperations().first();
    const QString destination = disk + "/inventory.xlsx";
    writeOldFile(destination);
    const FileState before = FileState::of(destination);
    // Room for the working folder and a few blocks, kept while the rest fills up; the cause the disk
    // gives a write it has no room for is the one the export is to report.
    writeOldFile(disk + "/room", QByteArray(64 * 1024, 'r'));
    const int refusal = fillUp(disk + "/filler");
    ASSERT_NE(refusal, 0);
    ASSERT_TRUE(QFile::remove(disk + "/room"));
    rec->messages.clear();

    op.run(exporter, destination);

    ASSERT_EQ(rec->messages.size(), 1) << rec->messages.join('\n').toStdString();
    const QRegularExpression named(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(op.prefix + destination + ": the working file " + disk) +
        "/\\.tq-shared-work-[A-Za-z0-9]{6}/tmp\\.[A-Za-z0-9]{10}: " +
        QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(refusal)))));
    EXPECT_TRUE(named.match(rec->messages[0]).hasMatch()) << rec->messages[0].toStdString();
    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(folderEntries(disk), (QStringList{"filler", "inventory.xlsx"}));
    QFile::remove(disk + "/filler");
    QFile::remove(destination);
}

// The same volume, with 2 KiB clusters, in a test of its own: what it leaves on the volume is damage.
class FatFolderTest : public FatDiskTest {};

// fusefat takes a folder's entries for one file to lie together on the disk: where they run from one of
// the folder's clusters into the next, a rename of the file writes the entries meant for the next
// cluster into the one that follows on the disk, another file's data, and the file's name leads nowhere.
// The export the driver loses that way fails, naming the document and what the disk showed; a driver
// that keeps the document instead has it whole under its name. A folder cluster of 2 KiB holds 64
// entries: ".", "..", three for each of twenty files whose names take two long-name entries, and then
// the staged document's (".tq-shared-....tmp"), two in the first cluster and one in the next; the
// document's own name takes three as well.
TEST_F(FatFolderTest, ADocumentTheDriverLosesAsItRenamesItFailsTheExport) {
    const QString folder = disk + "/photos";
    ASSERT_TRUE(QDir(disk).mkdir("photos"));
    for (int i = 1; i <= 20; ++i) writeOldFile(folder + QStringLiteral("/photo of table %1.jpg").arg(i));
    const Operation op = pdfOperations().first();
    const QString destination = folder + "/stock count 2024.pdf";
    rec->messages.clear();

    op.run(exporter, destination);

    if (rec->messages.isEmpty()) {
        EXPECT_TRUE(folderEntries(folder).contains(QFileInfo(destination).fileName()));
        EXPECT_TRUE(holdsText(readFrontToBack(destination, copies), "Quorrel Joinery"));
        return;
    }
    EXPECT_EQ(rec->messages.join('\n').toStdString(),
              (op.prefix + destination +
               ": the disk reported the file put in place, but then showed no file under its name.")
                  .toStdString());
    // Nor does the folder list it: the document is lost, and so is the old one it replaced, where
    // there was one.
    EXPECT_FALSE(folderEntries(folder).contains(QFileInfo(destination).fileName()));
}
