#include "platform/text/XmlText.h"

#include <gtest/gtest.h>

namespace {

QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (const char16_t c : list) text.append(QChar(c));
    return text;
}

// What survives of each awkward text: the characters XML allows, paired surrogates among them, in
// their order; a text without anything to remove or any surrogate comes back as the very same string.
TEST(XmlTextTest, LeavesOutExactlyWhatXmlForbids) {
    struct Case {
        const char* what;
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"tab and line ends", QStringLiteral("a\tb\nc\r\nd"), QStringLiteral("a\tb\nc\r\nd")},
        {"NUL and other controls", units({0, u'a', 0x1, 0xB, 0xC, u'b', 0x1F}), QStringLiteral("ab")},
        {"U+FFFE and U+FFFF", units({u'a', 0xFFFE, u'b', 0xFFFF}), QStringLiteral("ab")},
        {"a pair", units({u'a', 0xD83D, 0xDE00, u'b'}), units({u'a', 0xD83D, 0xDE00, u'b'})},
        {"a high one alone, then at the end", units({0xD800, u'a', 0xD800}), QStringLiteral("a")},
        {"a low one alone", units({u'a', 0xDC00, u'b'}), QStringLiteral("ab")},
        {"a pair the wrong way round", units({0xDC00, 0xD800}), QString()},
        {"a high one before a pair", units({0xD800, 0xD83D, 0xDE00}), units({0xD83D, 0xDE00})},
        {"U+FFFD and the last BMP characters kept", units({0xFFFD, 0xFFFC}), units({0xFFFD, 0xFFFC})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlText::withoutForbidden(c.text), c.kept) << c.what;
    }

    const QString clean = QStringLiteral("Maple & Oak\r\n12 Elm St\tKettering \u00E9\uFFFD");
    EXPECT_TRUE(XmlText::withoutForbidden(clean).isSharedWith(clean));
}

}  // namespace
