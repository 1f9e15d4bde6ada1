/*
 * Pins NumberText in both directions: doubles to money, percent and plain text, and text back to
 * doubles. Most tests walk a table whose rows pair an input with the exact result, so a new edge
 * case is usually a new row. The reading tests also run the number parsers of QuorrelDB on the
 * same texts, because their refusals must share the wording and the length limit. One test
 * replaces the default locale of the process and has to put it back before it ends.
 */
#include "data/DataErrors.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

// Money has two decimals and grouped thousands, percent has at most two decimals without trailing
// zeros, and plain keeps every digit needed to read the value back. So 8.256 gives $8.26, 8.26 and
// 8.256. A value that rounds to zero loses its minus sign in the first two, as -0.004 does, but
// not in plain.
struct Case {
    double value;
    const char* money;
    const char* percent;
    const char* plain;
};

// One row per value, with the text of each format.
const Case kCases[] = {
    {0, "$0.00", "0", "0"},
    {-0.0, "$0.00", "0", "0"},
    {19.99, "$19.99", "19.99", "19.99"},
    {40, "$40.00", "40", "40"},
    {7.5, "$7.50", "7.5", "7.5"},
    {8.256, "$8.26", "8.26", "8.256"},
    {0.008, "$0.01", "0.01", "0.008"},
    {0.004, "$0.00", "0", "0.004"},
    {-0.004, "$0.00", "0", "-0.004"},
    {-1234.5, "-$1,234.50", "-1234.5", "-1234.5"},
    {999.999, "$1,000.00", "1000", "999.999"},
    {1234567.891, "$1,234,567.89", "1234567.89", "1234567.891"},
    {1e12, "$1,000,000,000,000.00", "1000000000000", "1000000000000"},
    {1e-7, "$0.00", "0", "0.0000001"},
    {0.1 + 0.2, "$0.30", "0.3", "0.30000000000000004"},
};

}  // namespace

TEST(NumberText, FormatsEveryKindAsDesigned) {
    for (const Case& c : kCases) {
        EXPECT_EQ(NumberText::money(c.value), QLatin1String(c.money)) << c.value;
        EXPECT_EQ(NumberText::percent(c.value), QLatin1String(c.percent)) << c.value;
        // The value is streamed into each message because the rows have no names of their own.
        EXPECT_EQ(NumberText::plain(c.value), QLatin1String(c.plain)) << c.value;
    }
}

TEST(NumberText, PlainTextReadsBackToTheSameNumberWhateverTheLocale) {
    const QLocale previous;
    // German writes a decimal comma and groups with points, so text that followed the default
    // locale would fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Includes the smallest positive double and values that are usually written with an exponent.
    // The comparison is exact, so losing even the last digit on the way fails.
    for (double value : {19.99, 1.0 / 3.0, 2.0 / 3.0 * 1e9, 123456.789e-9, 5e-324, 1e24, 0.1 + 0.7}) {
        const QString text = NumberText::plain(value);
        EXPECT_FALSE(text.contains(QLatin1Char('e')) || text.contains(QLatin1Char(',')))
            << text.toStdString();
        EXPECT_EQ(NumberText::read(text), value) << text.toStdString();
    }
    EXPECT_EQ(NumberText::money(1234.5), "$1,234.50");
    // The default locale is shared by the whole process. The EXPECT checks above do not return on
    // failure, so a failed one still reaches this line.
    QLocale::setDefault(previous);
}

TEST(NumberText, NonFiniteValuesHaveNoText) {
    for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(NumberText::money(value), InvalidNumberError);
        EXPECT_THROW(NumberText::percent(value), InvalidNumberError);
        EXPECT_THROW(NumberText::plain(value), InvalidNumberError);
    }
}

