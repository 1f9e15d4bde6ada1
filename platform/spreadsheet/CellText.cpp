// A cell's text: mended where the file could not carry it as given, and measured as spreadsheet
// programs measure it.
#include "platform/spreadsheet/CellText.h"

#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/text/Utf8Text.h"
#include "platform/text/XmlText.h"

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

// True when the underscore at `at` starts what a spreadsheet program may read as a character's
// escape: "_x" and one to four hex digits, closed by an underscore or by a carriage return (which the
// library writes as "_x000D_", whose underscore closes the run left open before it).
bool startsEscapeLike(const QString& text, qsizetype at) {
    if (text[at] != u'_' || at + 1 >= text.size() || text[at + 1] != u'x') return false;
    qsizetype end = at + 2;
    while (end < text.size() && end < at + 6 && isHex(text[end])) ++end;
    return end > at + 2 && end < text.size() && (text[end] == u'_' || text[end] == u'\r');
}

// The file format writes controls as "_x0041_"-like runs, and spreadsheet programs read such a run in
// a cell's text as the character it names: by the format's rule with four hex digits, and in
// LibreOffice with one to four ("_x4_" is U+0004). So an underscore that starts such a run in the text
// itself is written as "_x005F_", which all of them read as the underscore it is. `escaped` counts
// the runs.
QString withLiteralUnderscores(const QString& text, std::size_t& escaped) {
    escaped = 0;
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (startsEscapeLike(text, i)) {
            out.append(QLatin1String("_x005F_"));
            ++escaped;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// The text as the file can carry it and spreadsheet programs read it back, refused when it is longer
// than a cell holds: as a reader counts it, or, with its runs escaped, as it stands in the file. Both
// count UTF-16 units, as spreadsheet programs do.
QString mended(const QString& text) {
    const QString readBack = XmlText::withoutForbidden(text);
    const auto units = static_cast<std::size_t>(readBack.size());
    if (units > kCellLimit) refuseLength(units);
    std::size_t runs = 0;
    QString stored = withLiteralUnderscores(readBack, runs);
    if (const auto storedUnits = static_cast<std::size_t>(stored.size()); storedUnits > kCellLimit) {
        throw SpreadsheetCellError(
            "The text", "holds " + grouped(runs) +
                            " runs like \"_x0041_\" that a spreadsheet file stores 6 characters longer each, "
                            "which makes it " +
                            grouped(storedUnits) +
                            " characters long there; a spreadsheet cell holds at most " +
                            grouped(kCellLimit) + ".");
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

namespace CellText {

Prepared prepared(const QString& text, std::string& scratch) {
    if (needsMending(text)) {
        scratch = mended(text).toStdString();
    } else {
        if (static_cast<std::size_t>(text.size()) > kCellLimit)
            refuseLength(static_cast<std::size_t>(text.size()));
        scratch = text.toStdString();
    }
    return {scratch.c_str(), scratch.size()};
}

Prepared prepared(const char* utf8, std::size_t size, std::string& scratch) {
    // A text that ends in a NUL, as SQLite's do, goes to the library without a copy when it is plain.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (isPlainUtf8(bytes, size) && utf8[size] == '\0') {
        // Never more UTF-16 units than bytes, so only a long text needs counting.
        if (size > kCellLimit) {
            if (const std::size_t units = utf16Units(bytes, size); units > kCellLimit) refuseLength(units);
        }
        return {utf8, size};
    }
    scratch = mended(Utf8Text::decoded({utf8, size})).toStdString();
    return {scratch.c_str(), scratch.size()};
}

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

}  // namespace CellText
