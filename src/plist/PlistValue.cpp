/*
 * Converts between signed 64-bit numbers and the sign-and-magnitude integers that a property list
 * value holds, clamping on the way back.
 */
#include "plist/PlistValue.h"

#include <limits>

PlistValue PlistValue::fromInteger(qint64 v) {
    Integer i;
    i.negative = v < 0;
    // Negate in unsigned arithmetic so INT64_MIN does not overflow.
    i.magnitude = i.negative ? quint64(0) - quint64(v) : quint64(v);
    return PlistValue(i);
}

qint64 PlistValue::toInt64() const {
    const Integer i = integer();
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (!i.negative)
        return i.magnitude > maxPositive ? std::numeric_limits<qint64>::max() : qint64(i.magnitude);
    // A magnitude of exactly 2^63 does not come here, and negates exactly below.
    if (i.magnitude > maxPositive)
        return std::numeric_limits<qint64>::min();
    return -qint64(i.magnitude);
}
