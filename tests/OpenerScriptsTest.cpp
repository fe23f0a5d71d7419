// The shipped page and track openers: which browser or player each starts, and
// with what, when that one is installed or running and when it is not.
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"

#include "support/FakeTools.h"
#include "support/QStringPrinting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The shipped openers with the applications faked: each fake notes how it was
// started. PATH holds only the fakes and the few real tools the scripts need, so
// "installed" means "one of the fakes".
class OpenerScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fakes are shell scripts that run under this same PATH, so mv is needed by app() too,
        // not just by the openers.
        tools.linkReal({"setsid", "find", "sort", "head", "od", "tr", "sed", "cat", "mv", "awk"});
        QDir().mkpath(home("Music Folder/album"));
        // Read before the next line replaces it, so TearDown can put it back. GoogleTest runs
        // TearDown even when the assertion below fails.
        oldHome = qgetenv("HOME");
        qputenv("HOME", tools.path("home").toLocal8Bit());
        // Opening for writing is enough to create the track. It stays empty, since the openers are
        // checked only for which file they pick and hand on.
        QFile track(home("Music Folder/album/Sine Tone.wav"));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    }
    void TearDown() override { qputenv("HOME", oldHome); }
    // A fake application that writes its name and arguments, one a line, to started.
    void app(const QString &name, const QByteArray &extra = {}) {
        const QByteArray started = tools.path("started").toUtf8();
        // The notes go to a .tmp file first and are then renamed, so started() never finds a
        // half-written list. "$@" in quotes keeps an argument with spaces on one line. What extra
        // holds runs before the notes are taken.
        tools.add(name, extra + "{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$@\"; } > \"" + started +
                            ".tmp\"\nmv \"" + started + ".tmp\" \"" + started + "\"\n");
    }
    // What was started (the program's name, then its arguments), once it was; the
    // openers start applications detached, so this waits a little.
    QStringList started() const {
        QElapsedTimer clock;
        clock.start();
        QFile f(tools.path("started"));
        // Polls every 20 ms for up to 3 seconds. If nothing was started by then, the open below
        // fails and the caller gets an empty list.
        while (!f.exists() && clock.elapsed() < 3000)
            QThread::msleep(20);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The text ends in a newline, so split leaves an empty last entry. $0 is the fake's path,
        // of which only the file name is kept: a path ending in /chromium becomes "chromium".
        lines.removeLast();
        lines[0] = QFileInfo(lines[0]).fileName();
        return lines;
    }
    QString home(const QString &rest) const { return tools.path("home/" + rest); }

    FakeTools tools{FakeTools::Path::Alone};
    QByteArray oldHome;
};

TEST_F(OpenerScriptsTest, PagesOpenInTheirBrowserElseTheDefaultOne) {
    const QString canary = tools.path("canary");
    // Holds both shell forms of command substitution, plus quotes, a backslash and percent signs.
    // If a shell evaluated any of it, touch would create the canary file. The cases using it also
    // expect it back unchanged as a single argument.
    const QString odd =
        "https://example.org/?q=\"$(touch " + canary + ")\"&x=`touch " + canary + "`\\%C3%A4";
    struct Case {
        const char *name;
        const char *script;
        QStringList installed;
        QString url;
        QStringList started; // empty: the run fails and nothing starts
    };
    const QList<Case> cases = {
        {"Chromium", "as-open-chrome", {"chromium", "gio"}, odd, {"chromium", odd}},
        {"Google Chrome only", "as-open-chrome", {"google-chrome"}, "u", {"google-chrome", "u"}},
        {"no Chromium browser: the default",
         "as-open-chrome",
         {"firefox", "gio"},
         "u",
         {"gio", "open", "u"}},
        {"Firefox ESR", "as-open-firefox", {"firefox-esr", "chromium"}, odd, {"firefox-esr", odd}},
        {"no Firefox, no gio: xdg-open", "as-open-firefox", {"xdg-open"}, "u", {"xdg-open", "u"}},
        {"GNOME Web", "as-open-safari", {"epiphany", "gio"}, "u", {"epiphany", "u"}},
        {"nothing to open it with", "as-open-safari", {}, "u", {}},
        {"a URL that reads as an option", "as-open-chrome", {"chromium"}, "--incognito", {}},
        {"no URL", "as-open-firefox", {"firefox"}, "", {}},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        // Clears the fakes of the case before. A name used in an installed list above must be here
        // too, or it would stay installed for later cases.
        for (const char *name :
             {"chromium", "google-chrome", "firefox", "firefox-esr", "epiphany", "gio", "xdg-open"})
            tools.remove(name);
        // Otherwise started() would return the previous case's notes at once.
        QFile::remove(tools.path("started"));
        for (const QString &name : c.installed)
            app(name);
        const ScriptResult r = runner.runWithValues(c.script, {{"___", c.url}});
        EXPECT_EQ(r.failed, c.started.isEmpty()) << c.name;
        if (c.started.isEmpty()) {
            // A start that must not happen can't be polled for, so a detached program gets 200 ms
            // to leave its notes before their absence counts.
            QThread::msleep(200);
            EXPECT_FALSE(QFile::exists(tools.path("started"))) << c.name;
        } else {
            EXPECT_EQ(started(), c.started) << c.name;
        }
    }
    // Nothing removes the canary between cases, so one look at the end covers them all.
    EXPECT_FALSE(QFile::exists(canary));
}

