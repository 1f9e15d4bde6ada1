// The spreadsheet writer on its own: what it refuses, and in its own words.
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "tests/support/OpenDescriptors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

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

// The library keeps each worksheet's rows in a working file, deleted but open, until it closes the
// workbook, and leaves it open when the workbook is dropped or its closing fails. Either way nothing of
// it stays open afterwards, so its space on the disk comes back.
TEST(SpreadsheetWriterTest, NothingOfTheLibraryStaysOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto writeRows = [](SpreadsheetSheet sheet) {
        for (std::uint32_t row = 0; row < 2000; ++row)
            sheet.writeText(0, row, QStringLiteral("a row of text"));
    };
    const std::map<int, std::string> before = openDescriptors();
    {
        SpreadsheetWorkbook dropped(folder.filePath("Dropped.xlsx"), folder.path());
        writeRows(dropped.addWorksheet());
        EXPECT_GT(openDescriptors().size(), before.size());
    }
    EXPECT_EQ(openDescriptors(), before);
    {
        // The library cannot make the file in a folder that is not there; the sheet's rows are written
        // by then.
        SpreadsheetWorkbook failing(folder.filePath("missing/Failing.xlsx"), folder.path());
        writeRows(failing.addWorksheet());
        EXPECT_THROW(failing.close(), SpreadsheetError);
    }
    EXPECT_EQ(openDescriptors(), before);
}
