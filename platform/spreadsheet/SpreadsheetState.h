#pragma once

// What the spreadsheet writer keeps of each format and worksheet beside the library's own objects,
// shared by the sheet's code (SpreadsheetWriter.cpp) and the workbook's (SpreadsheetWorkbook.cpp). Not
// for use outside the writer.

#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFileWatch.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "platform/spreadsheet/WrittenCells.h"

#include <QByteArray>

#include <xlsxwriter.h>

#include <locale.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A format: the library's, and what it was set to, so that the second writing can make it again.
struct SpreadsheetFormatState {
    SpreadsheetFormatState(lxw_format* format, const SpreadsheetWorkbook& owner)
        : format(format), owner(&owner) {}
    lxw_format* format;  // none once the workbook is closed, when the library has freed it
    const SpreadsheetWorkbook* owner;
    // The style number the library gave it with its first cell; -1 while no cell has used it.
    std::int32_t style = -1;
    std::optional<bool> bold;
    std::optional<std::uint8_t> border;
    std::optional<lxw_color_t> borderColor;
};

// A picture as it was inserted.
struct SheetPicture {
    std::uint16_t column;
    std::uint32_t row;
    QByteArray bytes;
    SpreadsheetPictureOptions options;
};

// A worksheet: the library's, the record of its cells, and everything else it was given.
struct SpreadsheetSheetState {
    SpreadsheetSheetState(lxw_worksheet* sheet, SpreadsheetWorkbook& workbook)
        : sheet(sheet), workbook(&workbook) {}
    lxw_worksheet* sheet;  // none once the workbook is closed
    SpreadsheetWorkbook* workbook;
    WrittenSheet written;
    // The last cell written, which the next must follow; none yet while `started` is false.
    bool started = false;
    std::uint32_t lastRow = 0;
    std::uint16_t lastColumn = 0;
    // The cells the library holds span rows firstRow to lastRow (in the order written, so the first
    // row written is the least) and these columns; the file gives that extent.
    std::uint32_t firstRow = 0;
    std::uint16_t leastColumn = 0;
    std::uint16_t greatestColumn = 0;
    std::vector<std::pair<std::uint16_t, double>> widths;
    std::vector<SheetPicture> pictures;
    std::string scratch;  // a text that needed mending, kept to spare an allocation per such cell
};

// While it lives, the library works for one workbook on the calling thread: the workbook's working
// files are watched, and numbers are written with the C numeric conventions.
class LibraryCall {
public:
    LibraryCall(WorkingFileWatch& watch, locale_t numeric) noexcept
        : watch_(watch), previousLocale_(uselocale(numeric)) {}
    ~LibraryCall() { uselocale(previousLocale_); }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

private:
    WorkingFileWatch::Current watch_;
    locale_t previousLocale_;
};

template <class Call>
void SpreadsheetWorkbook::callLibrary(Call&& call) const {
    lxw_error error = LXW_NO_ERROR;
    {
        const LibraryCall scope(*watch_, numericLocale_);
        error = std::forward<Call>(call)();
    }
    check(error, 0);
}

namespace spreadsheet {

// Raises the error for a failure the library reports, in words of our own; `seen` is errno as the
// library left it, which tells the cause of a failure of the workbook's own file.
[[noreturn]] void raise(lxw_error error, int seen);

}  // namespace spreadsheet
