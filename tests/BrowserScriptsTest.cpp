// The shipped browser capture scripts against fake desktop tools: which keys go
// to which window, what the clipboard holds afterwards, and the titles they give.
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"

#include "support/QStringPrinting.h"
#include "support/FakeTools.h"

#include <QFile>

#include <gtest/gtest.h>
#include <optional>

namespace {

// The shipped browser scripts against fake desktop tools: an X server of two
// windows whose front one may change while a script runs, a clipboard, a key log.
class BrowserScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools.fakeClock();
        // Window 0xb0 is the browser, 0xe0 an xterm.
        tools.add("xprop", R"sh(case "$*" in
*_NET_ACTIVE_WINDOW*) printf '_NET_ACTIVE_WINDOW: window id # %s\n' "$(cat "$FAKE/front")" ;;
*"-id 0xb0"*WM_CLASS*) printf 'WM_CLASS = "%s", "%s"\n' "$(cat "$FAKE/instance")" "$(cat "$FAKE/class")" ;;
*"-id 0xe0"*WM_CLASS*) printf 'WM_CLASS = "xterm", "XTerm"\n' ;;
*) exit 1 ;;
esac
)sh");
        tools.add("xdotool", R"sh(if [ "$1" = getwindowname ]; then
    [ "$2" = 0xb0 ] && cat "$FAKE/name" && echo
    exit 0
fi
[ "$1" = key ] || exit 1
shift
printf '%s|%s\n' "$(cat "$FAKE/front")" "$*" >> "$FAKE/keys"
eval "key=\${$#}"
# The browser selects its address bar, which sets the primary selection, and copies it.
if [ "$(cat "$FAKE/front")" = 0xb0 ] && [ "$key" = ctrl+l ]; then
    cat "$FAKE/url" > "$FAKE/primary"
fi
if [ "$(cat "$FAKE/front")" = 0xb0 ] && [ "$key" = ctrl+c ]; then
    cat "$FAKE/url" > "$FAKE/clip"
fi
# The user brings another window to the front after this key.
if [ -f "$FAKE/switch-after" ] && [ "$key" = "$(cat "$FAKE/switch-after")" ]; then
    echo 0xe0 > "$FAKE/front"
fi
)sh");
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
    void state(const QString &name, const QByteArray &text) { tools.write(name, text); }
    QByteArray read(const QString &name) const {
        return tools.exists(name) ? tools.read(name) : QByteArray("(none)");
    }

    FakeTools tools;
};

