#pragma once

// The read-back of a workbook that the spreadsheet library has written, before the file may replace
// anything. The library writes each part of the package to a working file first and checks none of
// those writes: a write that fails while later ones succeed leaves bytes missing from the middle of a
// part, which it packs and reports as written. So every byte of every part is read back:
//
// - every part unpacks with its checksum;
// - every XML part starts with the library's XML declaration and is well-formed XML to its end;
// - each worksheet holds exactly the cells that were written: the same places, kinds, styles and texts
//   (compared by digest) and the same numbers (compared one by one). The sheet's rows are read by a
//   strict reader of the markup the library writes for them, since a general XML parser takes several
//   times as long as the whole export; whatever that reader does not expect counts as damage. The rest
//   of the worksheet goes through the XML parser like every other part;
// - everything but the rows, which a lost write can leave well-formed yet wrong (a style entry, a
//   relationship or a bold mark missing), is compared with a second writing of the workbook that has
//   the same formats, widths, pictures and extent of cells, and differs in nothing else.
//
// The markup read here is that of libxlsxwriter 1.1.4, the version the build requires.

#include "platform/spreadsheet/WrittenCells.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// What a workbook's package holds apart from its worksheets' rows: each part by name, in the order
// of the package, with a digest of its bytes; for a worksheet, of its bytes without the rows.
struct WorkbookOutline {
    std::vector<std::pair<std::string, QByteArray>> parts;
};

// How much of a workbook is checked. The second writing is compared part for part with the first,
// whose every XML part was parsed, so its own parts need no parsing: one damaged differs.
enum class WorkbookReading { EveryCheck, WithoutParsing };

// Raises SpreadsheetError ("the workbook was not written whole: <part> ...") when the file is not the
// workbook that was written; `sheets` are the worksheets in the order they were added. Returns the
// outline of the file for the comparison with its second writing. descriptor: where the writer holds
// the file open for reading, the file is read through a copy of it rather than opened again by its
// name (which the disk may refuse); -1 to open `path`.
WorkbookOutline checkWrittenWorkbook(const QString& path, const std::vector<const WrittenSheet*>& sheets,
                                     WorkbookReading reading = WorkbookReading::EveryCheck,
                                     int descriptor = -1);

// Raises SpreadsheetError, naming the first part that differs, unless both writings hold the same
// parts in the same order with the same bytes.
void compareWithSecondWriting(const WorkbookOutline& written, const WorkbookOutline& second);
