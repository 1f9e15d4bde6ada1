#pragma once

// A cell's text on its way into the spreadsheet library: made safe for the file, so that every text
// reads back as it was given, and refused when no cell can hold it.

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace CellText {

// UTF-8 ready for the library, with a NUL at utf8[size]: the caller's own bytes where they needed no
// change, else a text kept in the scratch string given.
struct Prepared {
    const char* utf8;
    std::size_t size;
};

// The text as the file can carry it and spreadsheet programs read it back. Raises SpreadsheetCellError
// ("The text is ...") when it is longer than a cell holds.
Prepared prepared(const QString& text, std::string& scratch);
// The same for text that is UTF-8 already, as SQLite gives it: the byte at utf8[size] is read, so it
// must be there (SQLite's texts end in a NUL). Bytes that are no UTF-8 become U+FFFD.
Prepared prepared(const char* utf8, std::size_t size, std::string& scratch);

// A prepared text as the library puts it into the file, before the file's own markup: it writes
// every control but tab and line feed as "_xHHHH_". Of those, only a carriage return reaches it from
// here. Returns `text` itself, or a view of `escaped`.
std::string_view asTheFileCarriesIt(std::string_view text, std::string& escaped);

}  // namespace CellText
