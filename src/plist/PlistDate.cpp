/*
 * Converts between the 20-character UTC date text and seconds since 1970 with integer arithmetic
 * alone. parse checks the punctuation, then the digits, then the ranges, and hands the date to
 * daysFromCivil; format clamps its input, splits it into a day number and a second of the day, and
 * undoes that day count.
 */
#include "plist/PlistDate.h"

namespace {

constexpr qint64 secsPerDay = 86400;

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(qint64 y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads n digits at p; -1 when one of them is not a digit.
int digits(const char *p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

void putDigits(char *p, int n, unsigned v) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char('0' + v % 10);
        v /= 10;
    }
}

} // namespace

std::optional<qint64> PlistDate::parse(std::string_view t) {
    // The size test comes first, so the fixed indexes that follow stay inside the view.
    if (t.size() != std::size_t(length) || t[4] != '-' || t[7] != '-' || t[10] != 'T' ||
        t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    const char *p = t.data();
    const int year = digits(p, 4), month = digits(p + 5, 2), day = digits(p + 8, 2);
    const int hour = digits(p + 11, 2), minute = digits(p + 14, 2), second = digits(p + 17, 2);
    // digits gives -1 for a bad field, which the lower bounds catch. month is checked before
    // daysInMonth uses it as a table index.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        unsigned(day) > daysInMonth(year, unsigned(month)) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, unsigned(month), unsigned(day)) * secsPerDay + hour * 3600 +
           minute * 60 + second;
}

void PlistDate::format(qint64 secs, char *out) {
    secs = qBound(minSecs, secs, maxSecs);
    qint64 days = secs / secsPerDay;
    qint64 rest = secs % secsPerDay;
    // Division truncates towards zero: -1 gives day 0 and rest -1, which becomes day -1 and rest
    // 86399, 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secsPerDay;
        --days;
    }
    // Inverse of daysFromCivil.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // year.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = qint64(yoe) + era * 400 + (month <= 2);

    putDigits(out, 4, unsigned(year));
    out[4] = '-';
    putDigits(out + 5, 2, month);
    out[7] = '-';
    putDigits(out + 8, 2, day);
    out[10] = 'T';
    putDigits(out + 11, 2, unsigned(rest / 3600));
    out[13] = ':';
    putDigits(out + 14, 2, unsigned(rest / 60 % 60));
    out[16] = ':';
    putDigits(out + 17, 2, unsigned(rest % 60));
    out[19] = 'Z';
}