TEST_F(OpenerScriptsTest, TracksAreFoundInTheMusicFolderAndPlayed) {
    const QString file = home("Music Folder/album/Sine Tone.wav");
    const QString url = "file://" + home("Music%20Folder/album/Sine%20Tone.wav");
    const QString musicDir = home("Music Folder");
    // The fake playerctl logs each call as its arguments joined by spaces. The track must be
    // opened first and then played, both times on the player named by -l, and as a percent-encoded
    // URL even when only a title was given.
    const QStringList openAndPlay = {"-p mpv open " + url, "-p mpv play"};
    struct Case {
        const char *name;
        QString track;
        bool playerRunning;
        QStringList started; // the player's calls, or the default application's
        QString error;       // what a failure tells
    };
    // "tone" matches "Sine Tone.wav", so letter case doesn't count. "Sine*" would match it as a
    // pattern, so its failure shows the star is taken literally. In the error for a missing URL,
    // "Other%20Song.ogg" appears decoded and without its folder.
    const QList<Case> cases = {
        {"the title as the player gave it", "Sine Tone.wav", true, openAndPlay, {}},
        {"no player running: the default application",
         "Sine Tone.wav",
         false,
         {"gio", "open", file},
         {}},
        {"a title without its extension", "Sine Tone", true, openAndPlay, {}},
        {"a title that is part of the name", "tone", false, {"gio", "open", file}, {}},
        {"a file URL", url, false, {"gio", "open", file}, {}},
        {"a file URL, into a running player that plays it", url, true, openAndPlay, {}},
        {"a file that has moved, found by its name",
         "file://" + home("Old%20Place/Sine%20Tone.wav"),
         true,
         openAndPlay,
         {}},
        {"pattern characters are plain text",
         "Sine*",
         false,
         {},
         "No track \"Sine*\" in the music folder " + musicDir + "."},
        {"no such track",
         "Other Song",
         true,
         {},
         "No track \"Other Song\" in the music folder " + musicDir + "."},
        {"no such file",
         "file:///gone/Other%20Song.ogg",
         true,
         {},
         "No track \"Other Song.ogg\" in the music folder " + musicDir + "."},
    };
    // Prints the music folder whatever it is asked. No case changes it, so it is added once,
    // before the loop.
    tools.add("xdg-user-dir", "printf '%s\\n' '" + musicDir.toUtf8() + "'\n");
    const QByteArray calls = tools.path("calls").toUtf8();
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        QFile::remove(tools.path("started"));
        // The fake playerctl appends to this log, so calls from an earlier case would otherwise be
        // counted again.
        QFile::remove(tools.path("calls"));
        app("gio");
        // With a player running, -l answers "mpv" and exits before the logging line, so the log
        // holds only calls that act on the player. Without one, every call fails with status 1.
        if (c.playerRunning)
            tools.add("playerctl",
                      "[ \"$1\" = -l ] && { echo mpv; exit 0; }\necho \"$*\" >> '" + calls + "'\n");
        else
            tools.add("playerctl", "exit 1\n");
        const ScriptResult r = runner.runWithValues("as-open-iTunes", {{"___", c.track}});
        EXPECT_EQ(r.failed, c.started.isEmpty()) << c.name;
        // Successful cases have an empty error, so they must also leave standard error empty.
        EXPECT_EQ(r.error.standardError.trimmed(), c.error) << c.name;
        if (c.started.isEmpty())
            continue;
        // The log is read without waiting, so the calls to playerctl must be done when the runner
        // returns. The default application is started detached, hence the wait inside started() in
        // the other branch.
        if (c.playerRunning) {
            QFile f(tools.path("calls"));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed().split('\n'), c.started) << c.name;
        } else {
            EXPECT_EQ(started(), c.started) << c.name;
        }
    }
}

} // namespace
