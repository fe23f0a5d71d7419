// The shipped browser capture scripts against fake desktop tools: which keys go
// to which window, what the clipboard holds afterwards, and the titles they give.
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"

#include "support/FakeTools.h"
#include "support/QStringPrinting.h"

#include <QFile>

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The shipped browser scripts against fake desktop tools: an X server of two
// windows whose front one may change while a script runs, a clipboard, a key log.
class BrowserScriptsTest : public ::testing::Test {
protected:
    // The fake tools share no memory, only small files under $FAKE. A test arranges the desktop by
    // writing those files, the tools read and change them while the script runs, and the checks
    // read them back afterwards.
    void SetUp() override {
        tools.fakeClock();
        // Window 0xb0 is the browser, 0xe0 an xterm.
        tools.add("xprop", R"sh(case "$*" in
*_NET_ACTIVE_WINDOW*) printf '_NET_ACTIVE_WINDOW: window id # %s\n' "$(cat "$FAKE/front")" ;;
*"-id 0xb0"*)
    case "$*" in *WM_CLASS*)
        printf 'WM_CLASS = "%s", "%s"\n' "$(cat "$FAKE/instance")" "$(cat "$FAKE/class")" ;;
    esac
    case "$*" in *_NET_WM_STATE*)
        if [ -f "$FAKE/fullscreen" ]; then echo '_NET_WM_STATE = _NET_WM_STATE_FULLSCREEN'
        else echo '_NET_WM_STATE = '; fi ;;
    esac ;;
*"-id 0xe0"*WM_CLASS*) printf 'WM_CLASS = "xterm", "XTerm"\n' ;;
*) exit 1 ;;
esac
)sh");
        // The browser: ctrl+l selects its address bar (which sets the primary selection),
        // ctrl+c copies what the bar shows, text typed there ($FAKE/typed) before the
        // page's address; Escape reverts the bar, ctrl+v pastes into it. In fullscreen
        // ($FAKE/fullscreen, F11 toggles it) a bar that hides ($FAKE/bar-hides) copies
        // nothing. A getactivewindow after the key prints the window then in front.
        tools.add("xdotool", R"sh(if [ "$1" = getwindowname ]; then
    [ "$2" = 0xb0 ] && cat "$FAKE/name" && echo
    exit 0
fi
[ "$1" = key ] || exit 1
shift
active=
if [ "$(eval "echo \${$#}")" = getactivewindow ]; then
    active=1
    set -- $(printf '%s\n' "$*" | sed 's/ getactivewindow$//')
fi
printf '%s|%s\n' "$(cat "$FAKE/front")" "$*" >> "$FAKE/keys"
eval "key=\${$#}"
if [ "$(cat "$FAKE/front")" = 0xb0 ]; then
    if [ -f "$FAKE/typed" ]; then shown=$FAKE/typed; else shown=$FAKE/url; fi
    hidden=
    [ -f "$FAKE/fullscreen" ] && [ -f "$FAKE/bar-hides" ] && hidden=1
    case $key in
    ctrl+l) [ -n "$hidden" ] || cat "$shown" > "$FAKE/primary" ;;
    ctrl+c) [ -n "$hidden" ] || cat "$shown" > "$FAKE/clip" ;;
    ctrl+v) cat "$FAKE/clip" > "$FAKE/typed" ;;
    Escape) rm -f "$FAKE/typed" ;;
    F11) if [ -f "$FAKE/fullscreen" ]; then rm "$FAKE/fullscreen"; else touch "$FAKE/fullscreen"; fi ;;
    esac
fi
# The user brings another window to the front after this key.
if [ -f "$FAKE/switch-after" ] && [ "$key" = "$(cat "$FAKE/switch-after")" ]; then
    echo 0xe0 > "$FAKE/front"
