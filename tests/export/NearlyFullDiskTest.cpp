// Every export onto a file system with almost no room left. CTest runs this on a small file system of
// its own (tests/support/on-small-disk.sh); anywhere else it is skipped.
#include "tests/export/ExportOperations.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"
#include "tests/support/OpenDescriptors.h"

#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <map>
#include <optional>

#include <sys/inotify.h>
#include <sys/mount.h>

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

// ---- the working files in memory ----

namespace {

// A file system in memory of the test's own, mounted over a folder (the test runs in a mount namespace
// of its own, where it may mount) and gone again at the end.
class MemoryDisk {
public:
    MemoryDisk(const QString& at, const QByteArray& options) : at_(QFile::encodeName(at)) {
        mounted_ = ::mount("tmpfs", at_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~MemoryDisk() {
        if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
    }
    MemoryDisk(const MemoryDisk&) = delete;
    MemoryDisk& operator=(const MemoryDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray at_;
    bool mounted_ = false;
};

// The working files of the library ("tmp." and ten letters) in a folder, and the program's folders.
QStringList workingEntriesIn(const QString& folder) {
    static const QRegularExpression workingFile(QStringLiteral("^tmp\\.[A-Za-z0-9]{10}$"));
    QStringList found;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName().startsWith(QLatin1String(".tq-")) ||
            (!entry.isDir() && workingFile.match(entry.fileName()).hasMatch()))
            found << entry.absoluteFilePath();
    }
    return found;
}

// The files made in some folders while it lives, as the kernel reports them: the library deletes each
// working file the moment it has made it, so none of them shows in a folder afterwards.
class CreationWatch {
public:
    explicit CreationWatch(const QStringList& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& folder : folders) {
            const int watch = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE);
            if (watch >= 0) folders_[watch] = folder;
        }
    }
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;
    bool watching(int count) const { return fd_ >= 0 && static_cast<int>(folders_.size()) == count; }