TEST_F(BrowserScriptsTest, KeysGoOnlyToTheBrowserAndTheClipboardIsPutBack) {
    const QByteArray url = "http://127.0.0.1:8000/p%C3%A4ge?q=a&b=1";
    struct Case {
        const char *name;
        const char *script;
        QByteArray instance, windowClass;
        QByteArray front;
        QByteArray switchAfter;              // the key after which another window is in front
        std::optional<QByteArray> clipboard; // nullopt: no text in the clipboard
        QString output;
        QByteArray keys; // every key sent, with the window in front at the time
        QByteArray clipboardAfter;
    };
    const QByteArray ck = "0xb0|--clearmodifiers ctrl+l\n0xb0|--clearmodifiers ctrl+c\n";
    const QByteArray esc = "0xb0|--clearmodifiers Escape\n";
    const QList<Case> cases = {
        {"Chromium in front",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("user's text\n\n"),
         url,
         ck + esc,
         "user's text\n\n"},
        {"Brave in front",
         "as-get-chrome-url",
         "brave-browser",
         "Brave-browser",
         "0xb0",
         {},
         QByteArray("x"),
         url,
         ck + esc,
         "x"},
        {"Firefox leaves the address bar with F6",
         "as-get-firefox-url",
         "Navigator",
         "firefox-esr",
         "0xb0",
         {},
         QByteArray("x"),
         url,
         ck + esc + "0xb0|--clearmodifiers F6\n",
         "x"},
        {"GNOME Web, no text in the clipboard before",
         "as-get-safari-url",
         "epiphany",
         "Epiphany",
         "0xb0",
         {},
         std::nullopt,
         url,
         ck + esc,
         ""},
        {"front changes after ctrl+l: no more keys, nothing given", "as-get-chrome-url", "chromium",
         "Chromium", "0xb0", "ctrl+l", QByteArray("mine"), "", "0xb0|--clearmodifiers ctrl+l\n",
         "mine"},
        {"front changes after ctrl+c: nothing given", "as-get-firefox-url", "Navigator", "firefox",
         "0xb0", "ctrl+c", QByteArray("mine"), "", ck, "mine"},
        {"another browser's script: no keys, clipboard untouched",
         "as-get-safari-url",
         "chromium",
         "Chromium",
         "0xb0",
         {},
         QByteArray("mine"),
         "",
         "(none)",
         "mine"},
        {"an xterm in front: no keys, clipboard untouched",
         "as-get-chrome-url",
         "chromium",
         "Chromium",
         "0xe0",
         {},
         QByteArray("mine"),
         "",
         "(none)",
         "mine"},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        for (const char *f : {"keys", "clip", "primary", "switch-after"})
            QFile::remove(tools.state(f));
        state("front", c.front);
        state("instance", c.instance);
        state("class", c.windowClass);
        state("url", url);
        if (!c.switchAfter.isEmpty())
            state("switch-after", c.switchAfter);
        if (c.clipboard) {
            state("clip", *c.clipboard);
            state("primary", "selected words");
        }
        const ScriptResult r = runner.run(c.script);
        EXPECT_FALSE(r.failed) << c.name << ": " << r.error.message().toStdString();
        EXPECT_EQ(r.result, c.output) << c.name;
        EXPECT_EQ(read("keys"), c.keys) << c.name;
        EXPECT_EQ(read("clip"), c.clipboardAfter) << c.name;
        const QByteArray primaryAfter =
            c.clipboard ? "selected words" : (c.keys == "(none)" ? "(none)" : "");
        EXPECT_EQ(read("primary"), primaryAfter) << c.name;
    }
}

TEST_F(BrowserScriptsTest, TitlesAreTheWindowNameLessTheBrowsersOwn) {
    const QByteArray odd = "Fish & \"Chips\" \\ caf\xc3\xa9 - second helping";
    struct Case {
        const char *script;
        QByteArray windowClass, name;
        QByteArray front;
        QString title;
    };
    const QList<Case> cases = {
        {"as-get-chrome-title", "Chromium", odd + " - Chromium", "0xb0", QString::fromUtf8(odd)},
        {"as-get-chrome-title", "Google-chrome", "Docs - Google Chrome", "0xb0", "Docs"},
        {"as-get-firefox-title", "firefox-esr", odd + " \xe2\x80\x94 Mozilla Firefox", "0xb0",
         QString::fromUtf8(odd)},
        {"as-get-firefox-title", "firefox", "A - B \xe2\x80\x94 Mozilla Firefox Private Browsing",
         "0xb0", "A - B"},
        {"as-get-safari-title", "Epiphany", odd, "0xb0", QString::fromUtf8(odd)},
        {"as-get-chrome-title", "Chromium", "x - Chromium", "0xe0", ""},
        {"as-get-safari-title", "Chromium", "x - Chromium", "0xb0", ""},
    };
    const ScriptRunner runner(ResourceFolder::path());
    for (const Case &c : cases) {
        state("front", c.front);
        state("instance", "x");
        state("class", c.windowClass);
        state("name", c.name);
        const ScriptResult r = runner.run(c.script);
        EXPECT_EQ(r.result, c.title) << c.script << " " << c.name.constData();
        EXPECT_EQ(read("keys"), "(none)") << c.script;
    }
}

} // namespace
