// The spreadsheet writer on its own: what it refuses, and in its own words.
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/PictureBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every name in a folder, hidden ones included.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

// Spreadsheet programs refuse a file with a number that is not finite, so the writer refuses the value
// with its own error, and the message names the value.
TEST(SpreadsheetWriterTest, ANumberThatIsNotFiniteIsRefused) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* message;
    } cases[] = {
        {kInfinity, "The value is not a finite number (inf)."},
        {-kInfinity, "The value is not a finite number (-inf)."},
        {std::numeric_limits<double>::quiet_NaN(), "The value is not a finite number (nan)."},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SpreadsheetWorkbook workbook(folder.filePath("Book.xlsx"), folder.path());
    SpreadsheetSheet sheet = workbook.addWorksheet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            sheet.writeNumber(0, 0, c.value);
            ADD_FAILURE() << "the value was written";
        } catch (const SpreadsheetError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.systemError(), 0);
        }
    }
}

// Cells go in the order the file holds them, which the read-back of the finished file relies on: a cell
// above the last row written, or left of or on the last cell of its row, is refused and not written.
TEST(SpreadsheetWriterTest, ACellOutOfOrderIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SpreadsheetWorkbook workbook(folder.filePath("Book.xlsx"), folder.path());
    SpreadsheetSheet sheet = workbook.addWorksheet();
    sheet.writeText(2, 3, QStringLiteral("first"));
    EXPECT_THROW(sheet.writeText(2, 3, QStringLiteral("again")), SpreadsheetError);
    EXPECT_THROW(sheet.writeNumber(1, 3, 1.0), SpreadsheetError);
    EXPECT_THROW(sheet.writeText(4, 2, QStringLiteral("above")), SpreadsheetError);
    sheet.writeNumber(3, 3, 2.0);
    sheet.writeText(0, 4, QStringLiteral("next row"));
    EXPECT_NO_THROW(workbook.close());
}

namespace {

void writeRows(SpreadsheetSheet sheet) {
    for (std::uint32_t row = 0; row < 2000; ++row) sheet.writeText(0, row, QStringLiteral("a row of text"));
}

}  // namespace

// The library keeps each worksheet's rows in a working file, deleted but open, until it closes the
// workbook, and leaves it open when the workbook is dropped or its closing fails. Either way nothing of
// it stays open or on disk afterwards, so its space comes back, wherever the working files were kept.
TEST(SpreadsheetWriterTest, NothingOfTheLibraryStaysOpenOrOnDisk) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::map<int, std::string> descriptors = openDescriptors();
    QStringList workingFolders;
    for (const auto where : {SpreadsheetWorkbook::WorkingFiles::InMemoryWherePossible,
                             SpreadsheetWorkbook::WorkingFiles::BesideTheDocument}) {
        {
            SpreadsheetWorkbook dropped(folder.filePath("Dropped.xlsx"), folder.path(), where);
            workingFolders << QFile::decodeName(dropped.workingFolder().path());
            writeRows(dropped.addWorksheet());
            EXPECT_GT(openDescriptors().size(), descriptors.size());
        }
        EXPECT_EQ(openDescriptors(), descriptors);
        {
            // The library cannot make the file in a folder that is not there; the sheet's rows are
            // written by then.
            SpreadsheetWorkbook failing(folder.filePath("missing/Failing.xlsx"), folder.path(), where);
            workingFolders << QFile::decodeName(failing.workingFolder().path());
            writeRows(failing.addWorksheet());
            EXPECT_THROW(failing.close(), SpreadsheetError);
        }
        EXPECT_EQ(openDescriptors(), descriptors);
        {
            SpreadsheetWorkbook written(folder.filePath("Written.xlsx"), folder.path(), where);
            workingFolders << QFile::decodeName(written.workingFolder().path());
            writeRows(written.addWorksheet());
            written.close();
        }
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    for (const QString& working : workingFolders)
        EXPECT_FALSE(QFileInfo::exists(working)) << working.toStdString();
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"Written.xlsx"});
}

// The working files go to a file system in memory where the system has one, so that they take no room
// on the document's disk and a full disk cannot cut them short; else beside the document. What the
// library leaves named in that folder (a file it could not delete) is cleared away when the workbook
// is closed; a descriptor into the folder that is not the library's is left alone.
TEST(SpreadsheetWriterTest, TheWorkingFilesAreKeptApartAndClearedAway) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList memory = WorkingFolder::memoryRoots();
    for (const auto where : {SpreadsheetWorkbook::WorkingFiles::InMemoryWherePossible,
                             SpreadsheetWorkbook::WorkingFiles::BesideTheDocument}) {
        const std::map<int, std::string> descriptors = openDescriptors();
        SpreadsheetWorkbook workbook(folder.filePath("Book.xlsx"), folder.path(), where);
        const WorkingFolder& working = workbook.workingFolder();
        const QString path = QFile::decodeName(working.path());
        if (where == SpreadsheetWorkbook::WorkingFiles::BesideTheDocument || memory.isEmpty()) {
            EXPECT_FALSE(working.inMemory());
            EXPECT_EQ(QFileInfo(path).dir().canonicalPath(), QDir(folder.path()).canonicalPath());
        } else {
            EXPECT_TRUE(working.inMemory());
            EXPECT_EQ(QFile::decodeName(working.root()), memory.first());
        }
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(".tq-work-"));
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                  QFileDevice::Permissions());
        writeRows(workbook.addWorksheet());
        // What the library leaves where a delete fails, and a descriptor of someone else's.
        QFile left(path + "/tmp.0123456789");
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("rows");
        left.close();
        const int others = ::open(QFile::encodeName(path + "/tmp.abcdefghij").constData(),
                                  O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(others, 0);
        ::unlink(QFile::encodeName(path + "/tmp.abcdefghij").constData());

        workbook.close();

        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(::fcntl(others, F_GETFD), FD_CLOEXEC);
        ::close(others);
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_EQ(folderEntries(folder.path()), QStringList{"Book.xlsx"});
    }
}

