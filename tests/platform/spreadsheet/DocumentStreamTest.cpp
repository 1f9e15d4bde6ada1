// The stream the zip code writes the workbook's file through, when the caller holds that file open. It
// writes the file front to back and holds back the zip code's returns to bytes already written until the
// file is complete, so each sequence of writes, seeks and reads is played on it and on a stream of the
// C library's over an ordinary file: every call must answer the same, every position agree, and the two
// files must end byte for byte the same. An append the disk refuses is answered as the C library asks,
// and kept with the system's cause.
#include "platform/spreadsheet/WorkingFileWatch.h"

#include "tests/support/FileSizeLimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One call on a stream.
struct Step {
    enum Kind { Write, Seek, Read } kind;
    QByteArray data;  // Write: the bytes
    long offset = 0;  // Seek: the offset from `whence`; Read: how many bytes
    int whence = SEEK_SET;
};

Step write(const QByteArray& data) {
    return {Step::Write, data};
}
Step seek(long offset, int whence = SEEK_SET) {
    return {Step::Seek, {}, offset, whence};
}
Step read(long size) {
    return {Step::Read, {}, size};
}

// Bytes that tell one write from another wherever they land.
QByteArray bytes(int size, char first) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(first + i % 23);
    return data;
}

// What each call answered and where the stream stood after it, one line a call.
std::vector<std::string> play(FILE* stream, const std::vector<Step>& steps) {
    std::vector<std::string> trace;
    for (const Step& step : steps) {
        std::string line;
        switch (step.kind) {
            case Step::Write:
                line = "wrote " +
                       std::to_string(std::fwrite(step.data.constData(), 1,
                                                  static_cast<std::size_t>(step.data.size()), stream));
                break;
            case Step::Seek:
                line = "seek " + std::to_string(std::fseek(stream, step.offset, step.whence));
                break;
            case Step::Read: {
                QByteArray got(static_cast<qsizetype>(step.offset), '\0');
                const std::size_t count = std::fread(got.data(), 1, got.size(), stream);
                line = "read " + got.left(static_cast<qsizetype>(count)).toHex().toStdString();
                break;
            }
        }
        trace.push_back(line + " at " + std::to_string(std::ftell(stream)));
    }
    return trace;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The bytes of a file as the disk holds them now, read through a descriptor of its own.
QByteArray onDisk(int fd) {
    QByteArray data(1 << 16, '\0');
    const ssize_t size = ::pread(fd, data.data(), static_cast<std::size_t>(data.size()), 0);
    return data.left(size < 0 ? 0 : size);
}

// A file held open, as the export holds its staged document, and the watch that hands its stream over;
// made in a new folder under `root`.
class HeldDocument {
public:
    explicit HeldDocument(const QString& root = QDir::tempPath())
        : folder_(root + QStringLiteral("/held-XXXXXX")),
          path_(QFile::encodeName(folder_.filePath(QStringLiteral("book.xlsx")))),
          fd_(::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          watch_(QFile::encodeName(folder_.path()), path_, fd_) {}
    ~HeldDocument() { ::close(fd_); }
    HeldDocument(const HeldDocument&) = delete;
    HeldDocument& operator=(const HeldDocument&) = delete;

    // The stream the zip code gets when it opens the file by its name.
    FILE* stream(const char* mode) {
        EXPECT_TRUE(watch_.handsOver(path_.constData()));
        return watch_.documentStream(mode);
    }
    QString path() const { return QFile::decodeName(path_); }
    int fd() const { return fd_; }
    const WorkingFileWatch& watch() const { return watch_; }

private:
    QTemporaryDir folder_;
    QByteArray path_;
    int fd_;
    WorkingFileWatch watch_;
};

struct StreamCase {
    const char* name;
    std::function<std::vector<Step>()> steps;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// A file of `size` bytes, then `changes` returns of `each` bytes to places spread over it (the same place
// twice where `revisit`: a later change over an earlier one), then more appended.
std::vector<Step> manyChanges(int size, int changes, int each, bool revisit) {
    std::vector<Step> steps{write(bytes(size, 'a'))};
    for (int i = 0; i < changes; ++i) {
        const long at = revisit && i == changes - 1 ? 0 : static_cast<long>(i) * (size - each) / changes;
        steps.push_back(seek(at));
        steps.push_back(write(bytes(each, static_cast<char>('A' + i % 26))));
    }
    steps.push_back(seek(0, SEEK_END));
    steps.push_back(write("tail"));
    return steps;
}

const std::vector<StreamCase> kCases = {
    {"plain appends",
     [] {
         return std::vector<Step>{write("PK\3\4"), write(bytes(5000, 'a')), write("end")};
     }},
    {"going back inside and writing, as a header is filled in",
     [] {
         return std::vector<Step>{write(bytes(30, 'h')),
                                  write(bytes(3000, 'd')),
                                  seek(14),
                                  write("CRCSIZESIZE"),
                                  seek(0, SEEK_END),
                                  write(bytes(30, 'h')),
                                  seek(-20, SEEK_CUR),
                                  write("x")};
     }},
    {"a write straddling the end",
     [] {
         return std::vector<Step>{write(bytes(100, 'a')), seek(90), write(bytes(40, 'B')), write("after")};
     }},
    {"a write from the very end, seeking there from the end",
     [] {
         return std::vector<Step>{write(bytes(50, 'a')), seek(0, SEEK_END), write("more"),
                                  seek(-4, SEEK_END)};
     }},
    {"seeking past the end and writing leaves a hole of zeros",
     [] {
         return std::vector<Step>{write(bytes(10, 'a')), seek(5000), write("beyond"), seek(20),
                                  write("in the hole"),  seek(0),    read(6000)};
     }},
    {"a read after a held change sees the change",
     [] {
         return std::vector<Step>{
             write(bytes(200, 'a')), seek(10),           write("CHANGED"), seek(0),  read(40),
             seek(0, SEEK_END),      write("then more"), seek(150),        read(100)};
     }},
    {"a change after a read is held again and written",
     [] {
         return std::vector<Step>{write(bytes(64, 'a')), seek(0), read(8), seek(4),
                                  write("ZZ"),           seek(2), read(8)};
     }},
    {"changing the same bytes twice keeps the later change",
     [] {
         return std::vector<Step>{write(bytes(40, 'a')), seek(3), write("first"), seek(5), write("SECOND")};
     }},
    {"more changes than are held", [] { return manyChanges(4000, 200, 3, false); }},
    {"more changes than are held, the last over the first", [] { return manyChanges(4000, 130, 3, true); }},
    {"more bytes of changes than are held",
     [] {
         return std::vector<Step>{write(bytes(30000, 'a')),
                                  seek(0),
                                  write(bytes(6000, 'K')),
                                  seek(3000),
                                  write(bytes(6000, 'M')),
                                  seek(100),
                                  write(bytes(9000, 'P')),
                                  seek(0, SEEK_END),
                                  write("tail")};
     }},
    {"more bytes of changes than are held, the last over the first",
     [] { return manyChanges(40000, 3, 5000, true); }},
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<StreamCase, bool>>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = std::get<0>(info.param).name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name + (std::get<1>(info.param) ? "Unbuffered" : "Buffered");
}

}  // namespace

// Each sequence buffered as the zip code's stream is, and unbuffered, so that every call reaches the
// stream's own functions as it was made.
class DocumentStreamTest : public ::testing::TestWithParam<std::tuple<StreamCase, bool>> {};

TEST_P(DocumentStreamTest, EndsAsTheSameCallsOnAnOrdinaryFileEnd) {
    const auto& [streamCase, unbuffered] = GetParam();
    const std::vector<Step> steps = streamCase.steps();
    // Opened for writing alone, as the zip code opens it, unless the sequence reads: a stream that may
    // read reads a block as it seeks, which would hide what the writes alone make.
    const bool reads =
        std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.kind == Step::Read; });
    const char* mode = reads ? "w+b" : "wb";

    QTemporaryDir ordinaryFolder;
    const QString ordinaryPath = ordinaryFolder.filePath(QStringLiteral("ordinary.xlsx"));
    FILE* ordinary = std::fopen(QFile::encodeName(ordinaryPath).constData(), mode);
    ASSERT_NE(ordinary, nullptr);
    HeldDocument document;
    FILE* stream = document.stream(mode);
    ASSERT_NE(stream, nullptr);
    if (unbuffered) {
        std::setvbuf(ordinary, nullptr, _IONBF, 0);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }

    EXPECT_EQ(play(stream, steps), play(ordinary, steps));
    EXPECT_EQ(std::fclose(stream), 0);
    ASSERT_EQ(std::fclose(ordinary), 0);
    EXPECT_EQ(document.watch().documentFailure(), 0);
    const QByteArray expected = contentOf(ordinaryPath);
    const QByteArray written = contentOf(document.path());
    ASSERT_EQ(written.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "the files first differ at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(WritesSeeksAndReads, DocumentStreamTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()), caseName);

// The file grows front to back: a return to bytes already written reaches the disk only when the file
// is complete, or when something is to read it back; an append reaches it at once.
TEST(DocumentStreamHoldTest, AChangeReachesTheDiskAtCloseOrBeforeARead) {
    for (const bool readBack : {false, true}) {
        SCOPED_TRACE(readBack ? "read back before the close" : "closed");
        HeldDocument document;
        FILE* stream = document.stream(readBack ? "w+b" : "wb");
        ASSERT_NE(stream, nullptr);
        const QByteArray first = bytes(4096, 'a');
        ASSERT_EQ(std::fwrite(first.constData(), 1, first.size(), stream), first.size());
        ASSERT_EQ(std::fseek(stream, 10, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("XY", 1, 2, stream), 2u);
        ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
        ASSERT_EQ(std::fwrite("tail", 1, 4, stream), 4u);
        ASSERT_EQ(std::fflush(stream), 0);
        EXPECT_EQ(onDisk(document.fd()), first + "tail");

        QByteArray changed = first + "tail";
        changed.replace(10, 2, "XY");
        if (readBack) {
            char got[2] = {};
            ASSERT_EQ(std::fseek(stream, 10, SEEK_SET), 0);
            ASSERT_EQ(std::fread(got, 1, 2, stream), 2u);
            EXPECT_EQ(onDisk(document.fd()), changed);
        }
        ASSERT_EQ(std::fclose(stream), 0);
        EXPECT_EQ(onDisk(document.fd()), changed);
        EXPECT_EQ(document.watch().documentFailure(), 0);
    }
}

// A held change is the last write the file gets, made as the stream closes: where the disk refuses it,
// the close fails as the C library's would, with the system's cause in errno, and the cause is kept. The
// change lies past the limit on a file's size that is set once the file is written, so only it fails.
TEST(DocumentStreamHoldTest, AHeldChangeRefusedAtTheCloseFailsTheClose) {
    HeldDocument document;
    FILE* stream = document.stream("wb");
    ASSERT_NE(stream, nullptr);
    const QByteArray content = bytes(8192, 'a');
    ASSERT_EQ(std::fwrite(content.constData(), 1, content.size(), stream), content.size());
    ASSERT_EQ(std::fseek(stream, 6000, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("XY", 1, 2, stream), 2u);
    ASSERT_EQ(std::fflush(stream), 0);
    const FileSizeLimit limit(4096);
    errno = 0;
    EXPECT_EQ(std::fclose(stream), EOF);
    EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
    EXPECT_EQ(document.watch().documentFailure(), EFBIG);
}

namespace {

// Bytes that end where a page without access begins: a read past their end faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const QByteArray& content) : size_(static_cast<std::size_t>(content.size())) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t pages = (size_ + page - 1) / page;
        length_ = (pages + 1) * page;
        void* mapped = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error(std::strerror(errno));
        base_ = static_cast<char*>(mapped);
        if (::mprotect(base_ + pages * page, page, PROT_NONE) != 0) {
            ::munmap(base_, length_);
            throw std::runtime_error(std::strerror(errno));
        }
        data_ = base_ + pages * page - size_;
        std::memcpy(data_, content.constData(), size_);
    }
    ~GuardedBytes() { ::munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::size_t length_ = 0;
    char* base_ = nullptr;
    char* data_ = nullptr;
};

// Room for 4 KiB of the file under `root`, and no more: from the limit on a file's size, or from a disk
// that has that much left.
constexpr std::size_t kRoom = 4096;

// Takes up all the room on the disk that holds `root` but kRoom bytes: a file of that size is made
// first and deleted once the rest is full.
void fillAllBut(const QString& root) {
    const QByteArray spare = QFile::encodeName(root + QStringLiteral("/spare"));
    const int room = ::open(spare.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(room, 0) << std::strerror(errno);
    const QByteArray block(static_cast<qsizetype>(kRoom), 's');
    ASSERT_EQ(::write(room, block.constData(), kRoom), static_cast<ssize_t>(kRoom));
    ASSERT_EQ(::close(room), 0);
    const int filler = ::open(QFile::encodeName(root + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0) << std::strerror(errno);
    while (::write(filler, block.constData(), kRoom) > 0) {
    }
    const int error = errno;
    ::close(filler);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    ASSERT_EQ(::unlink(spare.constData()), 0);
}

// The stream takes an append that the disk refuses part way: buffered as the zip code's stream is, as
// its first write, and unbuffered, after bytes written. Either way the C library hands the bytes to the
// stream's write at once, and buffers what the stream leaves of them; they end where a page without
// access begins, so the stream must answer exactly what it wrote, or the copy faults. The failure is
// kept with the system's cause.
void expectRefusedAppend(const QString& root, int cause) {
    for (const bool unbuffered : {false, true}) {
        SCOPED_TRACE(unbuffered ? "unbuffered, after a first write" : "buffered, the first write");
        HeldDocument document(root);
        FILE* stream = document.stream("wb");
        ASSERT_NE(stream, nullptr);
        if (unbuffered) {
            std::setvbuf(stream, nullptr, _IONBF, 0);
            ASSERT_EQ(std::fwrite("PK\3\4", 1, 4, stream), 4u);
        }
        // More than any buffer the stream has, and no whole number of blocks.
        const GuardedBytes append(bytes(100001, 'a'));
        errno = 0;
        EXPECT_LT(std::fwrite(append.data(), 1, append.size(), stream), append.size());
        EXPECT_EQ(errno, cause) << std::strerror(errno);
        EXPECT_NE(std::ferror(stream), 0);
        EXPECT_EQ(document.watch().documentFailure(), cause);
        std::fclose(stream);
        EXPECT_EQ(document.watch().documentFailure(), cause);
    }
}

}  // namespace

TEST(DocumentStreamRefusalTest, AnAppendBeyondTheFileSizeLimitReadsNothingPastItsBytesAndTellsWhy) {
    const FileSizeLimit limit(kRoom);
    expectRefusedAppend(QDir::tempPath(), EFBIG);
}

// Runs on the small file system that CTest mounts for it (tests/support/on-small-disk.sh).
TEST(DocumentStreamFullDiskTest, AnAppendOntoAFullDiskReadsNothingPastItsBytesAndTellsWhy) {
    const QString disk = qEnvironmentVariable("TQ_SMALL_DISK");
    if (disk.isEmpty()) GTEST_SKIP() << "runs on the small file system that CTest mounts for it";
    fillAllBut(disk);
    expectRefusedAppend(disk, ENOSPC);
}
