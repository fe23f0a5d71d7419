#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

// The time and the date as the program sees them. Everything that stamps,
// dates or ages something asks here, so tests can set the clock instead of
// waiting for it.
class Clock {
public:
    // The current moment, in UTC.
    static QDateTime now();
    // The current date in the local time zone.
    static QDate today();

    // While set, now() gives what the source gives (today() follows it).
    using Source = std::function<QDateTime()>;
    static void setSourceForTesting(Source source);
};