fi
[ -z "$active" ] || printf '%d\n' "$(cat "$FAKE/front")"
)sh");
        // An argument holding "primary" picks the primary selection, and everything else means the
        // clipboard. A selection without text is a missing file: reading it prints nothing and
        // exits with a failure, while an empty file reads as empty text with success.
        tools.add("xclip", R"sh(case "$*" in
*primary*) sel=$FAKE/primary ;;
*) sel=$FAKE/clip ;;
esac
case "$*" in
*-o*) [ -f "$sel" ] && cat "$sel" ;;
*-i*) cat > "$sel" ;;
esac
)sh");
    }
    // Sets one fact of the fake desktop. For flags such as fullscreen and bar-hides the fake tools
    // test only that the file exists, so an empty text switches them on and removing the file
    // switches them off.
    void state(const QString &name, const QByteArray &text) { tools.write(name, text); }
    // A missing file reads as "(none)", so a selection that was never set, or a log to which no
    // key was written, compares differently from one that is there but empty.
    QByteArray read(const QString &name) const {
        return tools.exists(name) ? tools.read(name) : QByteArray("(none)");
    }

    // Googletest builds a new fixture for each test, but the rows looped over inside one test
    // share this object and its files, so each loop has to clear what an earlier row may have
    // left.
    FakeTools tools;
};

