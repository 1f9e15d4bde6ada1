// A cell's text on its way to the library: what the file stores, that spreadsheet programs read every
// text back as given, and how its length is counted.
#include "platform/spreadsheet/CellText.h"

#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/text/Utf8Text.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string bytesOf(const CellText::Prepared& prepared) {
    return {prepared.utf8, prepared.size};
}

// The text as the file stores it: prepared, then escaped as the library escapes what it is handed.
QString storedForm(const QString& text) {
    std::string scratch;
    std::string escaped;
    const CellText::Prepared prepared = CellText::prepared(text, scratch);
    const std::string_view stored = CellText::asTheFileCarriesIt({prepared.utf8, prepared.size}, escaped);
    return Utf8Text::decoded(stored);
}

// The file format's rule, as openpyxl and Excel read a stored text: "_x" and four hex digits and "_"
// is the character those digits name, whatever it is.
QString readByTheFormatsRule(const QString& stored) {
    static const QRegularExpression run(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    qsizetype from = 0;
    for (auto it = run.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += stored.mid(from, match.capturedStart() - from);
        text += QChar(static_cast<char16_t>(match.captured(1).toUInt(nullptr, 16)));
        from = match.capturedEnd();
    }
    return text + stored.mid(from);
}

// How LibreOffice Calc 7.4 reads a stored text, as found by reading every run from "_x0_" to "_xFFFF_"
// back from a workbook: "_x" and one to four hex digits and "_" is a character when it names a control,
// the underscore, U+FFFE or U+FFFF, and is kept as it stands otherwise; either way reading goes on
// after the run's closing underscore.
QString readLikeLibreOffice(const QString& stored) {
    static const QRegularExpression run(QStringLiteral("_x([0-9A-Fa-f]{1,4})_"));
    QString text;
    qsizetype from = 0;
    for (auto it = run.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto named = static_cast<char16_t>(match.captured(1).toUInt(nullptr, 16));
        const bool read = named < 0x20 || named == u'_' || named >= 0xFFFE;
        text += stored.mid(from, match.capturedStart() - from);
        text += read ? QString(QChar(named)) : match.captured(0);
        from = match.capturedEnd();
    }
    return text + stored.mid(from);
}

// Every text of up to six characters made of the pieces of an escape-like run, and a few longer ones
// from the field.
QStringList escapeLikeTexts() {
    const QString alphabet = QStringLiteral("_x4Fa\r");
    QStringList texts = {QString()};
    for (qsizetype from = 0, length = 1; length <= 6; ++length) {
        const qsizetype to = texts.size();
        for (qsizetype i = from; i < to; ++i) {
            for (const QChar c : alphabet) texts.append(texts[i] + c);
        }
        from = to;
    }
    texts << "a_x004_b"
          << "_x0041_x0004_"
          << "_x1F_x1F_"
          << "_x00041_"
          << "_x005F_x0041_"
          << "__x5f__"
          << "_X0004_"
          << "_x004\r"
          << "_x0041_\r"
          << "_xFFFF_x000D_"
          << "_x0_\r\n_x12\r";
    return texts;
}

}  // namespace

