// Every export onto disks that show every file as another user's, whoever made it: exFAT mounted for
// someone else, as a USB stick is mounted for whoever plugged it in (a network disk that maps root to
// nobody shows the same). The exporter may make files there, but may not open what it made again by its
// name: the disk shows it as the other user's, and on two of the three disks as not writable by anyone
// else. CTest runs this with such disks mounted (tests/support/on-foreign-disk.sh); anywhere else it is
// skipped. The exports run as nobody, since root opens any file.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"
#include "tests/support/OpenDescriptors.h"

#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <map>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exporter: nobody, for a scope (the effective ids only, so that root comes back).
class AsNobody {
public:
    AsNobody() { switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0; }
    ~AsNobody() {
        if (!switched_) return;
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    bool switched() const { return switched_; }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

uid_t ownerOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : 0;
}

}  // namespace

class ForeignOwnerDiskTest : public ExportTest {
protected:
    void SetUp() override {
        // "open:<path> readable:<path> closed:<path>": files shown as 0777, 0755 and 0700.
        const QString disks = qEnvironmentVariable("TQ_FOREIGN_DISKS");
        if (disks.isEmpty()) GTEST_SKIP() << "runs on the disks that CTest mounts for another user";
        for (const QString& disk : disks.split(' ', Qt::SkipEmptyParts))
            this->disks[disk.section(':', 0, 0)] = disk.section(':', 1);
        ASSERT_EQ(this->disks.size(), 3u);
        owner = qEnvironmentVariable("TQ_FOREIGN_DISK_OWNER").toUInt();
        ASSERT_NE(owner, 0u);
        setBusinessProfile("Quorrel Joinery", "12 Elm St", "555-0100", pictureBytes(40, 20));
        QuorrelDB::AddProject("Stool", "Three legs", 2, 30, 25);
        QuorrelDB::AddMaterial("Oak", "O-1", "board", 9, 1, 2);
    }

    // Runs every operation as nobody into `folder`, each document under `prefix` and its name; each
    // must be written, without a word, and read as whole.
    void exportEverything(const QList<Operation>& operations, const QString& folder, const QString& prefix) {
        for (const Operation& op : operations) {
            const QString destination = folder + "/" + prefix + op.name + "." + extensionOf(op);
            SCOPED_TRACE(destination.toStdString());
            rec->messages.clear();
            const std::map<int, std::string> descriptors = openDescriptors();
            {
                const AsNobody nobody;
                ASSERT_TRUE(nobody.switched());
                EXPECT_TRUE(op.run(exporter, destination));
            }
            EXPECT_EQ(rec->messages.join('\n').toStdString(), "");
            EXPECT_EQ(openDescriptors(), descriptors);
            EXPECT_TRUE(readsAsWhole(destination));
            // The disk shows the document as its owner's, as it shows every file.
            EXPECT_EQ(ownerOf(destination), owner);
            if (extensionOf(op) == "xlsx") {
                EXPECT_GE(openpyxl::read(destination).maxRow, 7);
            }
        }
    }

    // What is in a disk's folder beyond the documents: a staged document or working folder left.
    static QStringList leftIn(const QString& folder) {
        QStringList left;
        for (const QString& name : folderEntries(folder)) {
            if (name.startsWith(QLatin1String(".tq-"))) left << name;
        }
        return left;
    }

    std::map<QString, QString> disks;
    uid_t owner = 0;
};

// The twelve documents, each new on each of the three disks: written, whole, and nothing left beside
// them. Before, every workbook failed ("Operation not permitted") where the disk shows a file as not
// writable by the exporter, since the spreadsheet library opened the staged document again by its name.
TEST_F(ForeignOwnerDiskTest, EveryDocumentIsWrittenWhereTheDiskShowsItAsAnothersFile) {
    for (const auto& [shape, folder] : disks) {
        SCOPED_TRACE(shape.toStdString());
        exportEverything(writingOperations(), folder, QStringLiteral("new "));
        EXPECT_EQ(leftIn(folder).join(", ").toStdString(), "");
    }
}

// An old document that the disk shows as writable by everyone is replaced by each of the twelve.
TEST_F(ForeignOwnerDiskTest, EveryDocumentReplacesOneTheExporterMayWrite) {
    const QString folder = disks.at(QStringLiteral("open"));
    for (const Operation& op : writingOperations())
        writeOldFile(folder + "/old " + op.name + "." + extensionOf(op));
    exportEverything(writingOperations(), folder, QStringLiteral("old "));
    EXPECT_EQ(leftIn(folder).join(", ").toStdString(), "");
}

// Without a folder in memory the workbooks' working files go beside the document, into a folder the
// disk shows as another's, whose mode the exporter cannot change: the workbooks are written all the
// same, and their working folders go with them.
TEST_F(ForeignOwnerDiskTest, WorkbooksAreWrittenWithTheirWorkingFilesBesideTheDocument) {
    // /dev/shm closed to nobody for this test alone (it runs in a mount namespace of its own), and no
    // runtime folder.
    ASSERT_EQ(::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    for (const auto& [shape, folder] : disks) {
        SCOPED_TRACE(shape.toStdString());
        exportEverything(xlsxOperations(), folder, QStringLiteral("beside "));
        EXPECT_EQ(leftIn(folder).join(", ").toStdString(), "");
    }
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(::umount2("/dev/shm", MNT_DETACH), 0);
}