// Each row sets up the desktop, runs one shipped script and compares its output, the key log, both
// selections, the bar's typed text and the fullscreen state. The log holds the front window beside
// each key, so it proves the target of the keys as well as their order.
TEST_F(BrowserScriptsTest, KeysGoOnlyToTheBrowserAndTheClipboardIsPutBack) {
    // Percent escapes, "?", "&" and "=" are all in here because the script has to give the address
    // back unchanged, neither decoded nor split by the shell.
    const QByteArray url = "http://127.0.0.1:8000/p%C3%A4ge?q=a&b=1";
    struct Case {
        const char *name;
        const char *script;
        QByteArray instance, windowClass;
        QByteArray front;
        // The fake xdotool looks at this after it has logged and carried out the key. With
        // "ctrl+l" the key is still logged for 0xb0 and selects the bar, and only then does 0xe0
        // come to the front.
        QByteArray switchAfter;              // the key after which another window is in front
        std::optional<QByteArray> clipboard; // nullopt: no text in the clipboard
        QString output;
        QByteArray keys; // every key sent, with the window in front at the time
        QByteArray clipboardAfter;
        QByteArray typed; // text typed into the address bar, not entered
        // Serves as the state before the run and as the state expected after it, so a script that
        // leaves fullscreen has to go back.
        bool fullscreen = false;
    };
    // Builds the expected log in the fake's own format: sent({"Escape"}) gives
    // "0xb0|--clearmodifiers --delay 0 Escape" and a line break. The window is fixed, so a key
    // sent while the xterm is in front can never match. The fake drops a trailing getactivewindow
    // before logging, so asking for it makes no difference here.
    const auto sent = [](std::initializer_list<const char *> keys) {
        QByteArray log;
        for (const char *k : keys)
            log += QByteArray("0xb0|--clearmodifiers --delay 0 ") + k + "\n";
        return log;
    };
    // The bar copied, reverted (each Escape with the bar selected) and copied again.
    const QByteArray twice =
        sent({"ctrl+l", "ctrl+c", "Escape", "ctrl+l", "Escape", "ctrl+l", "ctrl+c"});
    // Firefox's bar takes both Escapes at once: the first closes its suggestions.
    const QByteArray twiceFirefox =
        sent({"ctrl+l", "ctrl+c", "Escape", "Escape", "ctrl+l", "ctrl+c"});
    // The ending when both copies agree. With typed text the first copy gives "typed words" and
    // the second, after the Escape, the address; those rows end with ctrl+l and ctrl+v instead.
    // The pasted text must be in the clipboard at that moment, so the user's "mine" can only be
    // put back after the paste.
    const QByteArray esc = sent({"Escape"});
    // Where the front window changes, the expected keys simply stop: even the closing Escape is
    // missing, because it would go to the xterm. Of the two fullscreen rows only the Chromium one
    // hides its bar, so only that one needs F11 before and after the copy.
    const QList<Case> cases = {
        {"Chromium in front",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("user's text\n\n"),
         url,
         twice + esc,
         "user's text\n\n",
         {},
         false},
        {"Brave in front",
         "as-get-chrome-url",
         "brave-browser",
         "Brave-browser",
         "0xb0",
         {},
         QByteArray("x"),
         url,
         twice + esc,
         "x",
         {},
         false},
        {"Firefox leaves the address bar with F6",
         "as-get-firefox-url",
         "Navigator",
         "firefox-esr",
         "0xb0",
         {},
         QByteArray("x"),
         url,
         twiceFirefox + sent({"Escape", "F6"}),
         "x",
         {},
         false},
        {"GNOME Web, no text in the clipboard before",
         "as-get-safari-url",
         "epiphany",
         "Epiphany",
         "0xb0",
         {},
         std::nullopt,
         url,
         twice + esc,
         "",
         {},
         false},
        {"text typed in the bar: the page's address, and the text pasted back",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("mine"),
         url,
         twice + sent({"ctrl+l", "ctrl+v"}),
         "mine",
         "typed words",
         false},
        {"Firefox with typed text keeps the focus in the bar",
         "as-get-firefox-url",
         "Navigator",
         "firefox-esr",
         "0xb0",
         {},
         QByteArray("mine"),
         url,
         twiceFirefox + sent({"ctrl+l", "ctrl+v"}),
         "mine",
         "typed words",
         false},
        {"Chromium in fullscreen leaves it for the copy and goes back",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("mine"),
         url,
         sent({"F11"}) + twice + esc + sent({"F11"}),
         "mine",
         {},
         true},
        {"Firefox in fullscreen copies its bar as it is",
         "as-get-firefox-url",
         "Navigator",
         "firefox-esr",
         "0xb0",
         {},
         QByteArray("mine"),
         url,
         twiceFirefox + sent({"Escape", "F6"}),
         "mine",
         {},
         true},
        {"front changes after ctrl+l: no more keys, nothing given",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xb0",
         "ctrl+l",
         QByteArray("mine"),
         "",
         sent({"ctrl+l"}),
         "mine",
         {},
         false},
        {"front changes after ctrl+c: nothing given",
         "as-get-firefox-url",
         "Navigator",
         "firefox",
         "0xb0",
         "ctrl+c",
         QByteArray("mine"),
         "",
         sent({"ctrl+l", "ctrl+c"}),
         "mine",
         {},
         false},
        {"another browser's script: no keys, clipboard untouched",
         "as-get-safari-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("mine"),
         "",
         "(none)",
         "mine",
         {},
         false},
        {"an xterm in front: no keys, clipboard untouched",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xe0",
         {},
         QByteArray("mine"),
         "",
         "(none)",
         "mine",
         {},
         false},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        // The key log is appended to and the others exist only in some rows, so leftovers would
        // leak into this one. The front, instance, class and url files are overwritten for every
        // row and need no removal.
        for (const char *f : {"keys", "clip", "primary", "switch-after", "typed", "fullscreen"})
            QFile::remove(tools.state(f));
        state("front", c.front);
        state("instance", c.instance);
        state("class", c.windowClass);
        state("url", url);
        QFile::remove(tools.state("bar-hides"));
        // The cast matters: comparing two const char pointers would compare addresses instead of
        // text. The flag has an effect only together with fullscreen, so it changes nothing for
        // the windowed rows.
        if (QByteArray(c.script) == "as-get-chrome-url")
            state("bar-hides", "");
        if (!c.switchAfter.isEmpty())
            state("switch-after", c.switchAfter);
        // Both selections are filled or both left missing, so the row with nullopt also covers an
        // empty primary selection.
        if (c.clipboard) {
            state("clip", *c.clipboard);
            state("primary", "selected words");
        }
        if (!c.typed.isEmpty())
            state("typed", c.typed);
        if (c.fullscreen)
            state("fullscreen", "");
        const ScriptResult r = runner.run(c.script);
        // Declining is not failing: a script that finds the wrong window, or loses the front one,
        // still has to succeed and give an empty text.
        EXPECT_FALSE(r.failed) << c.name << ": " << r.error.message().toStdString();
        EXPECT_EQ(r.result, c.output) << c.name;
        EXPECT_EQ(read("keys"), c.keys) << c.name;
        EXPECT_EQ(read("clip"), c.clipboardAfter) << c.name;
        // Three outcomes are possible. A selection that had text gets it back. One without text is
        // left empty if keys were sent, since ctrl+l had put the address there. If no key was sent
        // it was never touched, and its file is still missing.
        const QByteArray primaryAfter =
            c.clipboard ? "selected words" : (c.keys == "(none)" ? "(none)" : "");
        EXPECT_EQ(read("primary"), primaryAfter) << c.name;
        // For rows with typed text this proves the paste: the first Escape deleted the file, and
        // only ctrl+v creates it again.
        EXPECT_EQ(read("typed"), c.typed.isEmpty() ? "(none)" : c.typed) << c.name;
        EXPECT_EQ(tools.exists("fullscreen"), c.fullscreen) << c.name;
    }
}

