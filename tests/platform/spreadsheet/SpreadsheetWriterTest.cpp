// The spreadsheet writer on its own: what it refuses, and in its own words.
#include "platform/spreadsheet/SpreadsheetWriter.h"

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
        {kInfinity, "The number inf is not finite."},
        {-kInfinity, "The number -inf is not finite."},
        {std::numeric_limits<double>::quiet_NaN(), "The number nan is not finite."},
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
