// The capture scripts with the prelude for a native Wayland window in front, against
// a fake sway: swaymsg answers its tree from a file, so what the scripts take from
// it (the window's kind, its title, its process id) is seen without a compositor.
#include "platform/ResourceFolder.h"
#include "platform/ScriptHost.h"

#include "support/FakeTools.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString readText(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(file.readAll());
}

// A shipped script as it runs when a native window is in front.
ScriptResult runOnWayland(const QString &name) {
    const QString scripts = ResourceFolder::path() + QLatin1String("/scripts/");
    return ScriptHost().run(readText(scripts + "prelude/common.sh") + '\n' +
                            readText(scripts + "prelude/wayland.sh") + '\n' +
                            readText(scripts + name + ".scpt"));
}

// One focused window among others, as sway's get_tree gives it.
QByteArray tree(const QByteArray &appId, const QByteArray &title, int pid = 4242) {
    return R"({"id": 1, "type": "root", "nodes": [{"id": 3, "type": "output", "nodes": [
        {"id": 4, "type": "workspace", "nodes": [
            {"id": 7, "type": "con", "pid": 99, "app_id": "foot", "name": "a terminal",
             "focused": false, "nodes": []},
            {"id": 9, "type": "con", "pid": )" +
           QByteArray::number(pid) + R"(, "app_id": ")" + appId + R"(", "name": ")" + title +
           R"(", "focused": true, "nodes": []}],
        "floating_nodes": []}]}]})";
}

void fakeSway(FakeTools &tools) {
    tools.add("swaymsg", R"(case "$*" in
*get_tree*) cat "$FAKE_TREE" ;;
*get_version*) echo '{"major": 1}' ;;
*) exit 1 ;;
esac
)");
}

} // namespace

TEST(WaylandScripts, GetProgramTellsTheNativeWindowsRole) {
    FakeTools tools;
    fakeSway(tools);
    tools.add("gdbus", "exit 1\n"); // no player names itself on the bus
    struct Case {
        const char *appId, *title, *expected;
    } cases[] = {
        {"thunar", "one - Thunar", "Finder\nThunar"},
        {"mpv", "Morning Song - mpv", "iTunes\nmpv"},
        {"firefox-esr", "A page \\u2014 Mozilla Firefox", "Firefox\nFirefox"},
        // Thunderbird's windows share one app_id: the title tells them apart.
        {"thunderbird", "Inbox - Local Folders - Mozilla Thunderbird", "Mail\nThunderbird"},
        {"thunderbird", "Address Book - Mozilla Thunderbird", "Address Book\nThunderbird"},
        {"thunderbird", "Write: plans - Thunderbird", "thunderbird\nThunderbird"},
        {"org.gnome.Nautilus", "Home", "Finder\nNautilus"},
        {"foot", "a terminal", "foot\nfoot"},
    };
    for (const Case &c : cases) {
        tools.write("tree", tree(c.appId, c.title));
        qputenv("FAKE_TREE", tools.state("tree").toLocal8Bit());
        const ScriptResult out = runOnWayland("as-get-program");
        EXPECT_FALSE(out.failed) << c.title << ": " << out.error.message().toStdString();
        EXPECT_EQ(out.result, c.expected) << c.title;
    }
    qunsetenv("FAKE_TREE");
}

TEST(WaylandScripts, TrackComesFromThePlayerWhoseWindowIsInFront) {
    FakeTools tools;
    fakeSway(tools);
    // Two players, both playing; the one listed first is not the one in front.
    tools.add("playerctl", R"(p=
[ "$1" = -p ] && { p=$2; shift 2; }
case "$p:$*" in
:-l) printf 'mpv\nmpv.instance7\n' ;;
*:status) echo Playing ;;
mpv:metadata\ xesam:title) echo 'Morning Song' ;;
mpv:metadata\ xesam:url) echo 'file:///music/Morning.ogg' ;;
mpv.instance7:metadata\ xesam:title) echo 'Evening Song' ;;
mpv.instance7:metadata\ xesam:url) echo 'file:///music/Evening.ogg' ;;
*) exit 1 ;;
esac
)");
    tools.add("gdbus", R"(case "$*" in
*GetConnectionUnixProcessID*org.mpris.MediaPlayer2.mpv.instance7*) echo '(uint32 5151,)' ;;
*GetConnectionUnixProcessID*org.mpris.MediaPlayer2.mpv*) echo '(uint32 5050,)' ;;
*) exit 1 ;;
esac
)");
    const struct {
        int frontPid;
        const char *expected;
    } cases[] = {
        {5151, "vesk-track 1\nmpv.instance7\nfile:///music/Evening.ogg\nEvening Song"},
        {5050, "vesk-track 1\nmpv\nfile:///music/Morning.ogg\nMorning Song"},
        // No player's window in front: the first one playing.
        {99, "vesk-track 1\nmpv\nfile:///music/Morning.ogg\nMorning Song"},
    };
    for (const auto &c : cases) {
        tools.write("tree", tree("mpv", "a player", c.frontPid));
        qputenv("FAKE_TREE", tools.state("tree").toLocal8Bit());
        const ScriptResult out = runOnWayland("as-get-iTunes-track");
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        EXPECT_EQ(out.result, c.expected) << c.frontPid;
    }
    qunsetenv("FAKE_TREE");
}

