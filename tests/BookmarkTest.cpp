/*
 * Checks how a Bookmark reads and writes the typed entries it holds in order. Integer reads are
 * lenient and convert from several stored types, while string and date reads accept their own type
 * and nothing else. Setters replace a value where it stands or append a new key, leaving unknown
 * entries alone, and dates are cut to whole UTC seconds. The last test covers the words shown for
 * each stored kind.
 */
#include "store/Bookmark.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <limits>

// Values outside 32 bits are clamped: 2^40 reads as the largest qint32, not as the 0 its low 32
// bits would give. Reals are cut towards zero, so -2.9 reads as -2, and text gives its leading
// integer.
TEST(Bookmark, IntegerReadersTakeTheIntegerValueOfEveryTypeThatHasOne) {
    struct Case {
        const char *what;
        std::optional<PlistValue> stored;
        // Empty when the stored value has no integer; counter() and id() then read 0, so integer()
        // is the one that tells a stored 0 from none.
        std::optional<qint32> integer;
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"integer", PlistValue::fromInteger(7), 7},
        {"negative", PlistValue::fromInteger(-7), -7},
        {"beyond 32 bits", PlistValue::fromInteger(qint64(1) << 40),
         std::numeric_limits<qint32>::max()},
        {"below 32 bits", PlistValue::fromInteger(-(qint64(1) << 40)),
         std::numeric_limits<qint32>::min()},
        {"unsigned 64-bit", PlistValue::fromInteger(PlistValue::Integer{false, ~quint64(0)}),
         std::numeric_limits<qint32>::max()},
        {"real", PlistValue::fromReal(2.9), 2},
        {"negative real", PlistValue::fromReal(-2.9), -2},
        {"huge real", PlistValue::fromReal(1e300), std::numeric_limits<qint32>::max()},
        {"nan", PlistValue::fromReal(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"true", PlistValue::fromBool(true), 1},
        {"false", PlistValue::fromBool(false), 0},
        {"numeric string", PlistValue::fromString(" +12 times"), 12},
        {"negative string", PlistValue::fromString("-5"), -5},
        {"long string", PlistValue::fromString("99999999999999999999"),
         std::numeric_limits<qint32>::max()},
        {"word", PlistValue::fromString("often"), std::nullopt},
        {"date", PlistValue::fromDate(1000), std::nullopt},
        {"data", PlistValue::fromData("12"), std::nullopt},
    };
    for (const Case &c : cases) {
        Bookmark b;
        if (c.stored) {
            b.setValue(BookmarkKey::counter, *c.stored);
            b.setValue(BookmarkKey::id, *c.stored);
        }
        EXPECT_EQ(b.integer(BookmarkKey::counter), c.integer) << c.what;
        EXPECT_EQ(b.counter(), c.integer.value_or(0)) << c.what;
        EXPECT_EQ(b.id(), c.integer.value_or(0)) << c.what;
    }
}

TEST(Bookmark, MissingStringEqualsNothingAndOtherTypesAreNotStrings) {
    Bookmark b;
    EXPECT_FALSE(b.title().has_value());
    // Even a null QString does not match a missing title, so a caller cannot use it to find
    // bookmarks without one.
    EXPECT_FALSE(b.stringEquals(BookmarkKey::title, QString()));
    EXPECT_FALSE(b.stringEquals(BookmarkKey::title, ""));

    // The string readers do not turn the integer 3 into "3", though the integer reader does take
    // numbers from text.
    b.setValue(BookmarkKey::title, PlistValue::fromInteger(3));
    EXPECT_FALSE(b.title().has_value());
    EXPECT_FALSE(b.stringEquals(BookmarkKey::title, "3"));

    b.setString(BookmarkKey::title, "");
    EXPECT_EQ(b.title(), QString(""));
    EXPECT_TRUE(b.stringEquals(BookmarkKey::title, ""));
    EXPECT_FALSE(b.stringEquals(BookmarkKey::title, "a"));
}

TEST(Bookmark, SettersReplaceInPlaceAndKeepForeignEntries) {
    const PlistDict read = {
        {"type", PlistValue::fromString("website")},
        {"x-rating", PlistValue::fromReal(4.5)},
        {"counter", PlistValue::fromInteger(1)},
        {"x-tags",
         PlistValue::fromArray({PlistValue::fromString("a"), PlistValue::fromBool(true)})},
    };
    Bookmark b(read);
    b.setInteger(BookmarkKey::counter, 2);
    b.setString(BookmarkKey::title, "New");

    // Four entries were read and one key is new. counter keeps index 2 and title goes to the end.
    ASSERT_EQ(b.entries().size(), 5u);
    EXPECT_EQ(b.entries()[0], read[0]);
    EXPECT_EQ(b.entries()[1], read[1]);
    EXPECT_EQ(b.entries()[2].first, "counter");
    EXPECT_EQ(b.entries()[2].second, PlistValue::fromInteger(2));
    EXPECT_EQ(b.entries()[3], read[3]);
    EXPECT_EQ(b.entries()[4].first, "title");

    b.remove(BookmarkKey::counter);
    EXPECT_FALSE(b.contains(BookmarkKey::counter));
    EXPECT_EQ(b.counter(), 0);
}

TEST(Bookmark, DatesKeepWholeSecondsInUtc) {
    const QDateTime moment(QDate(2011, 3, 5), QTime(17, 4, 9, 999), QTimeZone::utc());
    Bookmark b;
    b.setDate(BookmarkKey::date, moment);
    ASSERT_TRUE(b.date().has_value());
    // 17:04:09.999 is stored as 17:04:09; rounding would give the next second.
    EXPECT_EQ(*b.date(), moment.addMSecs(-999));
    EXPECT_EQ(b.date()->offsetFromUtc(), 0);

    // Before 1970 the second is floored too, not rounded towards 1970.
    const QDateTime early(QDate(1969, 12, 31), QTime(23, 59, 58, 500), QTimeZone::utc());
    b.setDate(BookmarkKey::date, early);
    // 23:59:58.5 is 1.5 seconds before 1970. Flooring -1.5 gives -2; cutting towards zero would
    // give -1, a second too late.
    EXPECT_EQ(b.value(BookmarkKey::date)->date().secsSinceEpoch, -2);

    // Text that looks like a date is not parsed.
    b.setString(BookmarkKey::date, "2011-03-05");
    EXPECT_FALSE(b.date().has_value());
}

TEST(BookmarkKindTest, EveryStoredKindHasWordsAUserReads) {
    const QList<std::pair<QString, QString>> cases = {
        {BookmarkKind::website, "web page"},
        {BookmarkKind::iTunes, "track"},
        {BookmarkKind::vCard, "contact"},
        {BookmarkKind::mail, "mail message"},
        {BookmarkKind::file, "file"},
        {BookmarkKind::folder, "folder"},
        {BookmarkKind::app, "application"},
        // Exact, case included; a kind of no capture is shown as it is stored.
        {"Website", "Website"},
        {"note", "note"},
        {"", ""},
    };
    for (const auto &[kind, words] : cases)
        EXPECT_EQ(BookmarkKind::inWords(kind), words) << kind.toStdString();
}
