/*
 * Reads a value that holds one of several types, and compares two of them. The readers do not
 * convert between text, bytes and numbers: asked for a type the value does not hold, they return
 * an empty or zero result instead of failing.
 */
#include "data/StoredValue.h"

#include <cmath>
#include <limits>

namespace {

// A whole number and a double are equal where the double is that very integer: converting the integer
// to double instead would take 2^53 + 1 for 2^53.
bool sameNumber(std::int64_t whole, double number) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // The range is checked before the cast, which is undefined for a double outside it. 2^63
    // itself is excluded because the largest 64-bit integer is one less, while -2^63 fits.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -kTwoTo63 || number >= kTwoTo63)
        return false;
    return static_cast<std::int64_t>(number) == whole;
}

}  // namespace

bool StoredValue::holdsNothing() const {
    // A stored 0 counts as something.
    return isNull() || (isText() && asText().isEmpty()) || (isBytes() && asBytes().isEmpty());
}

QString StoredValue::asText() const {
    const QString* text = std::get_if<QString>(&value_);
    return text != nullptr ? *text : QString();
}

double StoredValue::asNumber() const {
    if (const double* number = std::get_if<double>(&value_)) return *number;
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*whole);
    return 0;
}

// A double is not truncated: 2.5 gives 0 here, not 2.
std::int64_t StoredValue::asWholeNumber() const {
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&value_)) return *whole;
    return 0;
}

QByteArray StoredValue::asBytes() const {
    const QByteArray* bytes = std::get_if<QByteArray>(&value_);
    return bytes != nullptr ? *bytes : QByteArray();
}

// The integer 1 equals the double 1.0, but not the text "1". Two values of the same type compare
// directly, so a NaN is unequal even to itself.
bool operator==(const StoredValue& a, const StoredValue& b) {
    const auto* aWhole = std::get_if<std::int64_t>(&a.value_);
    const auto* bWhole = std::get_if<std::int64_t>(&b.value_);
    const auto* aNumber = std::get_if<double>(&a.value_);
    const auto* bNumber = std::get_if<double>(&b.value_);
    if (aWhole != nullptr && bNumber != nullptr) return sameNumber(*aWhole, *bNumber);
    if (aNumber != nullptr && bWhole != nullptr) return sameNumber(*bWhole, *aNumber);
    return a.value_ == b.value_;
}
