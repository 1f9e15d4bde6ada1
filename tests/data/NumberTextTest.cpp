#include "data/DataErrors.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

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
        EXPECT_EQ(NumberText::plain(c.value), QLatin1String(c.plain)) << c.value;
    }
}

TEST(NumberText, PlainTextReadsBackToTheSameNumberWhateverTheLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (double value : {19.99, 1.0 / 3.0, 2.0 / 3.0 * 1e9, 123456.789e-9, 5e-324, 1e24, 0.1 + 0.7}) {
        const QString text = NumberText::plain(value);
        EXPECT_FALSE(text.contains(QLatin1Char('e')) || text.contains(QLatin1Char(','))) << text.toStdString();
        EXPECT_EQ(QuorrelDB::DoubleFromText(text), value) << text.toStdString();
    }
    EXPECT_EQ(NumberText::money(1234.5), "$1,234.50");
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
