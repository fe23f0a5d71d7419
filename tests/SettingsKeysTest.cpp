/*
 * Checks how settings read back when a key was never stored, was stored with its own type, or was
 * stored as text. The tests share one store and rely on keys being absent, so it is cleared before
 * and after each of them.
 */
#include "app/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

class SettingsKeysTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsKeys::store()->clear(); }
    void TearDown() override { SettingsKeys::store()->clear(); }
};

TEST_F(SettingsKeysTest, NeverStoredKeysReadAsTheirAbsentValues) {
    // Absent switches differ by key: grouped and badge read as on, which the plain conversion of a
    // missing value to false would not give.
    const struct {
        QString key;
        bool on;
    } bools[] = {{"grouped", true},    {"badge", true},         {"growl", false},
                 {"autostart", false}, {"autodeleting", false}, {"entrydeleting", false}};
    for (const auto &b : bools)
        EXPECT_EQ(SettingsKeys::boolValue(b.key), b.on) << b.key.toStdString();
    EXPECT_EQ(SettingsKeys::integerValue("sorting"), 0);
    EXPECT_EQ(SettingsKeys::all().size(), 10);
    for (const char *shortcut : {"VeskShortcut", "ShortcutShowMenu", "ShortcutShowPrefs"}) {
        const SettingsKeys::Key *key = SettingsKeys::find(shortcut);
        // Fatal, so that a missing key stops the test before its type is read.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->type, SettingsKeys::Type::Shortcut);
    }
    EXPECT_EQ(SettingsKeys::find("no such key"), nullptr);
}

TEST_F(SettingsKeysTest, OnlyAStoredOffTurnsGroupedOff) {
    SettingsKeys::setBool(SettingsKeys::grouped, false);
    EXPECT_FALSE(SettingsKeys::boolValue(SettingsKeys::grouped));
    // Removing the key brings back its absent value, true, not the last one stored.
    SettingsKeys::store()->remove(SettingsKeys::grouped);
    EXPECT_TRUE(SettingsKeys::boolValue(SettingsKeys::grouped));
    // Read back from the file by another process, a bool is the text "false".
    SettingsKeys::store()->setValue(SettingsKeys::badge, QStringLiteral("false"));
    EXPECT_FALSE(SettingsKeys::boolValue(SettingsKeys::badge));
    SettingsKeys::setBool(SettingsKeys::growl, true);
    EXPECT_TRUE(SettingsKeys::boolValue(SettingsKeys::growl));
}

TEST_F(SettingsKeysTest, IntegersAsStoredAndNonNumbersAsZero) {
    SettingsKeys::setInteger(SettingsKeys::sorting, 7);
    EXPECT_EQ(SettingsKeys::integerValue(SettingsKeys::sorting), 7);
    SettingsKeys::store()->setValue(SettingsKeys::sorting, QStringLiteral("2"));
    EXPECT_EQ(SettingsKeys::integerValue(SettingsKeys::sorting), 2);
    // Text that is no number reads as 0, the same as a key that was never stored.
    SettingsKeys::store()->setValue(SettingsKeys::sorting, QStringLiteral("by title"));
    EXPECT_EQ(SettingsKeys::integerValue(SettingsKeys::sorting), 0);
}

} // namespace
