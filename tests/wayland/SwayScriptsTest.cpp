// The shipped browser scripts with the prelude for native Wayland windows on sway,
// against fake tools: sway's tree (swaymsg with the real jq), the virtual keyboard
// (wtype) and the Wayland selections (wl-paste, wl-copy).
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"

#include "support/FakeTools.h"
#include "support/QStringPrinting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class SwayScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools.fakeClock();
        // A resource folder whose scripts get the Wayland prelude whatever session the
        // test runs in: it stands where the runner looks for the X11 one.
        const QString shipped = ResourceFolder::path() + "/scripts/";
        ASSERT_TRUE(QDir(resources.path()).mkpath("scripts/prelude"));
        for (const QString &name : QDir(shipped).entryList({"*.scpt"}))
            ASSERT_TRUE(QFile::copy(shipped + name, resources.path() + "/scripts/" + name));
        ASSERT_TRUE(QFile::copy(shipped + "prelude/common.sh",
                                resources.path() + "/scripts/prelude/common.sh"));
        // The native route with the part that follows it on sway.
        QFile part(resources.path() + "/scripts/prelude/x11.sh");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        for (const char *name : {"wayland.sh", "sway-raise.sh"}) {
            QFile shippedPart(shipped + "prelude/" + name);
            ASSERT_TRUE(shippedPart.open(QIODevice::ReadOnly));
            part.write(shippedPart.readAll() + "\n");
        }
        part.close();

        // sway: a workspace with the browser (con 11; $FAKE/app, $FAKE/name, in
        // fullscreen while $FAKE/fullscreen is there) and a terminal (con 22); the one
        // named in $FAKE/front is focused. $FAKE/tree, when there, is the tree instead.
        // Commands are noted in $FAKE/commands.
        tools.add("swaymsg", R"sh(case "$*" in
*get_version*) echo '{}' ;;
*get_tree*)
    if [ -f "$FAKE/tree" ]; then cat "$FAKE/tree"; exit 0; fi
    fs=0; [ -f "$FAKE/fullscreen" ] && fs=1
    jq -n --arg app "$(cat "$FAKE/app")" --arg name "$(cat "$FAKE/name")" \
        --argjson front "$(cat "$FAKE/front")" --argjson fs $fs '
    {id: 1, type: "root", nodes: [{id: 2, type: "output", nodes: [{id: 3, type: "workspace",
      floating_nodes: [], nodes: [
        {id: 11, type: "con", app_id: $app, pid: 500, name: $name, shell: "xdg_shell",
         focused: ($front == 11), fullscreen_mode: $fs, nodes: [], floating_nodes: []},
        {id: 22, type: "con", app_id: "foot", pid: 600, name: "a terminal",
         shell: "xdg_shell", focused: ($front == 22), fullscreen_mode: 0, nodes: [],
         floating_nodes: []}]}]}]}' ;;
*) printf '%s\n' "$*" >> "$FAKE/commands" ;;
esac
)sh");
        // The virtual keyboard: each run a chord (its leading Shift and pause left out)
        // to the window in front, noted as "front|chord". The browser's bar: ctrl+l
        // selects it (the primary selection), ctrl+c copies the page's address, which
        // it does not show in fullscreen; F11 toggles fullscreen. With $FAKE/page-first
        // the first ctrl+c comes before the bar has the keys: it copies the page's
        // selected text. $FAKE/switch-after names the chord after which the terminal is
        // in front.
        tools.add("wtype", R"sh([ "$1 $2 $3 $4 $5" = "-M shift -m shift -s" ] && shift 6
mods=
key=
while [ $# -gt 0 ]; do
    case $1 in
    -M) mods="$mods$2+"; shift 2 ;;
    # The bare Shift press_key ends with is no part of the chord.
    -k) [ "$2" = Shift_L ] || key=$2; shift 2 ;;
    *) shift ;;
    esac