// The fake keeper writes to the same log as the fake xdotool, so one file shows the saving, the
// keys and the restoring in their true order. Its exit codes tell the script what went wrong: 3
// when another window is in front, 4 when the key command failed, 5 when the key copied nothing.
TEST_F(BrowserScriptsTest, TheKeeperHoldsBothSelectionsFromBeforeTheFirstKeyToAfterTheLast) {
    // The keeper takes the selections whole into its folder and gives them back from it;
    // it runs a key if the window is in front (taken at once here), and for a copy it
    // holds the clipboard (empty) meanwhile and gives what the key copied.
    tools.add("vesk-clipboard", R"sh(case $1 in
save) echo "keeper|save" >> "$FAKE/keys"; cp "$FAKE/clip" "$FAKE/primary" "$2/" ;;
restore) echo "keeper|restore" >> "$FAKE/keys"; cp "$2/clip" "$2/primary" "$FAKE/" ;;
input)
    [ "$(cat "$FAKE/front")" = "$3" ] || exit 3
    shift 3
    "$@" || exit 4 ;;
copy)
    echo "keeper|copy" >> "$FAKE/keys"
    [ "$3" = 1500 ] || exit 2
    rm -f "$FAKE/clip"
    [ "$(cat "$FAKE/front")" = "$4" ] || exit 3
    shift 4
    "$@" || exit 4
    [ -f "$FAKE/clip" ] || exit 5
    cat "$FAKE/clip" ;;
*) exit 2 ;;
esac
)sh");
    struct Case {
        const char *name;
        QByteArray switchAfter;
        QString output;
        int copyKeys; // ctrl+c sent
    };
    // The first row copies twice, before and after the bar is reverted. A change after ctrl+c
    // comes when the first copy key is already out, hence 1. After ctrl+l the keeper finds 0xe0 in
    // front and exits with 3 before running the key, hence 0.
    const QList<Case> cases = {
        {"a copy made", {}, "http://e.org/", 2},
        {"the front window changes midway", "ctrl+c", "", 1},
        {"the front window changes before the copy key: it is not sent", "ctrl+l", "", 0},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        // Only these two could carry over from the row before. The selections are written anew
        // below, although the keeper's copy deletes the clipboard file on its way.
        for (const char *f : {"keys", "switch-after"})
            QFile::remove(tools.state(f));
        state("front", "0xb0");
        state("instance", "chromium");
        state("class", "Chromium");
        state("url", "http://e.org/");
        state("clip", "user's copy");
        state("primary", "user's selection");
        if (!c.switchAfter.isEmpty())
            state("switch-after", c.switchAfter);
        const ScriptResult r = runner.run("as-get-chrome-url");
        EXPECT_EQ(r.result, c.output) << c.name;
        // Without trimming, the log's final line break would yield an empty last entry, and the
        // check for the closing restore would look at that.
        const QList<QByteArray> keys = read("keys").trimmed().split('\n');
        // Has to stop the test on failure, since first() and last() need a list with entries.
        // Saving, restoring and at least one step between them make three.
        ASSERT_GE(keys.size(), 3) << c.name;
        EXPECT_EQ(keys.first(), "keeper|save") << c.name;
        EXPECT_EQ(keys.last(), "keeper|restore") << c.name;
        EXPECT_EQ(read("clip"), "user's copy") << c.name;
        EXPECT_EQ(read("primary"), "user's selection") << c.name;
        EXPECT_EQ(read("keys").count("ctrl+c"), c.copyKeys) << c.name;
        // The keeper logs a copy before it looks at the front window, so the row that sends no
        // ctrl+c still shows one attempt.
        EXPECT_EQ(read("keys").count("keeper|copy"), std::max(c.copyKeys, 1)) << c.name;
    }
}

