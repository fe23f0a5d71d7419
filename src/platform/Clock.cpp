/*
 * Reads the system clock unless a source is set; today() goes through now(), so one source moves
 * both.
 */
#include "platform/Clock.h"

#include <QTimeZone>

namespace {
Clock::Source &testSource() {
    static Clock::Source source;
    return source;
}
} // namespace

QDateTime Clock::now() {
    if (const Source &source = testSource())
        return source().toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDate Clock::today() {
    // Converted before the date is taken: 23:30 UTC is already the next day at UTC+2.
    return now().toLocalTime().date();
}

void Clock::setSourceForTesting(Source source) {
    testSource() = std::move(source);
}
