/*
 * Runs shell scripts through ScriptRunner and checks the output, the failure flag and the error
 * information that come back. The fixture tests write scripts/<name>.scpt into a temporary folder,
 * build a runner on that folder and compare its ScriptResult. The later tests load or run the
 * scripts installed with the build; those that run them put fake command line tools in place first
 * and steer or inspect them through environment variables and files. Environment variables belong
 * to the whole process, so these tests unset theirs at the end.
 */
#include "platform/ScriptRunner.h"

#include "platform/ResourceFolder.h"

#include "support/FakeTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A resource folder of fixture scripts.
class ScriptRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no script is written to a
        // folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("scripts"));
    }
    // Truncating lets a test replace a script under the same name. The file is closed when f goes
    // out of scope, so the bytes are on disk before the caller runs the script.
    void writeScript(const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath("scripts/" + name + ".scpt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ScriptRunner runner() const { return ScriptRunner(dir.path()); }

    // Removed with the fixture, which gtest builds anew for each test, so scripts never carry over
    // from one test to the next.
    QTemporaryDir dir;
};

ScriptRunner shippedScripts() {
    // The build's share/vesk beside bin/, where the test binary also runs from.
    return ScriptRunner(ResourceFolder::path());
}

} // namespace

TEST_F(ScriptRunnerTest, RunsTheNamedScriptAnewEachTime) {
    writeScript("as-test", "printf 'first\\n'\n");
    // One runner is kept across the rewrite below: text cached from the first run would show up as
    // "first" again.
    const ScriptRunner r = runner();
    ScriptResult out = r.run("as-test");
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.result, "first");

    writeScript("as-test", "printf 'second\\n\\n'\n");
    out = r.run("as-test");
    // One trailing line feed is taken off the output and no more: "first\n" came back as "first",
    // and "second\n\n" keeps one of its two.
    EXPECT_EQ(out.result, "second\n");

    // An empty script is a successful run with an empty result, so callers must look at failed,
    // not at the emptiness of result, to detect a failure.
    writeScript("as-empty", "");
    out = r.run("as-empty");
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.result, "");
}

TEST_F(ScriptRunnerTest, MissingScriptsAndFailedRunsGiveTheEmptyResultAndErrorInformation) {
    const ScriptRunner r = runner();
    ScriptResult out = r.run("as-missing");
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(out.result.isEmpty());
    EXPECT_EQ(out.error.kind, ScriptError::Kind::MissingScript);
    // Names are plain file names, never paths out of the folder.
    writeScript("as-test", "printf ok");
    // This path leads back to the script just written, which exists, so MissingScript here can
    // come only from the name being turned down.
    EXPECT_EQ(r.run("../scripts/as-test").error.kind, ScriptError::Kind::MissingScript);

    // What a script printed before failing is dropped: "half" must not reach the caller. Standard
    // error is kept as written, with its line feed, unlike standard output.
    writeScript("as-fails", "printf 'half'; echo 'no window' >&2; exit 4\n");
    out = r.run("as-fails");
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(out.result.isEmpty());
    EXPECT_EQ(out.error.exitStatus, 4);
    EXPECT_EQ(out.error.standardError, "no window\n");

    writeScript("as-slow", "sleep 30\nprintf late\n");
    // The host's limit of 200 ms is far below the script's 30 s sleep, so the run ends by the
    // limit and "late" is never printed.
    out = ScriptRunner(dir.path(), ScriptHost(200ms)).run("as-slow");
    EXPECT_TRUE(out.failed);
    EXPECT_TRUE(out.result.isEmpty());
    EXPECT_EQ(out.error.kind, ScriptError::Kind::TimedOut);

    // The background sleep holds stdout for 3 s; the run must not wait for it.
    writeScript("as-background", "sleep 3 &\nprintf 'at once'\n");
    QElapsedTimer clock;
    clock.start();
    out = r.run("as-background");
    // The bound lies below the 3 s sleep, so waiting for the background process would fail it, yet
    // leaves room for a slow start of the shell.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.result, "at once");
}

TEST_F(ScriptRunnerTest, ReadsScriptsAsLatin1) {
    // 0xE9 is e-acute and 0xFF y-diaeresis in ISO Latin-1; as UTF-8 they are invalid.
    writeScript("as-latin1", "printf '%s' \"caf\xE9 \xFF\"\n");
    const ScriptRunner r = runner();
    // load shows the decoding of the file alone; the run after it takes the same characters
    // through the shell and back.
    EXPECT_EQ(r.load("as-latin1"), QString::fromUtf8("printf '%s' \"caf\u00e9 \u00ff\"\n"));
    EXPECT_EQ(r.run("as-latin1").result, QString::fromUtf8("caf\u00e9 \u00ff"));
}

