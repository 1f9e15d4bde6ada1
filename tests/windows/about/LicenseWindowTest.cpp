/*
 * Checks the licence text and the window that shows it. The LicenseText tests read
 * licenseAgreementText() alone: its division into lines, then a table of line lengths and opening
 * characters, then the complete wording. The window tests hold what the text area shows against
 * that same function, and also cover layout, fonts and the loss of edits once the window is
 * closed. A change to the wording therefore has to be followed in the table and in the full text.
 */
#include "AboutWindowFixture.h"
#include "platform/widgets/CustomButton.h"
#include "windows/about/AboutTexts.h"
#include "windows/about/AboutValues.h"

#include <QFontDatabase>
#include <QTest>
#include <QTextEdit>

#include <set>

namespace {

// QString counts UTF-16 units, of which an emoji such as U+1F4C4 takes two. As a code point it
// counts once, which is how the table below counts.
QList<uint> codePoints(const QString& s) {
    return s.toUcs4();
}

}  // namespace

TEST(LicenseText, HasTwentyTwoLinesWithTheEmptyOnesInPlace) {
    const QString text = licenseAgreementText();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 21);
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(text.endsWith(AboutValues::supportEmail())) << "no line end after the last line";

    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 22);
    std::set<int> empty;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) empty.insert(i + 1);
    }
    EXPECT_EQ(empty, (std::set<int>{2, 5, 7, 9, 15, 18}));
}

TEST(LicenseText, EachLineHasItsTextCharacterForCharacter) {
    const QStringList lines = licenseAgreementText().split(QLatin1Char('\n'));
    // The table reaches up to lines[21], so the test must stop here if there are fewer.
    ASSERT_EQ(lines.size(), 22);
    // These sizes are in UTF-16 units but are added to counts of code points; the two agree
    // because the values are plain ASCII.
    const qsizetype domain = AboutValues::webDomain().size();
    const qsizetype email = AboutValues::supportEmail().size();
    const qsizetype author = AboutValues::authorName().size();
    // Line number, its length in code points, and the code points it starts with (the emoji with
    // their variation selectors, or the ASCII opening).
    struct Line {
        int number;
        qsizetype codePoints;
        QList<uint> start;
    };
    const Line table[] = {
        {1, 32, {0x1F4C4, ' ', 'D'}},
        {3, 30, {'S'}},
        {4, 8 + author, {'A'}},
        {6, 119, {'T'}},
        {8, 108, {0x1F4A1, ' ', 'I'}},
        {10, 15, {0x2696, 0xFE0F, ' ', 'T'}},
        {11, 93, {' ', '-', ' ', 'Y'}},
        {12, 71, {' ', '-', ' ', 'Y'}},
        {13, 68, {' ', '-', ' ', 'C'}},
        {14, 36, {' ', '-', ' ', 'T'}},
        {16, 13, {0x26A0, 0xFE0F, ' ', 'D'}},
        {17, 154, {'T'}},
        {19, 9, {0x1F4AC, ' ', 'C'}},
        {20, 64, {'F'}},
        {21, 2 + domain, {0x1F310, ' ', 't'}},
        {22, 3 + email, {0x2709, 0xFE0F, ' ', 's'}},
    };
    // 0xFE0F is the variation selector, not a picture, and has to be allowed beside the signs it
    // follows.
    const std::set<uint> emoji{0x1F4C4, 0x1F4A1, 0x2696, 0xFE0F, 0x26A0, 0x1F4AC, 0x1F310, 0x2709};
    for (const Line& l : table) {
        const QList<uint> cps = codePoints(lines[l.number - 1]);
        EXPECT_EQ(cps.size(), l.codePoints) << "line " << l.number;
        EXPECT_EQ(cps.mid(0, l.start.size()), l.start) << "line " << l.number;
        for (uint cp : cps) {
            // Catches look-alikes such as curly quotes or a no-break space, which lie above ASCII
            // and are not in the set.
            EXPECT_TRUE(cp < 0x80 || emoji.count(cp) == 1)
                << "line " << l.number << " has U+" << std::hex << cp;
        }
        if (!l.start.isEmpty() && l.start.first() >= 0x80 && l.start.value(1) != 0xFE0F) {
            EXPECT_FALSE(cps.contains(0xFE0F)) << "line " << l.number;
        }
    }
    EXPECT_EQ(lines[2], QStringLiteral("Software Title: Tesmor Quorrel"));
    EXPECT_EQ(lines[3], QStringLiteral("Author: ") + AboutValues::authorName());
    EXPECT_EQ(lines[19], QStringLiteral("For donations, commercial licensing, or inquiries, please visit:"));
    EXPECT_TRUE(lines[20].endsWith(QLatin1Char(' ') + AboutValues::webDomain()));
    EXPECT_TRUE(lines[21].endsWith(QLatin1Char(' ') + AboutValues::supportEmail()));
    EXPECT_EQ(lines[16].count(QLatin1Char('"')), 2);
    EXPECT_TRUE(
        lines[16].startsWith(QStringLiteral("This software is provided \"as-is\", without any warranties")));
    EXPECT_TRUE(lines[16].endsWith(QStringLiteral("arising from its use.")));
}

