#pragma once

// The steps of SpreadsheetWorkbook::close(), each of its own, so that the benchmarks can take them one
// by one as close() takes them. Not for use outside the writer and its benchmarks.

#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkbookCheck.h"

class WorkingFolder;

class SpreadsheetCloseSteps {
public:
    // The library writes the workbook's file, and the file is read back against what the worksheets
    // were given (every check for a first writing, the package alone for a second). The workbook is
    // spent afterwards, whatever happens.
    static WorkbookOutline writeAndReadBack(SpreadsheetWorkbook& workbook);
    // The second writing of a workbook that writeAndReadBack has written: the same workbook without
    // its rows, written by the library with its working files in `folder`, and read back.
    static WorkbookOutline writeSecond(const SpreadsheetWorkbook& first, WorkingFolder& folder);
};