done
chord=$mods$key
front=$(cat "$FAKE/front")
printf '%s|%s\n' "$front" "$chord" >> "$FAKE/keys"
if [ "$front" = 11 ]; then
    case $chord in
    ctrl+l) [ -f "$FAKE/fullscreen" ] || cat "$FAKE/url" > "$FAKE/primary" ;;
    ctrl+c)
        if [ -f "$FAKE/page-first" ]; then
            rm "$FAKE/page-first"
            printf 'text the page had\nselected' > "$FAKE/clip"
        else
            [ -f "$FAKE/fullscreen" ] || cat "$FAKE/url" > "$FAKE/clip"
        fi ;;
    F11) if [ -f "$FAKE/fullscreen" ]; then rm "$FAKE/fullscreen"; else touch "$FAKE/fullscreen"; fi ;;
    esac
fi
if [ -f "$FAKE/switch-after" ] && [ "$chord" = "$(cat "$FAKE/switch-after")" ]; then
    echo 22 > "$FAKE/front"
fi
)sh");
        tools.add("wl-paste", R"sh(sel=$FAKE/clip
for a in "$@"; do [ "$a" = -p ] && sel=$FAKE/primary; done
case "$*" in
*--list-types*) [ -f "$sel" ] && echo text/plain ;;
*) [ -f "$sel" ] && cat "$sel" ;;
esac
)sh");
        tools.add("wl-copy", R"sh(sel=$FAKE/clip
for a in "$@"; do [ "$a" = -p ] && sel=$FAKE/primary; done
cat > "$sel"
)sh");
    }
    QByteArray read(const QString &name) const {
        return tools.exists(name) ? tools.read(name) : QByteArray("(none)");
    }
    ScriptRunner runner() const { return ScriptRunner(resources.path()); }

    FakeTools tools;
    QTemporaryDir resources;
};

TEST_F(SwayScriptsTest, PageAddressGoesOnlyToTheBrowserInFront) {
    const QByteArray url = "http://127.0.0.1:8000/p%C3%A4ge?q=a&b=1";
    const QByteArray chromium = "11|ctrl+l\n11|ctrl+c\n11|Escape\n11|ctrl+l\n11|Escape\n"
                                "11|ctrl+l\n11|ctrl+c\n11|Escape\n";
    const struct {
        const char *name;
        const char *script;
        const char *app;
        QByteArray front;
        QByteArray switchAfter;
        bool fullscreen;
        bool pageFirst;
        QString output;
        QByteArray keys;
    } cases[] = {
        {"Chromium in front", "as-get-chrome-url", "chromium", "11", "", false, false, url,
         chromium},
        {"Firefox leaves the bar with F6", "as-get-firefox-url", "firefox-esr", "11", "", false,
         false, url,
         "11|ctrl+l\n11|ctrl+c\n11|Escape\n11|Escape\n11|ctrl+l\n11|ctrl+c\n11|Escape\n11|F6\n"},
        {"GNOME Web by its app_id", "as-get-safari-url", "org.gnome.Epiphany", "11", "", false,
         false, url, chromium},
        {"fullscreen Chromium: out of it for the copy, back after", "as-get-chrome-url", "chromium",
         "11", "", true, false, url, "11|F11\n" + chromium + "11|F11\n"},
        {"the page's selected text copied before the bar's: copied again", "as-get-chrome-url",
         "chromium", "11", "", false, true, url, "11|ctrl+l\n11|ctrl+c\n" + chromium},
        {"the terminal comes to the front: no more keys, nothing", "as-get-chrome-url", "chromium",
         "11", "ctrl+l", false, false, "", "11|ctrl+l\n"},
        {"the terminal in front: no keys at all", "as-get-chrome-url", "chromium", "22", "", false,
         false, "", "(none)"},
    };
    for (const auto &c : cases) {
        for (const char *f : {"keys", "switch-after", "fullscreen", "page-first"})
            QFile::remove(tools.state(f));
        tools.write("front", c.front);
        tools.write("app", c.app);
        tools.write("name", "a page");
        tools.write("url", url);
        tools.write("clip", "the user's own text\n\n");
        tools.write("primary", "selected words");
        if (!c.switchAfter.isEmpty())
            tools.write("switch-after", c.switchAfter);
        if (c.fullscreen)
            tools.write("fullscreen", "");
        if (c.pageFirst)
            tools.write("page-first", "");
        const ScriptResult r = runner().run(c.script);
        EXPECT_FALSE(r.failed) << c.name << ": " << r.error.message().toStdString();
        EXPECT_EQ(r.result, c.output) << c.name;
        EXPECT_EQ(read("keys"), c.keys) << c.name;
        EXPECT_EQ(read("clip"), "the user's own text\n\n") << c.name;
        EXPECT_EQ(read("primary"), "selected words") << c.name;
        EXPECT_EQ(tools.exists("fullscreen"), c.fullscreen) << c.name;
    }
}