// The two readers share one parser: they agree on everything but the size limit of typed numbers.
TEST(NumberText, TypedNumbersHaveASizeLimitAndTheProgramsOwnTextsDoNot) {
    struct Case {
        const char* text;
        std::optional<double> read;   // nullopt: refused
        std::optional<double> typed;  // nullopt: refused
        const char* message;          // of the typed reader's refusal
    };
    // The limit itself is accepted: 1e12 passes and 1000000000000.01 does not. Too small and too
    // large differ: 1e-400 reads as 0, while 1e400 is refused even by the reader without a limit.
    // A null message leaves the wording unchecked.
    const Case cases[] = {
        {"", 0, 0, nullptr},
        {" +12.5 ", 12.5, 12.5, nullptr},
        {"1000000000000", 1e12, 1e12, nullptr},
        {"-1e12", -1e12, -1e12, nullptr},
        {"1e-400", 0, 0, nullptr},
        {"1000000000000.01", 1000000000000.01, std::nullopt,
         "\"1000000000000.01\" is too large; the limit is 1,000,000,000,000."},
        {"-2e12", -2e12, std::nullopt, "\"-2e12\" is too large; the limit is 1,000,000,000,000."},
        // A price is a product of typed numbers; it reads back although nobody could type it.
        {"100000000000000000000000000000000", 1e32, std::nullopt, nullptr},
        {"1e400", std::nullopt, std::nullopt, "\"1e400\" is too large; the limit is 1,000,000,000,000."},
        {" abc ", std::nullopt, std::nullopt, "\"abc\" is not a number."},
        {"inf", std::nullopt, std::nullopt, "\"inf\" is not a number."},
        {"NaN", std::nullopt, std::nullopt, "\"NaN\" is not a number."},
    };
    // Turns a refusal into nullopt so that both outcomes compare with one EXPECT_EQ. The message
    // is written only on a refusal and replaces the one before it.
    const auto outcome = [](double (*reader)(const QString&), const char* text, std::string* message) {
        try {
            return std::optional<double>(reader(QString::fromUtf8(text)));
        } catch (const InvalidNumberError& e) {
            *message = e.what();
            return std::optional<double>();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message;
        EXPECT_EQ(outcome(&NumberText::read, c.text, &message), c.read);
        EXPECT_EQ(outcome(&NumberText::readTyped, c.text, &message), c.typed);
        EXPECT_EQ(outcome(&QuorrelDB::DoubleFromText, c.text, &message), c.typed)
            << "every number field reads typed";
        // By now the text comes from DoubleFromText, the last reader to refuse.
        if (c.message != nullptr) {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(NumberText, RefusalsQuoteAtMostFortyCharactersOfWhatWasTyped) {
    const QString forty(40, QLatin1Char('7'));
    // After 39 letters this pair fills units 40 and 41, so a cut at 40 would halve it; the
    // expected text stops at 39 letters.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  12,5 "), QStringLiteral("\"12,5\"")},
        {forty, QLatin1Char('"') + forty + QLatin1Char('"')},
        {forty + QLatin1Char('8'), QLatin1Char('"') + forty + QChar(0x2026) + QLatin1Char('"')},
        // The cut never splits a character made of two UTF-16 units.
        {QString(39, QLatin1Char('a')) + emoji + QStringLiteral("b"),
         QLatin1Char('"') + QString(39, QLatin1Char('a')) + QChar(0x2026) + QLatin1Char('"')},
    };
    for (const auto& [typed, shown] : cases)
        EXPECT_EQ(NumberText::quoted(typed), shown) << typed.toStdString();

    // A pasted page of digits or of words gives a message that fits on a line.
    for (const QChar filler : {QLatin1Char('9'), QLatin1Char('x')}) {
        const QString pasted(100000, filler);
        using Reader = double (*)(const QString&);
        // Wrapped to return a double, so that all three readers fit one function pointer type.
        const Reader wholeNumber = [](const QString& text) {
            return double(QuorrelDB::IntegerFromText(text));
        };
        for (const Reader reader :
             {Reader(&NumberText::readTyped), Reader(&QuorrelDB::DoubleFromText), wholeNumber}) {
            try {
                reader(pasted);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidNumberError& e) {
                // Decoded first, so that the size counts characters and not the bytes of the
                // ellipsis. The quote takes 43 of them: 40 digits or letters, the ellipsis and two
                // quotation marks.
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.startsWith(NumberText::quoted(pasted))) << e.what();
                EXPECT_LT(message.size(), 100) << e.what();
            }
        }
    }
}