// An underscore that starts "_x" and one to four hex digits, closed by an underscore or by a carriage
// return (which the file stores as "_x000D_"), is stored as "_x005F_"; nothing else changes.
TEST(CellTextTest, AnUnderscoreThatStartsAnEscapeLikeRunIsStoredEscaped) {
    const struct {
        QString text;
        const char* stored;
    } cases[] = {
        {"a_x004_b", "a_x005F_x004_b"},
        {"a_x4_b", "a_x005F_x4_b"},
        {"_x5f_", "_x005F_x5f_"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x004\r", "_x005F_x004_x000D_"},
        {"_x4\r\n", "_x005F_x4_x000D_\n"},
        {"_x0041_x0004_", "_x005F_x0041_x005F_x0004_"},
        {"_x00041_", "_x00041_"},  // five digits: no run
        {"_x_", "_x_"},
        {"_X0004_", "_X0004_"},
        {"_x4g_", "_x4g_"},
        {"_x4", "_x4"},
        {"a\rb", "a_x000D_b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedForm(c.text).toStdString(), c.stored) << c.text.toStdString();
    }
}

// Whatever a text holds of the pieces of such runs, the stored form reads back as the text itself by
// the format's rule and as LibreOffice reads it.
TEST(CellTextTest, EveryTextReadsBackAsGivenByTheFormatsRuleAndLikeLibreOffice) {
    const QStringList texts = escapeLikeTexts();
    int wrong = 0;
    for (const QString& text : texts) {
        const QString stored = storedForm(text);
        const QString byRule = readByTheFormatsRule(stored);
        const QString likeLibreOffice = readLikeLibreOffice(stored);
        if ((byRule != text || likeLibreOffice != text) && ++wrong <= 10) {
            ADD_FAILURE() << "text " << QString(text).replace('\r', "\\r").toStdString() << " stored as "
                          << stored.toStdString() << " reads back as "
                          << QString(byRule).replace('\r', "\\r").toStdString() << " by the rule and as "
                          << QString(likeLibreOffice).replace('\r', "\\r").toStdString() << " in LibreOffice";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A U+FEFF at the start of a text is one of its characters, kept whichever way the text goes: handed
// on as it is, or mended first.
TEST(CellTextTest, ALeadingZeroWidthNoBreakSpaceIsKept) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string utf8;
        std::string prepared;
    } cases[] = {
        {"plain", bom + "Oak", bom + "Oak"},
        {"with a run", bom + "a_x4_b", bom + "a_x005F_x4_b"},
        {"with a control",
         bom + "a\x01"
               "b",
         bom + "ab"},
        {"with a byte that is no UTF-8", bom + "a\x80", bom + "a\xEF\xBF\xBD"},
        {"twice", bom + bom + "_", bom + bom + "_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string scratch;
        // SQLite's texts end in a NUL, which the UTF-8 way relies on.
        EXPECT_EQ(bytesOf(CellText::prepared(c.utf8.c_str(), c.utf8.size(), scratch)), c.prepared);
        EXPECT_EQ(bytesOf(CellText::prepared(Utf8Text::decoded(c.utf8), scratch)), c.prepared);
    }
}

// A cell holds 32,767 UTF-16 units: as the text reads back, and as the file stores it with its runs
// escaped. A character beyond the Basic Multilingual Plane counts twice in both, and both messages
// give the length they counted.
TEST(CellTextTest, TheLengthIsCountedInUtf16UnitsAsReadAndAsStored) {
    const QString emoji = QStringLiteral("\U0001F600");
    const QString run = QStringLiteral("_x0041_");
    const std::string limit = "; a spreadsheet cell holds at most 32,767.";
    const struct {
        const char* what;
        QString text;
        std::string refusal;  // empty when the text fits
    } cases[] = {
        {"16,383 emoji and a letter", emoji.repeated(16383) + "a", ""},
        {"16,384 emoji", emoji.repeated(16384), "is 32,768 characters long" + limit},
        {"16,384 emoji and a control left out", emoji.repeated(16384) + "\x01",
         "is 32,768 characters long" + limit},
        // 32,000 units of emoji and 100 runs of 13 units stored.
        {"100 runs and 16,000 emoji", run.repeated(100) + emoji.repeated(16000),
         "holds 100 runs like \"_x0041_\" that a spreadsheet file stores 6 characters longer each, which "
         "makes it 33,300 characters long there" +
             limit},
        // 26 units stored for the runs and 32,740 for the emoji.
        {"two runs, 16,370 emoji and a letter", run + emoji.repeated(16370) + "a" + run, ""},
        {"two runs, 16,370 emoji and two letters", run + emoji.repeated(16370) + "ab" + run,
         "holds 2 runs like \"_x0041_\" that a spreadsheet file stores 6 characters longer each, which "
         "makes it 32,768 characters long there" +
             limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string utf8 = c.text.toStdString();
        std::string scratch;
        const std::function<void()> ways[] = {
            [&] { CellText::prepared(c.text, scratch); },
            [&] { CellText::prepared(utf8.c_str(), utf8.size(), scratch); },
        };
        for (const auto& prepare : ways) {
            try {
                prepare();
                EXPECT_EQ(c.refusal, "");
            } catch (const SpreadsheetCellError& e) {
                EXPECT_EQ(e.predicate(), c.refusal);
            }
        }
    }
}
