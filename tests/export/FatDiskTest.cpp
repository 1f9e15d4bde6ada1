// Every export onto a FAT volume reached through FUSE (fusefat): a driver that implements no change of
// mode or owner, keeps no extended attributes and makes no unnamed files. CTest runs this on a volume
// of its own (tests/support/on-fat-disk.sh); anywhere else it is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"

#include <QProcess>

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
            EXPECT_TRUE(holdsText(destination, "Quorrel Joinery"));
            EXPECT_EQ(folderEntries(disk), QStringList{name});
        }
        QFile::remove(destination);
    }
}
