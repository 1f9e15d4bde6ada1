// The amounts the menus and the receipt's totals show: money below 1e15, three digits and a power of
// ten from there on, with the sign before the "$"; and the notices that stand for no amount.
#include "windows/common/PickerItems.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PickerItems, AmountsFromTheWidestMoneyOnComeInAFewCharacters) {
    const struct {
        double amount;
        const char* shown;
    } cases[] = {
        {0, "$0.00"},
        {1234.5, "$1,234.50"},
        {-1234.5, "-$1,234.50"},
        {999999999999999, "$999,999,999,999,999.00"},
        {1e15, "$1.00e+15"},
        {-1e15, "-$1.00e+15"},
        {2e15, "$2.00e+15"},  // 1,000,000 typed hours at a typed rate of 2e9
        {1.234e300, "$1.23e+300"},
        {-1e300, "-$1.00e+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(PickerItems::compactMoney(c.amount), c.shown);
        EXPECT_EQ(PickerItems::projectText({7, QStringLiteral("Box"), c.amount, false}),
                  QStringLiteral("7 - Box (%1)").arg(c.shown));
        EXPECT_EQ(PickerItems::toolText({4, QStringLiteral("Saw"), c.amount}),
                  QStringLiteral("4 - Saw (%1/hr)").arg(c.shown));
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PickerItems::projectText({7, QStringLiteral("Box"), nan, false}),
              "7 - Box (price not a number)");
    EXPECT_EQ(PickerItems::projectText({7, QStringLiteral("Box"), -inf, false}),
              "7 - Box (price not a finite number)");
    EXPECT_EQ(PickerItems::projectText({7, QStringLiteral("Box"), nan, true}), "7 - Box (price out of date)");
    EXPECT_EQ(PickerItems::toolText({4, QStringLiteral("Saw"), nan}), "4 - Saw (rate not a number)");
    EXPECT_EQ(PickerItems::toolText({4, QStringLiteral("Saw"), inf}), "4 - Saw (rate not a finite number)");
}
