// The worksheets and formats of a workbook: what each cell is made of on its way into the library, and
// the record of it.
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include "platform/spreadsheet/SpreadsheetState.h"
#include "platform/text/XmlText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>

namespace {

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The most characters a cell holds. Spreadsheet programs count UTF-16 units, so a character beyond
// the Basic Multilingual Plane (an emoji) counts twice; the library counts characters, and checks the
// text as it is handed over, escapes included.
constexpr std::size_t kCellLimit = 32767;

// 32767 as "32,767".
std::string grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size() > 3 ? digits.size() - 3 : 0; at > 0; at = at > 3 ? at - 3 : 0)
        digits.insert(at, 1, ',');
    return digits;
}

[[noreturn]] void refuseLength(std::size_t units) {
    throw SpreadsheetCellError("The text", "is " + grouped(units) +
                                               " characters long; a spreadsheet cell holds at most " +
                                               grouped(kCellLimit) + ".");
}

// Spreadsheet programs read "_x0041_" in a cell's text as the character it names (the file format
// writes controls that way), so an underscore that starts such a run in the text itself is written as
// "_x005F_", which they read as the underscore it is. The library writes a carriage return as
// "_x000D_", whose underscore closes a run left open before it: "_x0041" and a carriage return would
// read back as "A" and "x000D_", so that underscore is escaped too. `escaped` counts the runs.
QString withLiteralUnderscores(const QString& text, std::size_t& escaped) {
    escaped = 0;
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escapeLike = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                (text[i + 6] == u'_' || text[i + 6] == u'\r') && isHex(text[i + 2]) &&
                                isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]);
        if (escapeLike) {
            out.append(QLatin1String("_x005F_"));
            ++escaped;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// The text as the file can carry it and spreadsheet programs read it back, refused when it is longer
// than a cell holds: as a reader counts it, or as the library counts what it is handed.
QString mended(const QString& text) {
    const QString readBack = XmlText::withoutForbidden(text);
    const auto units = static_cast<std::size_t>(readBack.size());
    if (units > kCellLimit) refuseLength(units);
    std::size_t runs = 0;
    QString stored = withLiteralUnderscores(readBack, runs);
    if (runs > 0) {
        std::size_t characters = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (!stored[i].isLowSurrogate()) ++characters;
        }
        if (characters > kCellLimit) {
            throw SpreadsheetCellError(
                "The text",
                "holds " + grouped(runs) +
                    " runs like \"_x0041_\" that a spreadsheet file stores 6 characters longer each, "
                    "which makes it " +
                    grouped(characters) + " characters long there; a spreadsheet cell holds at most " +
                    grouped(kCellLimit) + ".");
        }
    }
    return stored;
}

bool needsMending(const QString& text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (XmlText::isForbiddenUnit(c) || c == u'_' || QChar::isSurrogate(c)) return true;
    }
    return false;
}

// UTF-16 units of well-formed UTF-8: one for every character, two for one beyond the Basic
// Multilingual Plane (a four-byte sequence).
std::size_t utf16Units(const unsigned char* s, std::size_t size) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if ((s[i] & 0xC0) != 0x80) ++units;
        if (s[i] >= 0xF0) ++units;
    }
    return units;
}

// True when the bytes are well-formed UTF-8 that the file can carry as they are: no control other
// than tab and line ends, no encoded surrogate, no U+FFFE or U+FFFF, no underscore (which may start
// an escape-like run; rare enough to take the slow way). Most texts pass and are handed on unchanged.
bool isPlainUtf8(const unsigned char* s, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == '_') return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;   // overlong
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;   // overlong
            if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        if (i + length > size || s[i + 1] < low || s[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (b == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE) return false;
        i += length;
    }
    return true;
}

}  // namespace

// ---- formats ----

namespace {

lxw_format* settable(SpreadsheetFormatState& state) {
    if (state.format == nullptr) throw SpreadsheetError("the workbook is closed; its formats cannot change.");
    if (state.style >= 0)
        throw SpreadsheetError("a format cannot change once a cell has been written in it.");
    return state.format;
}

}  // namespace

void SpreadsheetFormat::setBold(bool bold) {
    // Set both ways on purpose: a format says plainly whether it is bold.
    settable(*state_)->bold = bold ? LXW_TRUE : LXW_FALSE;
    state_->bold = bold;
}

void SpreadsheetFormat::setBorder(std::uint8_t style) {
    format_set_border(settable(*state_), style);
    state_->border = style;
}

void SpreadsheetFormat::setBorderColor(const QColor& color) {
    const auto value = static_cast<lxw_color_t>(color.rgb() & 0xFFFFFF);
    format_set_border_color(settable(*state_), value);
    state_->borderColor = value;
}

// ---- worksheet ----

