#include "platform/text/Utf8Text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (const char16_t c : list) text.append(QChar(c));
    return text;
}

const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

// Every character of a stored text, a U+FEFF at its start included, and U+FFFD for each byte that is
// no UTF-8 wherever it stands, a sequence cut off at the end of the text too: with or without a
// U+FEFF before it, the rest of a text comes out as QString::fromUtf8 makes it.
TEST(Utf8TextTest, KeepsALeadingZeroWidthNoBreakSpaceAndMarksEveryBadByte) {
    struct Case {
        const char* what;
        std::string utf8;
        QString text;
    };
    const Case cases[] = {
        {"empty", "", QString()},
        {"plain", "Oak", QStringLiteral("Oak")},
        {"U+FEFF alone", kBom, units({0xFEFF})},
        {"U+FEFF and a name", kBom + "Oak", units({0xFEFF, u'O', u'a', u'k'})},
        {"U+FEFF twice", kBom + kBom + "_", units({0xFEFF, 0xFEFF, u'_'})},
        {"a byte that is no UTF-8", "a\x80", units({u'a', 0xFFFD})},
        {"U+FEFF and a byte that is no UTF-8", kBom + "a\x80", units({0xFEFF, u'a', 0xFFFD})},
        {"a cut-off end", "Oak\xC3", units({u'O', u'a', u'k', 0xFFFD})},
        {"U+FEFF and a cut-off end", kBom + "Oak\xC3", units({0xFEFF, u'O', u'a', u'k', 0xFFFD})},
        {"U+FEFF and a three-byte sequence cut off after two", kBom + "\xE2\x82",
         units({0xFEFF, 0xFFFD, 0xFFFD})},
        {"U+FEFF and a cut-off sequence before a letter", kBom + "\xC3" + "a", units({0xFEFF, 0xFFFD, u'a'})},
        {"U+FEFF cut off itself", "\xEF\xBB", units({0xFFFD, 0xFFFD})},
        {"U+FEFF and an emoji", kBom + "\xF0\x9F\x98\x80", units({0xFEFF, 0xD83D, 0xDE00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8Text::decoded(c.utf8), c.text);
        if (c.utf8.starts_with(kBom)) {
            const std::string rest = c.utf8.substr(kBom.size());
            if (!rest.starts_with(kBom)) {
                EXPECT_EQ(Utf8Text::decoded(c.utf8),
                          QChar(0xFEFF) + QString::fromUtf8(rest.data(), rest.size()));
            }
        } else {
            EXPECT_EQ(Utf8Text::decoded(c.utf8), QString::fromUtf8(c.utf8.data(), c.utf8.size()));
        }
    }
}