TEST(LicenseText, MatchesTheAgreedWordingCharacterForCharacter) {
    // Written with the characters themselves rather than escapes, so a wrong escape in the program
    // shows up as a difference here.
    const char* expected =
        "📄 Donationware License Agreement\n"
        "\n"
        "Software Title: Tesmor Quorrel\n"
        "Author: Tesmor Quorrel developers\n"
        "\n"
        "This software is provided as donationware. You are free to download and use it for personal or "
        "non-commercial purposes.\n"
        "\n"
        "💡 If you find this software useful, please consider supporting its development through a "
        "voluntary donation.\n"
        "\n"
        "⚖️ Terms of Use\n"
        " - You may install and use this software on any number of personal or non-commercial systems.\n"
        " - You may not redistribute, reverse engineer, or modify this software.\n"
        " - Commercial use requires prior written permission from the author.\n"
        " - The source code is not available.\n"
        "\n"
        "⚠️ Disclaimer\n"
        "This software is provided \"as-is\", without any warranties or guarantees of any kind. The author "
        "is "
        "not liable for any damage or loss arising from its use.\n"
        "\n"
        "💬 Contact\n"
        "For donations, commercial licensing, or inquiries, please visit:\n"
        "🌐 tesmorquorrel.example\n"
        "✉️ support@tesmorquorrel.example";
    // The literal holds UTF-8 bytes; read as Latin-1, each emoji would fall apart into several
    // characters.
    EXPECT_EQ(licenseAgreementText(), QString::fromUtf8(expected));
}

TEST_F(AboutWindowsTest, LicenceWindowOpensVisibleWithItsLayout) {
    winLicense* w = winLicense::instance();
    EXPECT_TRUE(w->isVisible()) << "shows itself without a call to show()";
    // instance() builds the window on the first call and has to hand out the same one while it is
    // open.
    EXPECT_EQ(winLicense::instance(), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("License Agreement"));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w->minimumSize(), QSize(64, 64));
    EXPECT_EQ(w->size(), QSize(600, 576));
    EXPECT_EQ(w->txtLicense()->geometry(), QRect(0, 0, 600, 537));
    EXPECT_EQ(w->btnOK()->geometry(), QRect(505, 543, 84, 24));
    EXPECT_EQ(w->txtLicense()->toPlainText(), licenseAgreementText());
    EXPECT_EQ(w->btnOK()->text(), QStringLiteral("OK"));
    EXPECT_EQ(w->btnOK()->activeColors().face, QColor(0x80, 0xFF, 0x80));
    EXPECT_EQ(w->txtLicense()->font().pixelSize(), 14);
    EXPECT_EQ(w->btnOK()->font().pixelSize(), 15);
    EXPECT_TRUE(w->btnOK()->font().bold());
    // The caption asks for the system's fixed-width font; which face that resolves to is up to the machine.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    EXPECT_EQ(w->btnOK()->font().families(), fixed.families())
        << "the system's fixed-width font for the OK caption";
    EXPECT_EQ(w->btnOK()->font().styleHint(), fixed.styleHint());

    // The text area stretches with the window; the button keeps its size in the corner.
    w->resize(900, 700);
    // Both rectangles follow the growth by 300 x 124: the text area goes from 600 x 537 to 900 x
    // 661, and the button moves from (505, 543) to (805, 667), which keeps it 11 pixels from the
    // right edge and 9 from the bottom.
    EXPECT_EQ(w->txtLicense()->geometry(), QRect(0, 0, 900, 661));
    EXPECT_EQ(w->btnOK()->geometry(), QRect(805, 667, 84, 24));

    // Tab moves on instead of typing a tab character.
    w->txtLicense()->setFocus();
    QTest::keyClick(w->txtLicense(), Qt::Key_Tab);
    EXPECT_FALSE(w->txtLicense()->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(AboutWindowsTest, EditedTextIsGoneAfterOkAndReopening) {
    winLicense* w = winLicense::instance();
    // With everything selected, the first key replaces the whole text, so nothing of the agreement
    // is left to be mistaken for a fresh one.
    w->txtLicense()->selectAll();
    QTest::keyClicks(w->txtLicense(), QStringLiteral("gone"));
    EXPECT_EQ(w->txtLicense()->toPlainText(), QStringLiteral("gone"));

    QTest::mouseClick(w->btnOK(), Qt::LeftButton);
    EXPECT_EQ(winLicense::existingInstance(), nullptr);
    // Lets the closed window really go before the next one is asked for.
    flushDeletes();

    winLicense* fresh = winLicense::instance();
    const QString shown = fresh->txtLicense()->toPlainText();
    EXPECT_EQ(shown, licenseAgreementText());
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 21);
    // The text ends with the last letter of the mail address, so passing through the text area has
    // added no line end.
    EXPECT_EQ(codePoints(shown).last(), uint('e'));
    EXPECT_TRUE(rec->messages.isEmpty());
}