    // The files of the library's kind made so far.
    QStringList workingFilesMade() {
        static const QRegularExpression workingFile(QStringLiteral("^tmp\\.[A-Za-z0-9]{10}$"));
        alignas(inotify_event) char buffer[16384];
        ssize_t size = 0;
        while ((size = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                if ((event->mask & IN_ISDIR) == 0 && workingFile.match(name).hasMatch())
                    made_ << folders_[event->wd] + "/" + name;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return made_;
    }

private:
    int fd_;
    std::map<int, QString> folders_;
    QStringList made_;
};

}  // namespace

// The user's runtime folder and /dev/shm, each a small file system in memory of the test's own, the
// folders the library falls back on ($TMPDIR, the current folder) empty ones, and what the library
// could leave in /tmp noted first.
class MemoryFolderTest : public NearlyFullDiskTest {
protected:
    void SetUp() override {
        NearlyFullDiskTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(runtime.isValid() && fallback.isValid());
        runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        tmpdirBefore = qgetenv("TMPDIR");
        currentBefore = QDir::currentPath();
        ASSERT_TRUE(QDir(fallback.path()).mkpath("tmp") && QDir(fallback.path()).mkpath("current"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("TMPDIR", QFile::encodeName(fallback.filePath("tmp")));
        QDir::setCurrent(fallback.filePath("current"));
        inTmp = workingEntriesIn(QStringLiteral("/tmp"));
    }
    void TearDown() override {
        if (!runtimeBefore.isNull()) {
            QDir::setCurrent(currentBefore);
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
            qputenv("TMPDIR", tmpdirBefore);
        }
        NearlyFullDiskTest::TearDown();
    }

    // The runtime folder and /dev/shm as file systems of these settings ("size=8m", "nr_inodes=2").
    void mountMemory(const QByteArray& runtimeOptions, const QByteArray& sharedOptions) {
        runtimeDisk.emplace(runtime.path(), runtimeOptions + ",mode=0700");
        sharedDisk.emplace(QStringLiteral("/dev/shm"), sharedOptions + ",mode=1777");
        ASSERT_TRUE(runtimeDisk->mounted() && sharedDisk->mounted()) << std::strerror(errno);
    }
    void unmountMemory() {
        runtimeDisk.reset();
        sharedDisk.reset();
    }

    // Nothing of the library's or the program's anywhere it could have put its files.
    void expectNothingLeft() {
        for (const QString& folder : {runtime.path(), QStringLiteral("/dev/shm"), docs.path(),
                                      fallback.filePath("tmp"), fallback.filePath("current")})
            EXPECT_EQ(workingEntriesIn(folder).join(", ").toStdString(), "") << folder.toStdString();
        EXPECT_EQ(workingEntriesIn(QStringLiteral("/tmp")), inTmp);
    }

    QTemporaryDir runtime;
    QTemporaryDir fallback;
    std::optional<MemoryDisk> runtimeDisk;
    std::optional<MemoryDisk> sharedDisk;
    QByteArray runtimeBefore;
    QByteArray tmpdirBefore;
    QString currentBefore;
    QStringList inTmp;
};

// A runtime folder of any size, full or out of inodes, and a /dev/shm as small or as roomy, never cost
// the export of a workbook that the document's disk can take: the working files go to the first place
// that holds them to the end, beside the document last, and nowhere else. The runtime folders are
// larger than any fixed threshold and too small for the workbook's working files (about half a
// megabyte a thousand rows, held twice while the sheet is packed).
TEST_F(MemoryFolderTest, NoMemoryFolderCostsAWorkbookTheDocumentsDiskCanTake) {
    constexpr int kMaterials = 12000;
    addMaterials(kMaterials, QStringLiteral("Board "));
    const struct {
        const char* runtime;
        const char* shared;
    } cases[] = {
        {"size=6m", "size=64k"},                             // both too small: beside the document
        {"size=6m", "size=256m"},                            // the runtime folder too small: /dev/shm
        {"size=256m,nr_inodes=2", "size=64k"},               // a folder, but no file in it
        {"size=256m,nr_inodes=1", "size=256m,nr_inodes=2"},  // no folder at all
        {"size=256m", "size=64k"},                           // room enough in the runtime folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.runtime) + " / " + c.shared);
        mountMemory(c.runtime, c.shared);
        rec->messages.clear();
        CreationWatch elsewhere(
            {fallback.filePath("tmp"), fallback.filePath("current"), QStringLiteral("/tmp")});
        ASSERT_TRUE(elsewhere.watching(3));
        const std::map<int, std::string> descriptors = openDescriptors();

        exporter.ExportInventoryStatusXLSX(doc("Large.xlsx"));

        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(elsewhere.workingFilesMade().join(", ").toStdString(), "");
        EXPECT_EQ(openDescriptors(), descriptors);
        expectNothingLeft();
        unmountMemory();
        EXPECT_TRUE(readsAsWhole(doc("Large.xlsx")));
    }
    EXPECT_EQ(openpyxl::read(doc("Large.xlsx")).maxRow, 7 + kMaterials + 1);  // under the heading in row 7
}

// A runtime folder and a /dev/shm with only a few kilobytes left run out somewhere in the first
// writing of a workbook with a logo, or in its second, or not at all; every spreadsheet is written
// all the same.
TEST_F(MemoryFolderTest, AMemoryFolderThatFillsUpOnTheWayNeverCostsAWorkbook) {
    for (const Operation& op : xlsxOperations()) {
        const QString destination = doc(QStringLiteral("%1.xlsx").arg(op.name));
        for (const qint64 left : {0, 8192, 16384, 24576, 32768, 49152, 65536, 98304}) {
            SCOPED_TRACE(op.name + std::string(" with ") + std::to_string(left) + " bytes left");
            mountMemory("size=1m", "size=1m");
            fillUpTo(runtime.path(), left);
            fillUpTo(QStringLiteral("/dev/shm"), left);
            rec->messages.clear();
            CreationWatch elsewhere(
                {fallback.filePath("tmp"), fallback.filePath("current"), QStringLiteral("/tmp")});

            EXPECT_TRUE(op.run(exporter, destination));

            EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
            EXPECT_EQ(elsewhere.workingFilesMade().join(", ").toStdString(), "");
            QFile::remove(runtime.filePath("filler"));
            QFile::remove(QStringLiteral("/dev/shm/filler"));
            expectNothingLeft();
            unmountMemory();
            EXPECT_TRUE(readsAsWhole(destination));
        }
    }
}