namespace {

// The text as the library puts it into the file, before the file's own markup: it writes every control
// but tab and line feed as "_xHHHH_". Of those, only a carriage return reaches it from here: both ways
// of writing a text leave the others out.
std::string_view asTheFileCarriesIt(std::string_view text, std::string& escaped) {
    if (text.find('\r') == std::string_view::npos) return text;
    escaped.clear();
    for (const char c : text) {
        if (c == '\r') {
            escaped += "_x000D_";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const QString& text,
                                 const SpreadsheetFormat* format) {
    std::string& prepared = state_->scratch;
    if (needsMending(text)) {
        prepared = mended(text).toStdString();
    } else {
        if (static_cast<std::size_t>(text.size()) > kCellLimit)
            refuseLength(static_cast<std::size_t>(text.size()));
        prepared = text.toStdString();
    }
    writePrepared(column, row, prepared.c_str(), prepared.size(), format);
}

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                                 const SpreadsheetFormat* format) {
    // A text that ends in a NUL, as SQLite's do, goes to the library without a copy when it is plain.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (isPlainUtf8(bytes, size) && utf8[size] == '\0') {
        // Never more UTF-16 units than bytes, so only a long text needs counting.
        if (size > kCellLimit) {
            if (const std::size_t units = utf16Units(bytes, size); units > kCellLimit) refuseLength(units);
        }
        writePrepared(column, row, utf8, size, format);
        return;
    }
    std::string& prepared = state_->scratch;
    prepared = mended(QString::fromUtf8(utf8, static_cast<qsizetype>(size))).toStdString();
    writePrepared(column, row, prepared.c_str(), prepared.size(), format);
}

void SpreadsheetSheet::writePrepared(std::uint16_t column, std::uint32_t row, const char* utf8,
                                     std::size_t size, const SpreadsheetFormat* format) {
    lxw_worksheet* sheet = open(column, row, format);
    const lxw_error error =
        worksheet_write_string(sheet, row, column, utf8, format ? format->state_->format : nullptr);
    if (error != LXW_NO_ERROR) spreadsheet::raise(error, 0, *state_->workbook->folder_);
    // An empty text gives an empty cell that carries its format, and without a format no cell at all.
    if (size == 0) {
        if (format != nullptr) record(column, row, CellKind::Blank, format);
        return;
    }
    record(column, row, CellKind::Text, format);
    std::string escaped;
    state_->written.digest.text(asTheFileCarriesIt(std::string_view(utf8, size), escaped));
}

void SpreadsheetSheet::writeNumber(std::uint16_t column, std::uint32_t row, double value,
                                   const SpreadsheetFormat* format) {
    if (!std::isfinite(value))
        throw SpreadsheetCellError("The value", "is not a finite number (" + std::to_string(value) + ").");
    lxw_worksheet* sheet = open(column, row, format);
    const lxw_error error =
        worksheet_write_number(sheet, row, column, value, format ? format->state_->format : nullptr);
    if (error != LXW_NO_ERROR) spreadsheet::raise(error, 0, *state_->workbook->folder_);
    record(column, row, CellKind::Number, format);
    state_->written.numbers.push_back(value);
}

lxw_worksheet* SpreadsheetSheet::open(std::uint16_t column, std::uint32_t row,
                                      const SpreadsheetFormat* format) const {
    const SpreadsheetSheetState& s = *state_;
    lxw_worksheet* sheet = live();
    if (format != nullptr && format->state_->format == nullptr)
        throw SpreadsheetError("the cell's format belongs to a workbook that is closed.");
    if (s.started && (row < s.lastRow || (row == s.lastRow && column <= s.lastColumn)))
        throw SpreadsheetError(
            "a cell was written out of order: cells go row by row from the top, and from "
            "left to right within a row.");
    return sheet;
}

void SpreadsheetSheet::record(std::uint16_t column, std::uint32_t row, CellKind kind,
                              const SpreadsheetFormat* format) {
    SpreadsheetSheetState& s = *state_;
    if (!s.started) {
        s.firstRow = row;
        s.leastColumn = column;
        s.greatestColumn = column;
    }
    s.started = true;
    s.lastRow = row;
    s.lastColumn = column;
    s.leastColumn = std::min(s.leastColumn, column);
    s.greatestColumn = std::max(s.greatestColumn, column);
    // The library numbers each format the first time it writes a cell in it, when the row goes out
    // (formats alike in every property share a number). Asked here, in the order the cells will go
    // out, it hands out the numbers it would have given, and the record holds the style as the file
    // will. From then on the format cannot change, or the file would hold another style than this.
    std::int32_t style = 0;
    if (format != nullptr) {
        SpreadsheetFormatState& f = *format->state_;
        if (f.style < 0) {
            f.style = lxw_format_get_xf_index(f.format);
            s.workbook->formatsInUse_.push_back(&f);
        }
        style = f.style;
    }
    s.written.digest.cell(row, column, kind, style);
}

void SpreadsheetSheet::setColumnWidth(std::uint16_t column, double width) {
    lxw_worksheet* sheet = live();
    const lxw_error error = worksheet_set_column(sheet, column, column, width, nullptr);
    if (error != LXW_NO_ERROR) spreadsheet::raise(error, 0, *state_->workbook->folder_);
    state_->widths.emplace_back(column, width);
}

void SpreadsheetSheet::insertPicture(std::uint16_t column, std::uint32_t row, const QByteArray& bytes,
                                     const SpreadsheetPictureOptions& options) {
    lxw_worksheet* sheet = live();
    lxw_image_options image{};
    image.x_offset = options.offsetX;
    image.y_offset = options.offsetY;
    image.x_scale = options.scaleX;
    image.y_scale = options.scaleY;
    // The library copies the picture into a working file to read its size from; a failure there comes
    // out as a picture it cannot read, and errno, or the folder, tells the true cause.
    errno = 0;
    const lxw_error error = worksheet_insert_image_buffer_opt(
        sheet, row, column, reinterpret_cast<const unsigned char*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()), &image);
    if (error != LXW_NO_ERROR) spreadsheet::raise(error, errno, *state_->workbook->folder_);
    state_->pictures.push_back({column, row, bytes, options});
}

lxw_worksheet* SpreadsheetSheet::live() const {
    if (state_->sheet == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    return state_->sheet;
}