// A closed workbook is spent: closing it again, writing to its sheet or changing one of its formats is
// an error, not a write into memory the library has freed. A format also cannot change once a cell
// uses it, since the file holds the style it had then.
TEST(SpreadsheetWriterTest, WhatIsSettledCannotChange) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SpreadsheetWorkbook workbook(folder.filePath("Book.xlsx"), folder.path());
    SpreadsheetSheet sheet = workbook.addWorksheet();
    SpreadsheetFormat used = workbook.addFormat();
    SpreadsheetFormat unused = workbook.addFormat();
    used.setBold(true);
    sheet.writeText(0, 0, QStringLiteral("bold"), &used);
    EXPECT_THROW(used.setBold(false), SpreadsheetError);
    EXPECT_THROW(used.setBorder(1), SpreadsheetError);
    EXPECT_THROW(used.setBorderColor(Qt::gray), SpreadsheetError);
    unused.setBorder(1);  // still free: no cell uses it
    sheet.writeText(0, 1, QStringLiteral("bordered"), &unused);
    workbook.close();

    const std::function<void()> afterClose[] = {
        [&] { workbook.close(); },
        [&] { sheet.writeText(0, 2, QStringLiteral("late")); },
        [&] { sheet.writeNumber(0, 2, 1.0); },
        [&] { sheet.setColumnWidth(0, 20); },
        [&] { sheet.insertPicture(7, 0, encodedPicture(QImage(4, 4, QImage::Format_RGB32), "PNG"), {}); },
        [&] { unused.setBold(true); },
        [&] { workbook.addWorksheet(); },
        [&] { workbook.addFormat(); },
    };
    for (const auto& step : afterClose) EXPECT_THROW(step(), SpreadsheetError);

    // A format is its own workbook's: another's style numbers mean nothing in this one.
    SpreadsheetWorkbook other(folder.filePath("Other.xlsx"), folder.path());
    SpreadsheetWorkbook mine(folder.filePath("Mine.xlsx"), folder.path());
    SpreadsheetFormat theirs = other.addFormat();
    try {
        mine.addWorksheet().writeText(0, 0, QStringLiteral("bold?"), &theirs);
        ADD_FAILURE() << "a format of another workbook was used";
    } catch (const SpreadsheetError& e) {
        EXPECT_STREQ(e.what(), "the cell's format belongs to another workbook.");
    }
    EXPECT_NO_THROW(mine.close());
}

// The C numeric conventions the library needs are in force only while it works: between calls, and
// after workbooks are dropped in whatever order, the thread has its own locale.
TEST(SpreadsheetWriterTest, TheThreadKeepsItsLocaleWhateverOrderWorkbooksGoIn) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const locale_t own = uselocale(nullptr);
    for (const bool firstMadeGoesFirst : {true, false}) {
        auto first = std::make_unique<SpreadsheetWorkbook>(folder.filePath("First.xlsx"), folder.path());
        auto second = std::make_unique<SpreadsheetWorkbook>(folder.filePath("Second.xlsx"), folder.path());
        first->addWorksheet().writeNumber(0, 0, 1.5);
        second->addWorksheet().writeNumber(0, 0, 2.5);
        EXPECT_EQ(uselocale(nullptr), own);
        if (firstMadeGoesFirst) first.reset();
        second.reset();
        first.reset();
        EXPECT_EQ(uselocale(nullptr), own);
    }
}

// With no descriptor left for the library, closing fails early, with the system's cause. The
// worksheet's working file, whose stream still buffers rows, is closed then, with its own descriptor:
// nothing stays open, and no buffered byte is written later into a file that took its number.
TEST(SpreadsheetWriterTest, NoDescriptorToSpareFailsTheCloseAndLeavesNothingBuffered) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::map<int, std::string> descriptors = openDescriptors();
    {
        SpreadsheetWorkbook workbook(folder.filePath("Book.xlsx"), folder.path());
        writeRows(workbook.addWorksheet());
        // The undefined-behaviour sanitizer checks an object's type the first time it meets it through a
        // pipe of its own, which it cannot make without a descriptor: it meets the error's type here.
        try {
            throw SpreadsheetError::ofTheFile("", 0);
        } catch (const SpreadsheetError&) {
        }
        // Every descriptor under a limit a little above those in use taken.
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        rlimit lowered = limit;
        lowered.rlim_cur = static_cast<rlim_t>(openDescriptors().rbegin()->first + 16);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        ASSERT_EQ(errno, EMFILE);
        try {
            workbook.close();
            ADD_FAILURE() << "the workbook was written without a descriptor to spare";
        } catch (const SpreadsheetError& e) {
            EXPECT_TRUE(e.isFileFailure());
            EXPECT_EQ(e.systemError(), EMFILE) << e.what();
        }
        for (const int fd : taken) ::close(fd);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    const QString later = folder.filePath("Later.txt");
    QFile file(later);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::fflush(nullptr);
    file.close();
    EXPECT_EQ(QFileInfo(later).size(), 0);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"Later.txt"});
}

// The read-back knows the markup of the library version the build requires; the library the program
// loads must be that one too, or an update would show first in a user's export.
TEST(SpreadsheetWriterTest, TheLibraryLoadedIsTheVersionTheReadBackKnows) {
    EXPECT_STREQ(lxw_version(), "1.1.4");
}
