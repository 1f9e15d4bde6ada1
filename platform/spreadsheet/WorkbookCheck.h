#pragma once

// The read-back of a workbook that the spreadsheet library has written, before the file may replace
// anything. The library writes each part of the package to a working file first and checks none of
// those writes: a write that fails while later ones succeed leaves a block missing from the middle of a
// part, which it packs and reports as written. So every byte of every part is read back:
//
// - every part unpacks with its checksum;
// - every XML part starts with the library's XML declaration and is well-formed XML to its end;
// - each worksheet holds exactly the cells that were written: the same places, kinds, styles and texts
//   (compared by digest) and the same numbers (compared one by one). The sheet's rows are read by a
//   strict reader of the markup the library writes for them, since a general XML parser takes several
//   times as long as the whole export; whatever that reader does not expect counts as damage. The rest
//   of the worksheet goes through the XML parser like every other part.

#include "platform/spreadsheet/WrittenCells.h"

#include <QString>

#include <vector>

// Raises SpreadsheetError ("the workbook was not written whole: <part> ...") when the file is not the
// workbook that was written; `sheets` are the worksheets in the order they were added.
void checkWrittenWorkbook(const QString& path, const std::vector<const WrittenSheet*>& sheets);