TEST_F(ScriptRunnerTest, ReplacesPlaceholdersInOrderCaseInsensitivelyOverTheCurrentText) {
    // The pairs are applied in the order given, each over the text the previous one left, so
    // swapping two pairs can change the output.
    struct Case {
        const char *script;
        ScriptRunner::Replacements replacements;
        QString expected;
    } cases[] = {
        {"printf '%s' \"___\"", {{"___", "x"}}, "x"},
        {"printf '%s-%s' \"___\" \"___\"", {{"___", "x"}}, "x-x"},
        {"printf '%s/%s/%s' \"____1\" \"____2\" \"____3\"",
         {{"____1", "a"}, {"____2", "b"}, {"____3", "c"}},
         "a/b/c"},
        {"printf '%s %s %s' \"@name@\" \"@NAME@\" \"@Name@\"", {{"@Name@", "v"}}, "v v v"},
        // A later placeholder is searched for in what an earlier one put in ...
        {"printf '%s' \"____1\"", {{"____1", "x____2"}, {"____2", "y"}}, "xy"},
        // ... but not the other way round.
        {"printf '%s' \"____1\"", {{"____2", "y"}, {"____1", "x____2"}}, "x____2"},
        // A value is not searched for the placeholder it replaces.
        {"printf '%s' \"___\"", {{"___", "a___b"}}, "a___b"},
        {"printf '%s' \"none\"", {{"___", "unused"}}, "none"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a file of its own, as-case-0 and up, so a failure cannot come from a
        // neighbour's script.
        const QString name = QStringLiteral("as-case-%1").arg(n++);
        writeScript(name, c.script);
        const ScriptResult out = runner().run(name, c.replacements);
        EXPECT_FALSE(out.failed) << c.script;
        EXPECT_EQ(out.result, c.expected) << c.script;
    }
}

// The prelude parts run before the script in the same shell, so the script sees their variables.
// Here common sets order and kept, x11 extends order to "common x11", and the script prints both.
// Only the script's own placeholder becomes "v"; the one inside kept stays "___".
TEST_F(ScriptRunnerTest, RunsEveryScriptAfterThePreludeWhoseTextIsNotFilledIn) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("scripts/prelude"));
    const auto part = [this](const char *name, const QByteArray &text) {
        QFile f(dir.filePath(QStringLiteral("scripts/prelude/") + name + ".sh"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // No final line feed: the parts must still not run into each other or the script.
    part("common", "order=common; kept=\"___\"");
    // Joined without a line break, the two parts would read kept="___"order="$order x11", a single
    // assignment that leaves order at "common".
    part("x11", "order=\"$order x11\"");
    writeScript("as-test", "printf '%s|%s|%s' \"$order\" \"$kept\" \"___\"\n");
    const ScriptResult out = runner().run("as-test", {{"___", "v"}});
    EXPECT_FALSE(out.failed) << out.error.message().toStdString();
    EXPECT_EQ(out.result, "common x11|___|v");
    // load gives the script's own text, without the prelude and with its placeholder still in
    // place.
    EXPECT_EQ(runner().load("as-test"), "printf '%s|%s|%s' \"$order\" \"$kept\" \"___\"\n");
}

// runWithValues has to make a value literal inside double quotes. Many of the values would create
// the canary file if the shell executed them, so the test checks both that the text returns
// unchanged and that the file never appears.
TEST_F(ScriptRunnerTest, HostileValuesStayPlainTextAndExecuteNothing) {
    const QString canary = dir.filePath("canary");
    const QString touch = "touch " + canary;
    // The way the shipped scripts take a value: a double-quoted assignment, then printf.
    // The bar shows that no trailing line feed of a value is lost.
    writeScript("as-echo", "value=\"___\"\nprintf '%s|' \"$value\"\n");
    writeScript("as-echo-two", "printf '%s|%s|' \"____1\" \"____2\"\n");

    // Large input built from pieces that mix substitutions, quotes, a backslash, a variable and a
    // non-ASCII letter. It stops at the first length of at least 102400 UTF-16 units, so it
    // overshoots by less than one piece.
    QString big;
    while (big.size() < 100 * 1024)
        big += "$(" + touch + ")`" + touch + "`\"\\'; " + touch + " & $HOME \u00e9\n";
    // Substitutions, quotes that would close the assignment, operators, globs, option-like words,
    // printf formats, control characters and the placeholders' own spelling. Each must come back
    // as typed: $((6*7)) as those eight characters, not as 42.
    const QStringList values = {
        "$(" + touch + ")",
        "`" + touch + "`",
        "\\$(" + touch + ")",
        "\\`" + touch + "\\`",
        "$HOME",
        "${HOME}",
        "${HOME:+set}${UNSET:-default}",
        "${x=$(" + touch + ")}",
        "$((6*7))",
        "$1 $@ $* $# $? $$ $! $0",
        "\"$(" + touch + ")\"",
        "\"; " + touch + "; echo \"",
        "'; " + touch + "; echo '",
        "'single' and \"double\"",
        "trailing backslash\\",
        "\\",
        "\\\\\\",
        "\\\"",
        "a\\nb\\tc\\0\\x41",
        "line one\nline two\n",
        "\n",
        "\r\n",
        "; " + touch,
        "| " + touch,
        "& " + touch + " &",
        "&& " + touch + " || " + touch,
        "*",
        "/*",
        "?[a-z]* {a,b}",
        "~ ~/x ~root",
        "!! !$ !-1",
        "%s %d %n %%",
        "-n",
        "--",
        "$'\\x41'",
        "${IFS}",
        ") ( } { ]]",
        "\t tabs \t",
        QString("\x01\x1b[31mred") + QChar(0x7f),
        QString::fromUtf8("\u00e9\u00fc\u00df \u65e5\u672c\u8a9e \u0645\u0631\u062d\u0628\u0627"),
        QString::fromUtf8("\U0001F600 \U0001D11E \U00010348"),
        "___ ____1 ___",
        "",
        big,
    };
    // Keeps the loops below from passing on a list that has been cut short.
    ASSERT_GE(values.size(), 30);

    const ScriptRunner r = runner();
    for (const QString &v : values) {
        const ScriptResult out = r.runWithValues("as-echo", {{"___", v}});
        // Cut to 60 characters so that the large value does not flood the failure message.
        EXPECT_FALSE(out.failed) << v.left(60).toStdString() << ": "
                                 << out.error.message().toStdString();
        EXPECT_EQ(out.result, v + "|") << v.left(60).toStdString();
    }
    // Two values side by side, each the other's neighbour in one command.
    for (qsizetype i = 0; i + 1 < values.size(); ++i) {
        // The pairs overlap, so each value but the first and the last is tried in both positions.
        const QString &a = values[i], &b = values[i + 1];
        const ScriptResult out = r.runWithValues("as-echo-two", {{"____1", a}, {"____2", b}});
        EXPECT_EQ(out.result, a + "|" + b + "|") << a.left(40).toStdString();
    }
    // Checked once after both loops, so it covers the single values and the pairs alike.
    EXPECT_FALSE(QFile::exists(canary)) << "a value was executed";
}

TEST(ShippedScripts, AreAsciiAndKeepTheirPlaceholdersApart) {
    const ScriptRunner r = shippedScripts();
    for (const char *name : {"as-get-program", "as-growl-notification"}) {
        const std::optional<QString> text = r.load(name);
        // Stops the test when a script is missing, before the text is dereferenced here and
        // further down.
        ASSERT_TRUE(text) << name << " not in " << r.resourceFolder().toStdString();
        for (const QChar c : *text)
            ASSERT_LT(c.unicode(), 0x80) << name;
    }
    const QString prelude = r.prelude();
    // An empty prelude would pass the loop below without a single character being looked at, so a
    // function it must define is asked for first.
    EXPECT_TRUE(prelude.contains("front_window()"))
        << "no prelude in " << r.resourceFolder().toStdString();
    for (const QChar c : prelude)
        ASSERT_LT(c.unicode(), 0x80) << "prelude";
    // This script is run without replacements, so a placeholder in it would stay in the text.
    EXPECT_FALSE(r.load("as-get-program")->contains("___"));
    const QString growl = *r.load("as-growl-notification");
    EXPECT_TRUE(growl.contains("\"___\""));
    // A fourth underscore would be left behind when "___" is replaced: with the value x, "____"
    // would become "x_".
    EXPECT_FALSE(growl.contains("____"));
}

TEST(ShippedScripts, GetProgramMapsTheActiveWindowsClass) {
    // The fakes know one window, 0x1400003, and exit with 1 for another id, as the real tools fail
    // on a window that is gone. xprop with -root prints FAKE_ROOT and exits with FAKE_ROOT_STATUS,
    // or 0 when that is unset.
    FakeTools tools;
    // Answers like xprop for one window, from the environment.
    tools.add("xprop", R"(case "$*" in
*-root*) printf '%s\n' "$FAKE_ROOT"; exit "${FAKE_ROOT_STATUS:-0}" ;;
esac
[ "$2" = 0x1400003 ] || { echo "X Error: BadWindow" >&2; exit 1; }
case "$*" in
*WM_CLASS*) printf '%s\n' "$FAKE_CLASS" ;;
*WM_WINDOW_ROLE*) printf '%s\n' "${FAKE_ROLE:-WM_WINDOW_ROLE:  not found.}" ;;
esac
)");
    // And like xdotool for its title.
    tools.add("xdotool", R"([ "$1 $2" = "getwindowname 0x1400003" ] || exit 1
printf '%s\n' "$FAKE_NAME"
)");
    // A session bus with one MPRIS player on it, mpv's.
    tools.add("gdbus", R"sh(case "$*" in
*ListNames*) echo "(['org.freedesktop.DBus', ':1.4', 'org.mpris.MediaPlayer2.mpv.instance42'],)" ;;
*org.mpris.MediaPlayer2.mpv.instance42*Identity*) echo "(<'mpv Media Player'>,)" ;;
*) exit 1 ;;
esac
)sh");
    // The expected result has two lines: a name shared by a group of programs, such as Finder for
    // file managers, then the program's own name. A class outside the groups gives its class name
    // first, as gimp and xterm do.
    struct Case {
        const char *instance, *windowClass, *expected;
        const char *role = nullptr, *title = nullptr;
    } cases[] = {
        {"pcmanfm", "Pcmanfm", "Finder\nPCManFM"},
        {"thunar", "Thunar", "Finder\nThunar"},
        {"nemo", "Nemo", "Finder\nNemo"},
        {"org.gnome.Nautilus", "org.gnome.Nautilus", "Finder\nNautilus"},
        {"dolphin", "dolphin", "Finder\nDolphin"},
        {"caja", "Caja", "Finder\nCaja"},
        {"chromium", "Chromium", "Google Chrome\nChromium"},
        {"google-chrome", "Google-chrome", "Google Chrome\nGoogle Chrome"},
        {"brave-browser", "Brave-browser", "Google Chrome\nBrave"},
        {"vivaldi-stable", "Vivaldi-stable", "Google Chrome\nVivaldi"},
        {"microsoft-edge", "Microsoft-edge", "Google Chrome\nMicrosoft Edge"},
        {"epiphany", "Epiphany", "Safari\nGNOME Web"},
        {"org.gnome.Epiphany", "org.gnome.Epiphany", "Safari\nGNOME Web"},
        // A player on the bus goes by the name it gives there, else by its window's.
        {"mpv", "mpv", "iTunes\nmpv Media Player"},
        {"audacious", "Audacious", "iTunes\nAudacious"},
        {"vlc", "vlc", "iTunes\nVLC media player"},
        {"rhythmbox", "Rhythmbox", "iTunes\nRhythmbox"},
        {"elisa", "elisa", "iTunes\nelisa"},
        {"lollypop", "Lollypop", "iTunes\nLollypop"},
        {"strawberry", "strawberry", "iTunes\nstrawberry"},
        {"spotify", "Spotify", "iTunes\nSpotify"},
        {"Navigator", "firefox-esr", "Firefox\nFirefox"},
        {"Mail", "thunderbird-default", "Mail\nThunderbird", "WM_WINDOW_ROLE = \"3pane\""},
        {"Mail", "thunderbird", "Address Book\nThunderbird", "WM_WINDOW_ROLE = \"addressbook\""},
        {"Mail", "thunderbird", "Address Book\nThunderbird", nullptr,
         "Address Book - Mozilla Thunderbird"},
        {"Msgcompose", "thunderbird-default", "thunderbird-default\nThunderbird"},
        {"gimp", "Gimp-2.10", "Gimp-2.10\nGimp-2.10"},
        {"xterm", "XTerm", "XTerm\nXTerm"},
        {"safari", "safari", "safari\nsafari"},
    };
    const ScriptRunner r = shippedScripts();
    qputenv("FAKE_ROOT", "_NET_ACTIVE_WINDOW = window id # 0x1400003");
    for (const Case &c : cases) {
        // xprop prints the instance name before the class name, for example WM_CLASS =
        // "Navigator", "firefox-esr".
        qputenv("FAKE_CLASS",
                QByteArray("WM_CLASS = \"") + c.instance + "\", \"" + c.windowClass + "\"");
        // Unset, not left alone: the address book role of one Thunderbird case would otherwise
        // carry over to the next, which must be recognised by its title.
        c.role ? qputenv("FAKE_ROLE", c.role) : qunsetenv("FAKE_ROLE");
        c.title ? qputenv("FAKE_NAME", c.title) : qunsetenv("FAKE_NAME");
        const ScriptResult out = r.run("as-get-program");
        EXPECT_FALSE(out.failed) << c.windowClass << ": " << out.error.message().toStdString();
        EXPECT_EQ(out.result, c.expected) << c.windowClass;
    }
    qunsetenv("FAKE_ROLE");
    qunsetenv("FAKE_NAME");

    // What the root window says when no window, or several, are active.
    qputenv("FAKE_CLASS", "WM_CLASS = \"pcmanfm\", \"Pcmanfm\"");
    // Having no usable active window is an ordinary answer: the run succeeds with an empty result.
    // When the property lists several ids, the first one counts.
    struct Root {
        const char *root;
        const char *expected;
    } roots[] = {
        {"_NET_ACTIVE_WINDOW = window id # 0x1400003, 0x0", "Finder\nPCManFM"},
        {"_NET_ACTIVE_WINDOW = window id # 0x0", ""},
        {"_NET_ACTIVE_WINDOW:  not found.", ""},
        {"_NET_ACTIVE_WINDOW = window id # 0x2200001", ""}, // gone by now: BadWindow
    };
    for (const Root &c : roots) {
        qputenv("FAKE_ROOT", c.root);
        const ScriptResult out = r.run("as-get-program");
        EXPECT_FALSE(out.failed) << c.root;
        EXPECT_EQ(out.result, c.expected) << c.root;
    }
    // An active window that has no class also gives an empty result.
    qputenv("FAKE_CLASS", "WM_CLASS:  not found.");
    qputenv("FAKE_ROOT", "_NET_ACTIVE_WINDOW = window id # 0x1400003");
    EXPECT_EQ(r.run("as-get-program").result, "");

    // No X server at all: a failed run, so the empty result.
    qputenv("FAKE_ROOT", "");
    qputenv("FAKE_ROOT_STATUS", "1");
    // Here xprop itself exits with 1, and that must surface as a failure, unlike the empty answers
    // above.
    EXPECT_TRUE(r.run("as-get-program").failed);
    for (const char *v : {"FAKE_ROOT", "FAKE_ROOT_STATUS", "FAKE_CLASS"})
        qunsetenv(v);
}

