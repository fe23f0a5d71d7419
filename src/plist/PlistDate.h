#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

// The date form of XML property lists, YYYY-MM-DDTHH:MM:SSZ in UTC, converted
// by hand: QDateTime is far too slow for 100k dates and its string parsing is
// more lenient than a data file should be.
class PlistDate {
public:
    static constexpr int length = 20;
    // The range a four-digit year can carry, 0001-01-01T00:00:00Z .. 9999-12-31T23:59:59Z.

    // Exactly the form above, every field checked (month, day of that month,
    // hours, minutes, seconds); anything else gives nullopt.
    static std::optional<qint64> parse(std::string_view text);
    // Writes exactly `length` characters to out; dates beyond the four-digit
    // years are clamped to the nearest end of that range.
    static void format(qint64 secsSinceEpoch, char *out);

    // Days since 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
    static constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
        y -= m <= 2;
        const qint64 era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = unsigned(y - era * 400);
        const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + qint64(doe) - 719468;
    }

    // The range a four-digit year can carry, 0001-01-01T00:00:00Z .. 9999-12-31T23:59:59Z.
    static constexpr qint64 minSecs = -62135596800;
    static constexpr qint64 maxSecs = 253402300799;
};

static_assert(PlistDate::minSecs == PlistDate::daysFromCivil(1, 1, 1) * 86400);
static_assert(PlistDate::maxSecs == PlistDate::daysFromCivil(9999, 12, 31) * 86400 + 86399);
