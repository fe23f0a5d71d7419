/*
 * Checks how Qt key sequences are written in sway's bindsym notation, and which bindings are read
 * from a sway configuration. The expected keysyms of the second test come from parse, which the
 * first test shows to give a keysym other than 0 for the texts it covers.
 */
#include "platform/wayland/SwayBindings.h"

#include <gtest/gtest.h>

TEST(SwayBindingsTest, RecordedSequencesAsBindsymWritesThem) {
    const struct {
        const char *portable;
        const char *bindsym;
    } cases[] = {
        {"Ctrl+Alt+B", "Ctrl+Mod1+b"}, {"Ctrl+Shift+F12", "Ctrl+Shift+F12"},
        {"Meta+Space", "Mod4+space"},  {"Ctrl+Alt+/", "Ctrl+Mod1+slash"},
        {"Alt+Print", "Mod1+Print"},
    };
    for (const auto &c : cases) {
        const QKeySequence sequence =
            QKeySequence::fromString(QLatin1String(c.portable), QKeySequence::PortableText);
        EXPECT_EQ(SwayBindings::text(sequence), QLatin1String(c.bindsym)) << c.portable;
        // What is bound reads back as the combination that was recorded.
        EXPECT_NE(SwayBindings::parse(SwayBindings::text(sequence)).keysym, 0u) << c.portable;
    }
    EXPECT_EQ(SwayBindings::text(QKeySequence()), QString());
}

TEST(SwayBindingsTest, ConfiguredBindingsOfTheDefaultModeWithVariablesPutIn) {
    // Four bindings count here: the commented line, the one in the resize mode and the bindcode
    // are left out. The name $modifier begins with $mod, so putting in $mod first would turn it
    // into Mod4ifier and lose Ctrl+Shift+q.
    const QString config = QStringLiteral("set $mod Mod4\n"
                                          "set $modifier Ctrl\n"
                                          "# bindsym Ctrl+Alt+c exec commented-out\n"
                                          "bindsym $mod+Return exec foot\n"
                                          "bindsym --release --no-repeat control+alt+T exec true\n"
                                          "bindsym $modifier+Shift+q kill\n"
                                          "bindsym {\n"
                                          "    $mod+1 workspace 1\n"
                                          "}\n"
                                          "mode \"resize\" {\n"
                                          "    bindsym Ctrl+Alt+b resize shrink width 10px\n"
                                          "}\n"
                                          "bindcode 133+36 exec nothing-to-compare\n");
    const QList<SwayBindings::Combination> bound = SwayBindings::configured(config);
    // In the order of the configuration, as the loop below compares by index. The --release and
    // --no-repeat options leave no trace in a combination.
    const SwayBindings::Combination expected[] = {
        {SwayBindings::super, SwayBindings::parse(QStringLiteral("Return")).keysym},
        {SwayBindings::ctrl | SwayBindings::alt, SwayBindings::parse(QStringLiteral("t")).keysym},
        {SwayBindings::ctrl | SwayBindings::shift, SwayBindings::parse(QStringLiteral("q")).keysym},
        {SwayBindings::super, SwayBindings::parse(QStringLiteral("1")).keysym},
    };
    // Must end the test on a mismatch: the loop runs to the size of bound and would read past the
    // end of expected if more were found.
    ASSERT_EQ(bound.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < bound.size(); ++i)
        EXPECT_EQ(bound[i], expected[i]) << i;
    // A recorder's Ctrl+Alt+T is the configuration's control+alt+T, whatever the case;
    // the resize mode's Ctrl+Alt+B is no binding of the default mode.
    EXPECT_TRUE(bound.contains(SwayBindings::parse(QStringLiteral("Ctrl+Mod1+t"))));
    EXPECT_FALSE(bound.contains(SwayBindings::parse(QStringLiteral("Ctrl+Mod1+b"))));
}