TEST_F(BrowserScriptsTest, TitlesAreTheWindowNameLessTheBrowsersOwn) {
    // Holds " - " itself, so the browser's name has to be cut from the end and not at the first
    // dash. The quotes, the backslash and the UTF-8 letter must survive the shell.
    const QByteArray odd = "Fish & \"Chips\" \\ caf\xc3\xa9 - second helping";
    struct Case {
        const char *script;
        QByteArray windowClass, name;
        QByteArray front;
        QString title;
    };
    // A window named only "Mozilla Firefox" has no page title, so the address stands in. "Mozilla
    // Firefox", a dash and "Mozilla Firefox" again is a page of that very title and keeps it.
    // GNOME Web adds nothing to the name, so nothing is cut. The last two rows have the wrong
    // window or the wrong browser in front and give an empty title.
    const QList<Case> cases = {
        {"as-get-chrome-title", "Chromium", odd + " - Chromium", "0xb0", QString::fromUtf8(odd)},
        {"as-get-chrome-title", "Google-chrome", "Docs - Google Chrome", "0xb0", "Docs"},
        {"as-get-firefox-title", "firefox-esr", odd + " \xe2\x80\x94 Mozilla Firefox", "0xb0",
         QString::fromUtf8(odd)},
        {"as-get-firefox-title", "firefox", "A - B \xe2\x80\x94 Mozilla Firefox Private Browsing",
         "0xb0", "A - B"},
        {"as-get-firefox-title", "firefox-esr", "Mozilla Firefox", "0xb0", "http://e.org/a?b"},
        {"as-get-firefox-title", "firefox", "Mozilla Firefox Private Browsing", "0xb0",
         "http://e.org/a?b"},
        {"as-get-firefox-title", "firefox", "Mozilla Firefox \xe2\x80\x94 Mozilla Firefox", "0xb0",
         "Mozilla Firefox"},
        {"as-get-safari-title", "Epiphany", odd, "0xb0", QString::fromUtf8(odd)},
        {"as-get-chrome-title", "Chromium", "x - Chromium", "0xe0", ""},
        {"as-get-safari-title", "Chromium", "x - Chromium", "0xb0", ""},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        state("front", c.front);
        // The same meaningless instance in every row, so the browser has to be recognised by its
        // class alone.
        state("instance", "x");
        state("class", c.windowClass);
        state("name", c.name);
        // The address the capture took, for a page without a title.
        const ScriptResult r = runner.runWithValues(c.script, {{"___", "http://e.org/a?b"}});
        EXPECT_EQ(r.result, c.title) << c.script << " " << c.name.constData();
        // Reading a title must not press a key. The log is not cleared between rows, so one stray
        // key would fail this row and all later ones.
        EXPECT_EQ(read("keys"), "(none)") << c.script;
    }
}

} // namespace