TEST_F(SwayScriptsTest, TitleIsTheWindowsNameAsSwayHoldsIt) {
    const QString title =
        QString::fromUtf8("Fish & Chips \"Caf\u00e9\" \u2014 it's \\ $(x) \u65e5\u672c");
    tools.write("front", "11");
    tools.write("app", "firefox-esr");
    tools.write("name", (title + QString::fromUtf8(" \u2014 Mozilla Firefox")).toUtf8());
    const ScriptResult r = runner().run("as-get-firefox-title");
    EXPECT_FALSE(r.failed) << r.error.message().toStdString();
    EXPECT_EQ(r.result, title);
}

// An opened page's browser is brought to the front: the window of it that was in
// front last, wherever it is.
TEST_F(SwayScriptsTest, OpenersBringTheBrowsersRecentWindowToTheFront) {
    tools.add("firefox-esr", "exit 0\n");
    tools.add("chromium", "exit 0\n");
    // The default browser's desktop entry is named after its app_id.
    tools.add("gio", "exit 0\n");
    tools.add("xdg-mime", "echo firefox-esr.desktop\n");
    // Workspace 4 (listed second) is the one in front, 3 was before it; on 4 the
    // terminal (31) is in front, the Xwayland Chromium (43) was before the native one.
    const QByteArray tree = R"json({"id": 1, "type": "root", "focus": [2], "nodes": [
 {"id": 2, "type": "output", "focus": [4, 3], "nodes": [
  {"id": 3, "type": "workspace", "focus": [32], "floating_nodes": [], "nodes": [
   {"id": 32, "type": "con", "app_id": "firefox-esr", "nodes": []}]},
  {"id": 4, "type": "workspace", "focus": [31, 43, 41, 42], "floating_nodes": [
   {"id": 43, "type": "floating_con", "app_id": null,
    "window_properties": {"class": "Chromium"}, "nodes": []}], "nodes": [
   {"id": 31, "type": "con", "app_id": "foot", "focused": true, "nodes": []},
   {"id": 41, "type": "con", "app_id": "firefox-esr", "nodes": []},
   {"id": 42, "type": "con", "app_id": "chromium", "nodes": []}]}]}]})json";
    tools.write("tree", tree);
    const struct {
        const char *script;
        const char *focused;
    } cases[] = {
        {"as-open-firefox", "[con_id=41] focus\n"},
        // An Xwayland Chromium by its class.
        {"as-open-chrome", "[con_id=43] focus\n"},
        {"as-open-url", "[con_id=41] focus\n"},
    };
    for (const auto &c : cases) {
        QFile::remove(tools.state("commands"));
        const ScriptResult r =
            runner().runWithValues(c.script, {{"___", "http://127.0.0.1/p?q=a&b=1"}});
        EXPECT_FALSE(r.failed) << c.script << ": " << r.error.message().toStdString();
        // The window is looked for in the background, the script does not wait for it.
        QElapsedTimer clock;
        clock.start();
        while (!tools.exists("commands") && clock.elapsed() < 5000)
            QThread::msleep(20);
        EXPECT_EQ(read("commands"), c.focused) << c.script;
    }
}

} // namespace