TEST(ShippedScripts, GrowlNotificationShowsTheTextEscapedForMarkup) {
    FakeTools tools;
    const QString argsFile = tools.path("notify-args");
    // Records the arguments with a zero byte after each, since a notice may hold spaces and line
    // feeds that would blur where one argument ends.
    tools.add("notify-send", "printf '%s\\0' \"$@\" > '" + argsFile.toLocal8Bit() + "'\n");
    const QString canary = tools.path("canary");

    struct Case {
        // Text that already looks escaped is escaped again, so the user sees what was passed in:
        // "&amp;" goes out as "&amp;amp;".
        QString notice, body;
    } cases[] = {
        {"'Tom & Jerry <3>'\nfrom Chrome added.",
         "'Tom &amp; Jerry &lt;3&gt;'\nfrom Chrome added."},
        {"selected items from Finder added.", "selected items from Finder added."},
        {"'&amp; <b>bold</b>'", "'&amp;amp; &lt;b&gt;bold&lt;/b&gt;'"},
        // notify-send reads backslash escapes in the body, so a backslash goes in doubled.
        {"'$(touch " + canary + ") `touch " + canary + "` \\ $HOME'\nfrom Safari added.",
         "'$(touch " + canary + ") `touch " + canary + "` \\\\ $HOME'\nfrom Safari added."},
        {"-n", "-n"},
    };
    const ScriptRunner r = shippedScripts();
    // The space in the path shows whether the script quotes it; unquoted, it would arrive as two
    // arguments.
    qputenv("VESK_ICON", "/opt/vesk/icon one.svg");
    for (const Case &c : cases) {
        // A file left by the previous case would hide that notify-send was not run for this one.
        QFile::remove(argsFile);
        const ScriptResult out = r.runWithValues("as-growl-notification", {{"___", c.notice}});
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        QFile f(argsFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "notify-send was not run";
        const QList<QByteArray> args = f.readAll().split('\0');
        // The "--" ends the options, so the notice "-n" arrives as the body. The last, empty
        // element comes from splitting after the final zero byte.
        const QList<QByteArray> expected = {
            "-a", "Vesk", "-i", "/opt/vesk/icon one.svg", "--", "Vesk", c.body.toUtf8(), ""};
        EXPECT_EQ(args, expected) << c.notice.toStdString();
    }
    EXPECT_FALSE(QFile::exists(canary));
    qunsetenv("VESK_ICON");
}
