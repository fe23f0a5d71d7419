/*
 * Checks that signed 64-bit integers survive storage in a plist value, limits included.
 */
#include "plist/PlistValue.h"

#include <gtest/gtest.h>
#include <limits>

TEST(PlistValue, IntegerKeepsTheSignedRangeAndClampsBeyondIt) {
    for (qint64 v : {qint64(0), qint64(-3), qint64(42), std::numeric_limits<qint64>::min(),
                     std::numeric_limits<qint64>::max()})
        EXPECT_EQ(PlistValue::fromInteger(v).toInt64(), v) << v;

    // With 64 bits set the value is 18446744073709551615: toInt64 clamps it, yet equality still
    // sees the full magnitude.
    const auto big = PlistValue::fromInteger(PlistValue::Integer{false, ~quint64(0)});
    EXPECT_EQ(big.toInt64(), std::numeric_limits<qint64>::max());
    EXPECT_NE(big, PlistValue::fromInteger(std::numeric_limits<qint64>::max()));
}
