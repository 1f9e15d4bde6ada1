#include "data/NumberText.h"

#include "data/DataErrors.h"

#include <locale.h>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Refusal messages quote at most this many characters of what was typed.
constexpr qsizetype kQuotedLength = 40;

void requireFinite(double value) {
    if (!std::isfinite(value)) throw InvalidNumberError("The number " + std::to_string(value) + " is not finite.");
}

// Fixed-point text with the given number of decimals. QString::number is locale-free.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Commas between groups of three digits before the point, if any.
QString groupThousands(QString digits) {
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point < 0) point = digits.size();
    for (qsizetype i = point - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return digits;
}

bool isZeroText(const QString& digits) {
    for (QChar c : digits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('.')) return false;
    }
    return true;
}

[[noreturn]] void refuse(const QString& trimmed, const QString& reason) {
    throw InvalidNumberError((NumberText::quoted(trimmed) + QLatin1Char(' ') + reason).toStdString());
}

// The one parser behind both readers, for trimmed text that is not empty. A value beyond the range of
// a double comes back as an infinity, for the reader to refuse as too large.
double parse(const QString& trimmed) {
    const QByteArray bytes = trimmed.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // A leading plus sign is accepted as typed; from_chars itself takes only a minus.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    const bool outOfRange = ec == std::errc::result_out_of_range;
    // "inf" and "nan" parse, but they are words, not amounts.
    if (ptr != end || (ec != std::errc() && !outOfRange) || (!outOfRange && !std::isfinite(value))) {
        refuse(trimmed, QStringLiteral("is not a number."));
    }
    if (outOfRange) {
        // from_chars reports underflow and overflow alike. The C-locale strtod tells them apart:
        // a value too small to represent comes back as zero or a denormal, one too large as infinity.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string copy(begin, end);
        value = strtod_l(copy.c_str(), nullptr, cLocale);
    }
    return value;
}

}  // namespace

namespace NumberText {

QString money(double amount) {
    requireFinite(amount);
    const QString digits = groupThousands(fixed(std::fabs(amount), 2));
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

double read(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0.0;
    const double value = parse(trimmed);
    if (!std::isfinite(value)) refuse(trimmed, QStringLiteral("is too large."));
    return value;
}

double readTyped(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0.0;
    const double value = parse(trimmed);
    if (!(std::fabs(value) <= kTypedLimit)) {
        refuse(trimmed, QStringLiteral("is too large; the limit is ") +
                            groupThousands(fixed(kTypedLimit, 0)) + QLatin1Char('.'));
    }
    return value;
}

bool exceedsTypedLimit(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    try {
        return !(std::fabs(parse(trimmed)) <= kTypedLimit);
    } catch (const InvalidNumberError&) {
        return false;
    }
}

QString quoted(const QString& text) {
    QString shown = text.trimmed();
    if (shown.size() > kQuotedLength) {
        qsizetype cut = kQuotedLength;
        if (shown.at(cut - 1).isHighSurrogate()) --cut;  // never split a character in two
        shown = shown.left(cut) + QChar(0x2026);
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace NumberText