TEST(WaylandScripts, KeysGoOnlyToTheWindowThatWasInFront) {
    FakeTools tools;
    // sway's tree: Thunar in front for the first look, a terminal from the second on
    // when "switch" is set.
    tools.add("swaymsg", R"(case "$*" in
*get_tree*)
    n=$(($(cat "$FAKE_STATE/looks" 2>/dev/null || echo 0) + 1))
    echo $n > "$FAKE_STATE/looks"
    if [ -f "$FAKE_STATE/switch" ] && [ $n -ge 2 ]; then cat "$FAKE_STATE/other"; else cat "$FAKE_STATE/thunar"; fi ;;
*) exit 1 ;;
esac
)");
    tools.add("wtype", R"(printf '%s\n' "$*" >> "$FAKE_STATE/keys"
# ctrl+c in Thunar copies the selection.
case "$*" in *'-M ctrl -k c'*)
    printf 'file:///home/u/it%%27s%%20%%22q%%22.txt\r\n' > "$FAKE_STATE/clip"
    echo text/uri-list > "$FAKE_STATE/types" ;;
esac
)");
    tools.add("wl-copy", R"([ "$1" = -p ] && exit 0
cat > "$FAKE_STATE/clip"; echo text/plain > "$FAKE_STATE/types"
)");
    tools.add("wl-paste", R"(case "$*" in
*-p*) exit 1 ;;
*--list-types*) cat "$FAKE_STATE/types" ;;
*) cat "$FAKE_STATE/clip" ;;
esac
)");
    tools.write("thunar", tree("thunar", "one - Thunar"));
    tools.write("other", R"({"id": 1, "type": "root", "nodes": [{"id": 12, "type": "con",
        "pid": 77, "app_id": "foot", "name": "x", "focused": true, "nodes": []}]})");
    qputenv("FAKE_STATE", tools.state().toLocal8Bit());

    for (const bool switched : {false, true}) {
        tools.write("looks", "0");
        tools.write("keys", "");
        tools.write("clip", "the user's text");
        tools.write("types", "text/plain\n");
        if (switched)
            tools.write("switch", "");
        else
            QFile::remove(tools.state("switch"));
        const ScriptResult out = runOnWayland("as-get-finder");
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        if (switched) {
            EXPECT_EQ(out.result, QString()) << "nothing from a window no longer in front";
            EXPECT_EQ(tools.read("keys"), QByteArray()) << "no key to the other window";
        } else {
            EXPECT_EQ(out.result, "vesk-records 1\n/home/u/it's \"q\".txt");
            EXPECT_TRUE(tools.read("keys").contains("-M ctrl -k c -m ctrl -k Shift_L"));
        }
        EXPECT_EQ(tools.read("clip"), "the user's text") << "the clipboard put back";
    }
    qunsetenv("FAKE_STATE");
}

// On KWin the window functions go to vesk-kwin: activate_window returns once KWin
// has the window in front, and fails when it never comes or is gone.
TEST(WaylandScripts, KwinActivationWaitsUntilTheWindowIsInFront) {
    FakeTools tools;
    tools.fakeClock();
    // The window asked for comes to the front on the third look, unless "stuck".
    tools.add("vesk-kwin", R"(cd "$FAKE_STATE" || exit 1
case $1 in
windows) [ "$2" = '^thunderbird' ] && printf '{a}\n{b}\n' ;;
activate) [ "$2" = '{b}' ] || exit 1; echo 0 > looks; echo "$2" > target ;;
front)
    n=$(($(cat looks 2>/dev/null || echo 0) + 1)); echo $n > looks
    w='{a}'
    [ -f target ] && [ ! -f stuck ] && [ $n -ge 3 ] && w=$(cat target)
    printf '%s\t77\tthunderbird\tthunderbird\t0\n' "$w" ;;
*) exit 1 ;;
esac
)");
    const QString scripts = ResourceFolder::path() + QLatin1String("/scripts/");
    const QString prelude = readText(scripts + "prelude/common.sh") + '\n' +
                            readText(scripts + "prelude/wayland.sh") + '\n' +
                            readText(scripts + "prelude/kwin.sh") + '\n';
    qputenv("FAKE_STATE", tools.state().toLocal8Bit());
    const ScriptResult out =
        ScriptHost().run(prelude + "printf '%s ' $(app_windows '^thunderbird')\n"
                                   "activate_window '{b}' && printf 'in front after %s looks ' "
                                   "\"$(cat \"$FAKE_STATE/looks\")\"\n"
                                   "activate_window '{gone}' || printf 'gone '\n"
                                   ": > \"$FAKE_STATE/stuck\"\n"
                                   "activate_window '{b}' || printf 'never in front'\n");
    EXPECT_FALSE(out.failed) << out.error.message().toStdString();
    EXPECT_EQ(out.result, "{a} {b} in front after 3 looks gone never in front");
    qunsetenv("FAKE_STATE");
}
