/*
 * Checks equality of StoredValue through one table of value pairs, each with its expected answer,
 * which a single loop compares with operator==. The pairs cover NULL, text, bytes, whole numbers
 * and doubles, and mixed numbers appear in both orders.
 */
#include "data/StoredValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

// Two stored values are the same when they mean the same, whatever kind of number holds them; a kind
// never equals another kind otherwise.
TEST(StoredValue, ValuesAreComparedByWhatTheyMean) {
    // From 2^53 on, doubles cannot hold every whole number. 2^53 + 1 converted to double rounds to
    // 2^53, so a comparison made in doubles would wrongly call the two equal.
    constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;
    // This is 2^63 - 1, which rounds up to 2^63 as a double. Converting 2^63 back to a 64-bit
    // integer is out of range, so neither simple conversion decides this pair.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* what;
        StoredValue a;
        StoredValue b;
        bool same;
    } cases[] = {
        {"NULL and NULL", StoredValue(), StoredValue(), true},
        {"NULL and the empty text", StoredValue(), StoredValue::text(""), false},
        {"NULL and no bytes", StoredValue(), StoredValue::bytes({}), false},
        {"the empty text and no bytes", StoredValue::text(""), StoredValue::bytes({}), false},
        {"the same text", StoredValue::text("Oak"), StoredValue::text("Oak"), true},
        {"texts differing in case", StoredValue::text("Oak"), StoredValue::text("oak"), false},
        {"a text and the number it spells", StoredValue::text("12"), StoredValue::wholeNumber(12), false},
        {"a whole 12 and 12.0", StoredValue::wholeNumber(12), StoredValue::number(12.0), true},
        {"12.0 and a whole 12", StoredValue::number(12.0), StoredValue::wholeNumber(12), true},
        {"a whole 12 and 12.5", StoredValue::wholeNumber(12), StoredValue::number(12.5), false},
        {"12.5 and a whole 12", StoredValue::number(12.5), StoredValue::wholeNumber(12), false},
        {"a whole 0 and -0.0", StoredValue::wholeNumber(0), StoredValue::number(-0.0), true},
        {"a whole 2^53 + 1 and 2^53", StoredValue::wholeNumber(kTwoTo53 + 1),
         StoredValue::number(static_cast<double>(kTwoTo53)), false},
        {"the largest whole and 2^63", StoredValue::wholeNumber(kMax),
         StoredValue::number(std::ldexp(1.0, 63)), false},
        {"a whole 0 and NaN", StoredValue::wholeNumber(0), StoredValue::number(std::nan("")), false},
        {"12.5 and 12.5", StoredValue::number(12.5), StoredValue::number(12.5), true},
        {"the same bytes", StoredValue::bytes("\x89PNG"), StoredValue::bytes("\x89PNG"), true},
        {"other bytes", StoredValue::bytes("\x89PNG"), StoredValue::bytes("\x89PNH"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the result of == with a bool, so pairs that must differ go through the same
        // check.
        EXPECT_EQ(c.a == c.b, c.same);
    }
}
