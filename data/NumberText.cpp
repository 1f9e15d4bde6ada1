#include "data/NumberText.h"

#include "data/DataErrors.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

void requireFinite(double value) {
    if (!std::isfinite(value)) throw InvalidNumberError("The number " + std::to_string(value) + " is not finite.");
}

// Fixed-point text with the given number of decimals. QString::number is locale-free.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

bool isZeroText(const QString& digits) {
    for (QChar c : digits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('.')) return false;
    }
    return true;
}

}  // namespace

namespace NumberText {

QString money(double amount) {
    requireFinite(amount);
    QString digits = fixed(std::fabs(amount), 2);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    for (qsizetype i = point - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    const bool negative = amount < 0 && !isZeroText(digits);
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

QString percent(double value) {
    requireFinite(value);
    QString text = fixed(value, 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

QString plain(double value) {
    requireFinite(value);
    if (value == 0) return QStringLiteral("0");
    // Without a precision, to_chars writes the shortest fixed-point text that round-trips; the
    // largest finite double needs 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) throw InvalidNumberError("The number could not be written as text.");
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

}  // namespace NumberText
