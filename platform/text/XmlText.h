#pragma once

// Text as an XML 1.0 document can carry it. The Word and the spreadsheet writers both pack XML parts,
// and a single character that XML forbids makes the whole file unreadable to every program.

#include <QString>

namespace XmlText {

// True for a UTF-16 unit that XML forbids wherever it stands: a control other than tab, line feed and
// carriage return, U+FFFE or U+FFFF. Surrogates are not judged here: they are allowed in pairs only.
constexpr bool isForbiddenUnit(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// `text` without the characters that XML cannot hold: the units isForbiddenUnit names and every
// surrogate that is not part of a pair. Returns `text` itself (no copy) when it holds neither such a
// character nor any surrogate.
QString withoutForbidden(const QString& text);

}  // namespace XmlText
