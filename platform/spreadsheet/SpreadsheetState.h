#pragma once

// What the spreadsheet writer keeps of each format and worksheet beside the library's own objects,
// shared by the sheet's code (SpreadsheetWriter.cpp) and the workbook's (SpreadsheetWorkbook.cpp). Not
// for use outside the writer.

#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkingFolder.h"
#include "platform/spreadsheet/WrittenCells.h"

#include <QByteArray>

#include <xlsxwriter.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A format: the library's, and what it was set to, so that the second writing can make it again.
struct SpreadsheetFormatState {
    explicit SpreadsheetFormatState(lxw_format* format) : format(format) {}
    lxw_format* format;  // none once the workbook is closed, when the library has freed it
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

namespace spreadsheet {

// The error for a failure of the library's working files: the cause that errno (`seen`, as the call
// left it) tells, or else the folder's probe, placed in the folder where that lies in memory.
SpreadsheetError workingFileError(const std::string& message, int seen, const WorkingFolder& folder);
// Raises the error for a failure the library reports, in words of our own.
[[noreturn]] void raise(lxw_error error, int seen, const WorkingFolder& folder);

}  // namespace spreadsheet
