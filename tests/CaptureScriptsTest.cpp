// The capture scripts of the file manager, Thunderbird's mail and its contacts,
// against a fake desktop: xdotool, xclip and xprop replaced by small scripts
// over a state folder, so what the scripts read, decode and put back is seen
// without a real X server.
#include "platform/ResourceFolder.h"
#include "platform/ScriptRunner.h"
#include "text/StringHandler.h"

#include "support/FakeTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <numeric>

#include <gtest/gtest.h>

namespace {

// The three fake tools meet only through files in $FAKE. Each xdotool call is logged before it is
// handled, so tests can check what was pressed or typed. ctrl+c replaces the whole clip folder
// with win/ID of the active window, and leaves the clipboard alone when that folder is missing,
// which is how a test says nothing is selected. ctrl+u appends the rows of sources to windows and
// keeps sources, so a second run opens them again. ctrl+w drops the active window's row but leaves
// active naming it, and windowactivate accepts only ids that windows lists.
const char *const xdotoolFake =
    R"fake(# A fake xdotool over the state in $FAKE: windows (id<TAB>name), active, and
# per window win/ID/<target> what ctrl+c copies.
log() { printf '%s\n' "$*" >> "$FAKE/xdotool.log"; }
log "$*"
name_of() { awk -F '\t' -v id="$1" '$1 == id { print $2 }' "$FAKE/windows"; }
cmd=$1; shift
case $cmd in
search)
    # A window in "late" shows up at the sixth search, after the others.
    n=$(($(cat "$FAKE/searches" 2>/dev/null || echo 0) + 1))
    echo $n > "$FAKE/searches"
    if [ -f "$FAKE/late" ] && [ $n -ge 6 ]; then cat "$FAKE/late" >> "$FAKE/windows"; rm "$FAKE/late"; fi
    cut -f1 "$FAKE/windows" ;;
getwindowname) name_of "$1" ;;
getactivewindow) cat "$FAKE/active" ;;
windowactivate) [ "$1" = --sync ] && shift; grep -q "^$1	" "$FAKE/windows" && printf '%s\n' "$1" > "$FAKE/active" ;;
type) ;;
key)
    for k in "$@"; do
        case $k in
        --*) ;;
        *) [ -f "$FAKE/usertime" ] && echo $(($(cat "$FAKE/usertime") + 1)) > "$FAKE/usertime" ;;
        esac
        case $k in
        ctrl+u) [ -f "$FAKE/sources" ] && cat "$FAKE/sources" >> "$FAKE/windows" ;;
        ctrl+w) a=$(cat "$FAKE/active"); grep -v "^$a	" "$FAKE/windows" > "$FAKE/w.new"; mv "$FAKE/w.new" "$FAKE/windows" ;;
        ctrl+c) a=$(cat "$FAKE/active")
            if [ -d "$FAKE/win/$a" ]; then rm -rf "$FAKE/clip"; cp -r "$FAKE/win/$a" "$FAKE/clip"; fi ;;
        esac
    done ;;
esac
exit 0
)fake";
// A write with -i empties the store before it saves its one target, so a clipboard the script has
// put back offers exactly one target, however many it had before. A missing store folder is an
// empty clipboard and exits with 1, as does a target that is not there. Slashes become % because a
// target is a file name here: text/uri-list is kept as text%uri-list, and TARGETS turns it back.
const char *const xclipFake =
    R"fake(# A fake clipboard: $FAKE/clip holds one file per target (/ written as %); the
# primary selection, xclip's default, is $FAKE/primary.
target=UTF8_STRING
mode=o
store=primary
while [ $# -gt 0 ]; do
    case $1 in
    -t) target=$2; shift ;;
    -selection) [ "$2" = clipboard ] && store=clip; shift ;;
    -i) mode=i ;;
    -o) mode=o ;;
    esac
    shift
done
file=$(printf '%s' "$target" | tr / %)
if [ $mode = i ]; then
    rm -rf "$FAKE/$store"; mkdir -p "$FAKE/$store"; cat > "$FAKE/$store/$file"
    exit 0
fi
[ -d "$FAKE/$store" ] || exit 1
if [ "$target" = TARGETS ]; then
    printf 'TARGETS\n'; ls "$FAKE/$store" | tr % /
    exit 0
fi
[ -f "$FAKE/$store/$file" ] || exit 1
cat "$FAKE/$store/$file"
)fake";
// The active window comes out in hexadecimal while xdotool lists ids in decimal, so 4194305 in the
// windows file is 0x400001 here, and a script has to bring the two to one form. There is a single
// class file, so all windows of a desktop share one WM_CLASS. Without a usertime file the input
// time query prints nothing.
const char *const xpropFake = R"fake(case "$*" in
*-root*) printf '_NET_ACTIVE_WINDOW: window id # 0x%x\n' "$(cat "$FAKE/active")" ;;
*WM_CLASS*) cat "$FAKE/class" ;;
*_NET_WM_USER_TIME*) [ -f "$FAKE/usertime" ] && printf '_NET_WM_USER_TIME(CARDINAL) = %s\n' "$(cat "$FAKE/usertime")" ;;
esac
)fake";

// Windows, the active one, what ctrl+c copies in each, the windows View Source
// opens, and the clipboard. The scripts' waits run on the fake clock.
class FakeDesktop : public FakeTools {
public:
    FakeDesktop() {
        add("xdotool", xdotoolFake);
        add("xclip", xclipFake);
        add("xprop", xpropFake);
        fakeClock();
        // The windows file has to exist from the start, because the fakes read it even in a test
        // that puts no window in front.
        write("windows", "");
    }

    // The window in front, of this WM_CLASS.
    void front(int id, const QByteArray &name, const QByteArray &wmClass) {
        // The row is appended, while the active id and the class are overwritten: after several
        // calls the last window is in front and its class counts for all of them. The tab matters,
        // since the fake xdotool splits and matches rows on it.
        write("windows", read("windows") + QByteArray::number(id) + '\t' + name + '\n');
        write("active", QByteArray::number(id) + '\n');
        write("class", "WM_CLASS = " + wmClass + "\n");
    }
    // What ctrl+c copies in a window, under one target.
    void copies(int id, const QString &target, const QByteArray &bytes) {
        // Calls for the same window add up, one file per target, so a single ctrl+c can offer
        // several targets at once.
        write("win/" + QString::number(id) + "/" + QString(target).replace('/', '%'), bytes);
    }
    // A window that View Source (ctrl+u) opens.
    void source(int id, const QByteArray &name) {
        // The window waits in sources and is not listed by a search until ctrl+u is pressed. What
        // it copies is set separately with copies, under the same id.
        write("sources", read("sources") + QByteArray::number(id) + '\t' + name + '\n');
    }
    void setClipboard(const QString &target, const QByteArray &bytes) {
        // The old targets go first, so exactly one is left. A test that wants several on the
        // clipboard writes the files under clip/ itself.
        QDir(state("clip")).removeRecursively();
        write("clip/" + QString(target).replace('/', '%'), bytes);
    }
    QByteArray clipboard(const QString &target) const {
        return read("clip/" + QString(target).replace('/', '%'));
    }
    QStringList clipboardTargets() const {
        // Sorted by name, so that a comparison with a fixed list does not depend on the order of
        // the directory.
        QStringList list = QDir(state("clip")).entryList(QDir::Files, QDir::Name);
        list.replaceInStrings("%", "/");
        return list;
    }
};

// Waits for a file of the state folder to hold a text (openers work in the background).
bool waitFor(const FakeDesktop &desk, const QString &name, const QByteArray &text) {
    // At most 100 rounds of 50 ms, about 5 s of real time: this sleep is the test's own and does
    // not move the fake clock. A text that ends in a line feed also makes sure that the line was
    // written to its end.
    for (int i = 0; i < 100; ++i) {
        if (desk.read(name).contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

ScriptRunner shipped() {
    return ScriptRunner(ResourceFolder::path());
}

// Both constants are written as xprop prints WM_CLASS, instance and class in double quotes,
// because front copies them unchanged behind "WM_CLASS = ".
const QByteArray thunderbirdClass = "\"Mail\", \"thunderbird-default\"";
const QByteArray pcmanfmClass = "\"pcmanfm\", \"Pcmanfm\"";

} // namespace

// What the prelude writes as a record, StringHandler reads back as it was.
TEST(CaptureScripts, RecordFieldsComeBackExactlyAsTheyWere) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("scripts/prelude"));
    // The runner looks for scripts below the folder it is given, so a folder with a script of the
    // test's own also needs the shipped prelude, which defines records_header and record.
    const QString shippedPrelude = ResourceFolder::path() + "/scripts/prelude/";
    for (const QString &part : QDir(shippedPrelude).entryList({"*.sh"}))
        ASSERT_TRUE(QFile::copy(shippedPrelude + part, dir.path() + "/scripts/prelude/" + part));
    QFile script(dir.path() + "/scripts/as-record.scpt");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script gives record two filled values and a literal empty one. $(...) strips line feeds
    // at the end of its output, so a value that ends in line feeds survives only if record encodes
    // them.
    script.write(
        "printf '%s\\n%s\\n' \"$records_header\" \"$(record \"____1\" \"____2\" \"\")\"\n");
    // Closing flushes the text to disk; the shell reads the file from there.
    script.close();

    const QString values[] = {
        "Salt & Pepper.md",
        "Bob_",
        "\"Smith <ops>\"",
        "________",
        "a___&___b_______c",
        "tab\there, line\nbreak, CR\r, \x01\x1f\x7f",
        "%41 %25 100% %",
        "trailing line feeds\n\n",
        "\\ \" $(x) `y` caf\u00e9 \U0001F600",
        "",
    };
    // The values are picked to break a careless round trip: %41 must not come back as A, runs of
    // underscores look like placeholders, and quotes, $(x) and backquotes would mean something to
    // a shell.
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        // The same value fills both placeholders, so a character that runs over into the next
        // field shows up as a wrong split.
        const ScriptResult out =
            ScriptRunner(dir.path()).runWithValues("as-record", {{"____1", v}, {"____2", v}});
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        // One record of three fields: the empty one at the end must not be dropped. The result of
        // recordFields is optional, and one without a value compares unequal to this list.
        const QList<QStringList> expected{{v, v, ""}};
        EXPECT_EQ(StringHandler::recordFields(out.result), expected);
    }
}

TEST(CaptureScripts, FinderReadsTheCopiedItemsAndPutsTheClipboardBack) {
    QTemporaryDir files;
    const QString root = files.path();
    // Only these three folders are created, and only their paths are expected with a slash at the
    // end. The files named in the cases do not exist, so a path must come back even when there is
    // nothing at it.
    QDir().mkpath(root + "/Sub dir");
    QDir().mkpath(root + QString::fromUtf8("/caf\u00e9"));
    QDir().mkpath(root + "/R & D");
    const QByteArray r = QFile::encodeName(root);
    // Each case pairs the raw bytes of one clipboard target with the paths expected from them.
    // Percent codes are decoded once only: "100%25 %zz %2541.txt" gives "100% %zz %41.txt", where
    // %25 became a percent sign, %zz stayed as it was and the new %41 was not decoded again.
    struct Case {
        const char *what;
        QString target;
        QByteArray copied;
        QStringList expected;
    } cases[] = {
        {"a URI list with CRLF; a folder ends in /",
         "text/uri-list",
         "file://" + r + "/a%20b.txt\r\nfile://" + r + "/Sub%20dir\r\n",
         {root + "/a b.txt", root + "/Sub dir/"}},
        {"GNOME's copied files, cut, UTF-8",
         "x-special/gnome-copied-files",
         "cut\nfile://" + r + "/x.txt\nfile://" + r + "/caf%C3%A9",
         {root + "/x.txt", root + QString::fromUtf8("/caf\u00e9/")}},
        {"\" & \", tabs, line breaks and underscores stay inside their path",
         "text/uri-list",
         "file://" + r + "/Salt%20%26%20Pepper.md\r\nfile://" + r + "/R%20%26%20D\r\nfile://" + r +
             "/line%0Abreak%09tab___&___.txt\r\n",
         {root + "/Salt & Pepper.md", root + "/R & D/", root + "/line\nbreak\ttab___&___.txt"}},
        {"localhost; comments and other schemes left out",
         "text/uri-list",
         "# a comment\r\nfile://localhost" + r + "/l.txt\r\ntrash:///t.txt\r\nsftp://h/x\r\n",
         {root + "/l.txt"}},
        {"a percent sign that encodes nothing stays",
         "text/uri-list",
         "file://" + r + "/100%25 %zz %2541.txt\r\n",
         {root + "/100% %zz %41.txt"}},
        {"quotes, dollars and backquotes are plain text",
         "text/uri-list",
         "file://" + r + "/%22$(x)%22%20%60y%60.txt\r\n",
         {root + "/\"$(x)\" `y`.txt"}},
        {"a list ending in a NUL, as PCManFM gives it; a NUL encoded is no path",
         "text/uri-list",
         "file://" + r + "/n%00.txt\nfile://" + r + "/it's.txt" + QByteArray(1, '\0'),
         {root + "/it's.txt"}},
        {"nothing but other schemes", "text/uri-list", "trash:///t.txt\r\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new desktop for each case, so no clipboard, window or search count is carried over
        // from the one before.
        FakeDesktop desk;
        desk.front(4194305, "files", pcmanfmClass);
        desk.copies(4194305, c.target, c.copied);
        desk.setClipboard("UTF8_STRING", "the user's text");
        const ScriptResult out = shipped().run("as-get-finder");
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        // With no path to report the script prints nothing at all, not even the records header.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(out.result, "");
        } else {
            EXPECT_TRUE(out.result.startsWith(StringHandler::recordsHeader + "\n"));
            EXPECT_EQ(StringHandler().getFileArray(out.result), c.expected);
        }
        // The list of targets is compared as well as the text: a leftover text/uri-list from the
        // script's own ctrl+c would show here.
        EXPECT_EQ(desk.clipboardTargets(), QStringList{"UTF8_STRING"});
        EXPECT_EQ(desk.clipboard("UTF8_STRING"), "the user's text");
    }
}

TEST(CaptureScripts, FinderWithNothingSelectedOrAnotherAppInFrontGivesNothing) {
    {
        FakeDesktop desk; // ctrl+c copies nothing: the clipboard keeps what it had
        // No copies call follows, so ctrl+c leaves /etc/hosts from the old clipboard in place. The
        // script has to tell this from a fresh copy, or it would report a file that nobody
        // selected.
        desk.front(4194305, "files", pcmanfmClass);
        // Copied files are put back as copied files, the richest of their targets.
        desk.write("clip/x-special%gnome-copied-files", "copy\nfile:///etc/hosts");
        desk.write("clip/text%uri-list", "file:///etc/hosts\r\n");
        desk.write("clip/UTF8_STRING", "/etc/hosts");
        const ScriptResult out = shipped().run("as-get-finder");
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.result, "");
        // Three targets went in and one comes back, because a write through xclip offers a single
        // target. The script has to choose, and the copied files form is the one that must
        // survive.
        EXPECT_EQ(desk.clipboardTargets(), QStringList{"x-special/gnome-copied-files"});
        EXPECT_EQ(desk.clipboard("x-special/gnome-copied-files"), "copy\nfile:///etc/hosts");
    }
    {
        FakeDesktop desk; // an empty clipboard stays empty: no paths are left in it
        desk.front(4194305, "files", pcmanfmClass);
        desk.copies(4194305, "text/uri-list", "file:///etc/hosts\r\n");
        EXPECT_EQ(shipped().run("as-get-finder").result,
                  StringHandler::recordsHeader + "\n/etc/hosts");
        EXPECT_EQ(desk.clipboard("UTF8_STRING"), "");
    }
    {
        FakeDesktop desk; // a terminal in front gets no keys at all
        desk.front(4194305, "xterm", "\"xterm\", \"XTerm\"");
        desk.copies(4194305, "text/uri-list", "file:///etc/hosts\r\n");
        EXPECT_EQ(shipped().run("as-get-finder").result, "");
        // The log holds the full command line of each xdotool call, so a single "key" command
        // would be found here.
        EXPECT_FALSE(desk.read("xdotool.log").contains("key"));
    }
}

namespace {
// A profile with Local Folders and a POP account, as Thunderbird's prefs.js has them.
QString writeProfile(FakeDesktop &desk) {
    // The profile lies inside the desktop's own folder, so its path differs between desktops.
    // Tests build folder URLs and expected paths from the value returned here.
    const QString profile = desk.path("profile");
    QDir().mkpath(profile);
    QFile prefs(profile + "/prefs.js");
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a QString.
    EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
    // server1 has type none, and its messages are expected with the account UNKNOWNX; server2
    // gives its hostname. The absolute directory of server2 points elsewhere, so only
    // directory-rel, with [ProfD] read as the profile folder, leads to the folder that the POP
    // case uses.
    prefs.write(R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server2.directory", "/elsewhere/pop.example.org");
user_pref("mail.server.server2.directory-rel", "[ProfD]Mail/pop.example.org");
user_pref("mail.server.server2.hostname", "pop.example.org");
user_pref("mail.server.server2.type", "pop3");
)");
    return profile;
}
QByteArray sourceTitle(const QByteArray &url) {
    // The title is the only place where the fake desktop states a message's folder; the copied
    // source text holds nothing but the message.
    return "Source of: " + url + " - Mozilla Thunderbird";
}
} // namespace

// The browsers' URL captures copy from the address bar, then put the clipboard
// back as it was: files or an image too, not only text.
TEST(CaptureScripts, BrowserURLCapturesPutTheClipboardBackAsItWas) {
    const struct {
        const char *script;
        QByteArray wmClass;
    } browsers[] = {
        {"as-get-chrome-url", "\"chromium\", \"Chromium\""},
        {"as-get-firefox-url", "\"Navigator\", \"firefox-esr\""},
    };
    // Each clipboard would suffer from a trip through a shell variable or from being taken for
    // text: the first ends in a line feed, which $(...) strips, and the PNG bytes hold NULs. These
    // are also why the length is given: 8 bytes of signature and 2 NULs make 10, where a plain C
    // string would end at the first NUL.
    const struct {
        const char *target;
        QByteArray bytes;
    } clipboards[] = {
        {"UTF8_STRING", "the user's text\n"},
        {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"x-special/gnome-copied-files", "copy\nfile:///home/u/a.txt"},
    };
    for (const auto &b : browsers) {
        for (const auto &c : clipboards) {
            SCOPED_TRACE(std::string(b.script) + " over " + c.target);
            FakeDesktop desk;
            desk.front(4242, "Page", b.wmClass);
            desk.copies(4242, "UTF8_STRING", "https://example.org/a");
            desk.setClipboard(c.target, c.bytes);
            const ScriptResult out = shipped().run(b.script);
            EXPECT_FALSE(out.failed) << out.error.message().toStdString();
            EXPECT_EQ(out.result, "https://example.org/a");
            // One target only, so the copied URL is not left behind as UTF8_STRING beside the
            // image or the files.
            EXPECT_EQ(desk.clipboardTargets(), QStringList({c.target}));
            EXPECT_EQ(desk.clipboard(c.target), c.bytes);
        }
    }
}

TEST(CaptureScripts, MailReadsEachMessagesHeadersFromItsSourceWindow) {
    struct Case {
        const char *what;
        QByteArray url; // after the profile folder, or a whole URL
        QByteArray message;
        QStringList fields; // empty: no record
    } cases[] = {
        {"plain headers",
         "/Mail/Local%20Folders/Inbox?number=1",
         "Message-ID: <a@x>\nFrom: Ada Lovelace <ada@x>\nSubject: Plain\n\nbody\n",
         {"<a@x>", "Ada Lovelace", "Plain", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"a quoted name, CRLF, names of any case",
         "/Mail/Local%20Folders/Inbox?number=2",
         "Message-Id: <b@x>\r\nFROM: \"Hopper, \\\"Amazing\\\" Grace\" <g@x>\r\n"
         "subject: Re: bugs\r\n\r\nSubject: not this\r\n",
         {"<b@x>", "Hopper, \"Amazing\" Grace", "Re: bugs", "Inbox", "UNKNOWNX",
          "{P}/Mail/Local Folders/Inbox"}},
        {"encoded words, UTF-8 and Latin-1",
         "/Mail/Local%20Folders/Inbox?number=3",
         "Message-ID: <c@x>\nFrom: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <j@x>\n"
         "Subject: =?UTF-8?B?Q2Fmw6k=?= =?UTF-8?Q?_&_more?= and =?iso-8859-1?q?Gr=FC=DFe?=\n\n",
         {"<c@x>", "J\u00fcrgen M\u00fcller", "Caf\u00e9 & more and Gr\u00fc\u00dfe", "Inbox",
          "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"a folded subject; the address when there is no name",
         "/Mail/Local%20Folders/Inbox?number=4",
         "Message-ID: <d@x>\nFrom: charles@x\nSubject: Difference engine,\n\tsecond part\n\n",
         {"<d@x>", "charles@x", "Difference engine, second part", "Inbox", "UNKNOWNX",
          "{P}/Mail/Local Folders/Inbox"}},
        {"a Message-ID folded onto the next line",
         "/Mail/Local%20Folders/Inbox?number=5",
         "Message-ID:\n <folded@x>\nFrom: A <a@x>\nSubject:\n S\n\n",
         {"<folded@x>", "A", "S", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"an address in angle brackets alone",
         "/Mail/Local%20Folders/Inbox?number=5",
         "Message-ID: <e@x>\nFrom: <c@x>\nSubject: S\n\n",
         {"<e@x>", "c@x", "S", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"a name in a comment",
         "/Mail/Local%20Folders/Inbox?number=6",
         "Message-ID: <f@x>\nFrom: c@x (Charles B)\nSubject: S\n\n",
         {"<f@x>", "Charles B", "S", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"header values as they are: separators of the old form, a name ending in _",
         "/Mail/Local%20Folders/Inbox?number=7",
         "Message-ID: <g_@x>\nFrom: Bob_ <a@x>\nSubject: a_______b ___&___ c\t%41\n\n",
         {"<g_@x>", "Bob_", "a_______b ___&___ c\t%41", "Inbox", "UNKNOWNX",
          "{P}/Mail/Local Folders/Inbox"}},
        {"a quoted name holding <, a subject of underscores",
         "/Mail/Local%20Folders/Inbox?number=7",
         "Message-ID: <s@x>\nFrom: \"Smith <ops>\" <ops@x>\nSubject: ________\n\n",
         {"<s@x>", "Smith <ops>", "________", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
        {"a subfolder of a POP account",
         "/Mail/pop.example.org/Archives.sbd/2024?number=8",
         "Message-ID: <h@x>\nFrom: A <a@x>\nSubject: S\n\n",
         {"<h@x>", "A", "S", "2024", "pop.example.org",
          "{P}/Mail/pop.example.org/Archives.sbd/2024"}},
        {"an IMAP message",
         "imap://grace@imap.example.org:993/fetch%3EUID%3E/INBOX%3E123",
         "Message-ID: <i@x>\nFrom: A <a@x>\nSubject: S\n\n",
         {"<i@x>", "A", "S", "INBOX", "imap.example.org",
          "imap://grace@imap.example.org:993/INBOX"}},
        {"no Message-ID: a record without one",
         "/Mail/Local%20Folders/Inbox?number=9",
         "From: A <a@x>\nSubject: S\n\n",
         {"", "A", "S", "Inbox", "UNKNOWNX", "{P}/Mail/Local Folders/Inbox"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desk;
        const QString profile = writeProfile(desk);
        desk.front(6291459, "Inbox - Local Folders - Mozilla Thunderbird", thunderbirdClass);
        const QByteArray url =
            c.url.startsWith('/')
                ? "mailbox://" + QFile::encodeName(profile).replace(" ", "%20") + c.url
                : c.url;
        desk.source(6291483, sourceTitle(url));
        desk.copies(6291483, "UTF8_STRING", c.message);
        desk.setClipboard("UTF8_STRING", "the user's text");

        const ScriptResult out = shipped().run("as-get-emails");
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        // The cases are const, so the expected fields are copied before {P} in the last of them
        // becomes the profile path of this desktop. last() needs a list that is not empty.
        QStringList expected = c.fields;
        if (!expected.isEmpty())
            expected.last().replace("{P}", profile);
        const std::optional<QList<QStringList>> records = StringHandler::recordFields(out.result);
        // An ASSERT, since the lines below dereference the optional and take its first record. It
        // ends the whole test, so the cases after a failing one do not run.
        ASSERT_TRUE(records) << out.result.toStdString();
        ASSERT_EQ(records->size(), 1);
        EXPECT_EQ(records->first(), expected);
        EXPECT_EQ(desk.clipboard("UTF8_STRING"), "the user's text");
        EXPECT_EQ(desk.read("windows"), "6291459\tInbox - Local Folders - Mozilla Thunderbird\n")
            << "a source window was left open";
    }
}

TEST(CaptureScripts, MailTakesEverySelectedMessageInTheOrderOfItsWindows) {
    FakeDesktop desk;
    const QString profile = writeProfile(desk);
    // Ids of another length than the main window's: as text they sort otherwise.
    desk.front(9999999, "Inbox - Local Folders - Mozilla Thunderbird", thunderbirdClass);
    // The ids run from 10000001 to 10000004 against 9999999 for the main window. Compared as text,
    // "10000001" sorts before "9999999", so a script that sorts its windows that way would mix up
    // old and new.
    const QByteArray url =
        "mailbox://" + QFile::encodeName(profile) + "/Mail/Local%20Folders/Inbox";
    for (int i : {1, 2, 3, 4}) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray title = sourceTitle(url + "?number=" + n);
        // ctrl+u opens the first three at once. The fourth is added by the fake xdotool at its
        // sixth search, so a script that stopped looking at the first windows it saw would return
        // three records.
        if (i < 4)
            desk.source(10000000 + i, title);
        else // one window opens after the others had settled
            desk.write("late", "10000004\t" + title + "\n");
        desk.copies(10000000 + i, "UTF8_STRING",
                    "Message-ID: <" + n + "@x>\nFrom: N" + n + " <n@x>\nSubject: S" + n + "\n\n");
    }
    const ScriptResult out = shipped().run("as-get-emails");
    const QList<ParsedRecord> records = StringHandler().getEmailArray(out.result);
    ASSERT_EQ(records.size(), 4) << out.result.toStdString();
    // Record 0 must hold <1@x> and S1, and so on to <4@x> and S4: the late window comes last and
    // none is read twice.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i]["mail-ID"], QString("<%1@x>").arg(i + 1));
        EXPECT_EQ(records[i]["mail-title"], QString("S%1").arg(i + 1));
    }
    // The fake ctrl+w does not choose a new active window, so this id is here only if the script
    // activated the main window itself.
    EXPECT_EQ(desk.read("active").trimmed(), "9999999") << "the main window is not in front again";
    EXPECT_EQ(desk.read("windows").count('\n'), 1);

    // Past its time the script closes the windows left without reading them.
    desk.add(
        "date",
        "if [ -f \"$FAKE/late\" ]; then echo 1030; else touch \"$FAKE/late\"; echo 1000; fi\n");
    // ctrl+u opens the windows of sources again for this run. The fake date says 1000 on the call
    // that creates the late file and 1030 while that file exists, a jump of the full 30 s.
    const ScriptResult late = shipped().run("as-get-emails");
    EXPECT_EQ(late.result, "");
    EXPECT_EQ(desk.read("windows").count('\n'), 1) << "a source window was left open";
    // Sets the fake clock up again after the date command above, because the waits below are
    // measured on it.
    desk.fakeClock();

    // Nothing selected: View Source opens no window. Once Thunderbird has taken the
    // keys (its window's input time moved) the answer comes within a second and a
    // bit; without that sign, after 4 s.
    QFile::remove(desk.state("sources"));
    for (const bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "with an input time" : "without");
        // With the file there, each key the script presses raises the number by one, and that is
        // the sign that the keys arrived. Without it xprop prints no input time, and the script
        // can only wait.
        QFile::remove(desk.state("usertime"));
        if (tells)
            desk.write("usertime", "1000\n");
        // The desktop's count of slept seconds also holds the earlier runs, so a single run is the
        // difference of two readings.
        const double before = desk.secondsSlept();
        EXPECT_EQ(shipped().run("as-get-emails").result, "");
        const double waited = desk.secondsSlept() - before;
        if (tells) {
            EXPECT_LT(waited, 1.5);
        } else {
            EXPECT_GE(waited, 4.0);
        }
    }
}

// The script's 30 s count from its start: the wait for View Source's windows
// counts too, on the fake clock that only sleep moves on.
TEST(CaptureScripts, MailKeepsWithinItsTimeWhenWindowsAreSlow) {
    FakeDesktop desk;
    const QString profile = writeProfile(desk);
    desk.front(6291459, "Inbox - Local Folders - Mozilla Thunderbird", thunderbirdClass);
    const QByteArray url =
        "mailbox://" + QFile::encodeName(profile) + "/Mail/Local%20Folders/Inbox";
    // A window without a folder URL keeps the wait going to its end; of the
    // source windows only the first ever gives its text.
    desk.source(7000000, "Thunderbird");
    for (int i : {1, 2, 3, 4, 5})
        desk.source(7000000 + i, sourceTitle(url + "?number=" + QByteArray::number(i)));
    // In the other source windows ctrl+c changes nothing, so the clipboard does not show their
    // text. The single record expected below means that the first message is not reported again
    // for them, and that running short of time does not lose what was already read.
    desk.copies(7000001, "UTF8_STRING", "Message-ID: <1@x>\nFrom: N <n@x>\nSubject: S1\n\n");
    desk.setClipboard("UTF8_STRING", "the user's text");

    const ScriptResult out = shipped().run("as-get-emails");
    EXPECT_FALSE(out.failed) << out.error.message().toStdString();
    EXPECT_EQ(StringHandler().getEmailArray(out.result).size(), 1) << out.result.toStdString();
    EXPECT_EQ(desk.clipboard("UTF8_STRING"), "the user's text");
    // Room is left below the limit for the tools' own time, which the fake clock omits.
    EXPECT_LT(desk.secondsSlept(), 24.0);
}

TEST(CaptureScripts, CardsCopiedAsVCardsGiveTheirNamesAndReferences) {
    // An expected line is the card's name, a tab and a reference: the UID if there is one, then
    // the first EMAIL, or FN when the card has no address. A folded line joins without a space,
    // "Grace Ho" and "pper" giving "Grace Hopper", unlike a folded mail header, which keeps one.
    struct Case {
        const char *what;
        QByteArray vcards;
        QString expected;
    } cases[] = {
        {"two cards: escapes, a group, parameters, a folded line, no address",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Lovelace\\, Ada\r\nUID:u-1\r\n"
         "item1.EMAIL;TYPE=work:ada@x\r\nEMAIL:second@x\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Grace Ho\r\n pper\r\nUID:u-2\r\nEND:VCARD\r\n",
         "Lovelace, Ada\tUID:u-1;EMAIL:ada@x\nGrace Hopper\tUID:u-2;FN:Grace Hopper"},
        {"no UID", "BEGIN:VCARD\nFN:N_\nEMAIL:n@x\nEND:VCARD\n", "N_\tEMAIL:n@x"},
        {"no name: the address", "BEGIN:VCARD\nUID:u\nEMAIL:n@x\nEND:VCARD\n",
         "n@x\tUID:u;EMAIL:n@x"},
        {"neither name nor address", "BEGIN:VCARD\nUID:u\nEND:VCARD\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desk;
        desk.front(6291459, "Address Book - Mozilla Thunderbird", thunderbirdClass);
        // The bytes under text/vcard are not a card, yet names and references are expected, so
        // they must come from UTF8_STRING. The target still has to be offered, as the last check
        // of this test shows.
        desk.copies(6291459, "text/vcard", "(UTF-16)");
        desk.copies(6291459, "UTF8_STRING", c.vcards);
        desk.setClipboard("UTF8_STRING", "the user's text");
        const ScriptResult out = shipped().run("as-get-vCard");
        EXPECT_FALSE(out.failed);
        // Without a usable card the output is empty, with no header in front.
        EXPECT_EQ(out.result,
                  c.expected.isEmpty() ? "" : StringHandler::recordsHeader + "\n" + c.expected);
        EXPECT_EQ(desk.clipboard("UTF8_STRING"), "the user's text");
    }
    // Text copied without a card (the search field had the focus): no card.
    FakeDesktop desk;
    desk.front(6291459, "Address Book - Mozilla Thunderbird", thunderbirdClass);
    // The text is a complete card, but text/vcard is not among the targets, and that alone makes
    // the script refuse it.
    desk.copies(6291459, "UTF8_STRING", "BEGIN:VCARD\nFN:N\nEND:VCARD\n");
    EXPECT_EQ(shipped().run("as-get-vCard").result, "");
}

TEST(CaptureScripts, MailOpenersAskThunderbirdForTheMessageID) {
    FakeDesktop desk;
    desk.add("thunderbird",
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$FAKE/tb.log\"\n");
    // The canary file would be created if a shell ran any part of the Message-ID. The id holds
    // both forms of command substitution, along with a double quote and a backslash that could end
    // or bend a quoted string.
    const QString canary = desk.path("canary");
    const QString id = "<a\"$(touch " + canary + ")`touch " + canary + "`\\b@x>";
    // The mid: address takes the id without its angle brackets, so the first and the last
    // character are cut off.
    const QString bare = id.mid(1, id.size() - 2);
    ScriptResult out = shipped().runWithValues(
        "as-open-mail-unknown", {{"____1", "/p/Mail/Local Folders/Inbox"}, {"____3", id}});
    EXPECT_FALSE(out.failed) << out.error.message().toStdString();
    // The fake thunderbird writes each argument on a line of its own, so finding the id with its
    // line feed shows that it arrived as one argument, with its special characters intact.
    EXPECT_TRUE(waitFor(desk, "tb.log", ("mid:" + bare + "\n").toUtf8()));
    out = shipped().runWithValues(
        "as-open-mail-account",
        {{"____1", "INBOX"}, {"____2", "imap.example.org"}, {"____3", "<b@x>"}});
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(waitFor(desk, "tb.log", "mid:b@x\n"));
    // Checked after both openers have reached Thunderbird, since they work in the background and
    // an earlier look could miss the file.
    EXPECT_FALSE(QFile::exists(canary));
    // No Message-ID: a failed run, so the opening's alert.
    EXPECT_TRUE(
        shipped().runWithValues("as-open-mail-unknown", {{"____1", "/p"}, {"____3", ""}}).failed);
}

TEST(CaptureScripts, CardOpenerSearchesTheAddressBookForTheCard) {
    // No window is put in front here, which makes Thunderbird count as not running. Its window 7
    // appears only when the fake command is called.
    FakeDesktop desk;
    // Thunderbird's -addressbook brings a window titled "Address Book" to the front.
    desk.add("thunderbird",
             "printf '%s\\n' \"$*\" >> \"$FAKE/tb.log\"\n"
             "printf '7\\tAddress Book - Mozilla Thunderbird\\n' >> \"$FAKE/windows\"\n"
             "printf '7\\n' > \"$FAKE/active\"\n");
    EXPECT_FALSE(shipped().runWithValues("as-open-vCard", {{"___", "UID:u-1;EMAIL:ada@x"}}).failed);
    // The opener returns before its background part is done. The log is read once the Home key is
    // in it, so the search text has to be logged by then.
    ASSERT_TRUE(waitFor(desk, "xdotool.log", "Home"));
    EXPECT_EQ(desk.read("tb.log"), "-addressbook\n") << "Thunderbird was not running: one tab";
    // From "UID:u-1;EMAIL:ada@x" only the address is typed. The line feed at the end makes sure
    // that nothing follows it.
    EXPECT_TRUE(desk.read("xdotool.log").contains("type --clearmodifiers --delay 15 -- ada@x\n"));

    // A running Thunderbird's Address Book tab is closed and opened afresh.
    FakeDesktop running;
    running.add("thunderbird",
                "printf '%s\\n' \"$*\" >> \"$FAKE/tb.log\"\n"
                "printf '7\\tAddress Book - Mozilla Thunderbird\\n' >> \"$FAKE/windows\"\n"
                "printf '7\\n' > \"$FAKE/active\"\n");
    running.front(6, "Inbox - Mozilla Thunderbird", thunderbirdClass);
    EXPECT_FALSE(
        shipped().runWithValues("as-open-vCard", {{"___", "UID:u-2;FN:Grace \"G\" $HOME"}}).failed);
    ASSERT_TRUE(waitFor(running, "xdotool.log", "Home"));
    // Two calls: one brings the tab to the front so that ctrl+w can close it, the next opens it
    // again. With Thunderbird not running, one call was enough.
    EXPECT_EQ(running.read("tb.log"), "-addressbook\n-addressbook\n");
    const QByteArray keys = running.read("xdotool.log");
    EXPECT_TRUE(keys.contains("ctrl+w")) << keys.toStdString();
    // This card has no address, so its name is typed instead. The quotes and $HOME must reach
    // xdotool as they are, not expanded by a shell on the way.
    EXPECT_TRUE(keys.contains("type --clearmodifiers --delay 15 -- Grace \"G\" $HOME\n"))
        << keys.toStdString();

    // A name that starts with "-" is typed, not read by xdotool as its option
    // (--file=... would type that file's text).
    FakeDesktop dashed;
    dashed.add("thunderbird",
               "printf '7\\tAddress Book - Mozilla Thunderbird\\n' >> \"$FAKE/windows\"\n"
               "printf '7\\n' > \"$FAKE/active\"\n");
    EXPECT_FALSE(shipped()
                     .runWithValues("as-open-vCard", {{"___", "UID:u-3;FN:--file=/etc/passwd"}})
                     .failed);
    ASSERT_TRUE(waitFor(dashed, "xdotool.log", "Home"));
    // The bare -- ends xdotool's options, so what follows it is text even when it looks like one.
    EXPECT_TRUE(dashed.read("xdotool.log").contains("--delay 15 -- --file=/etc/passwd\n"))
        << dashed.read("xdotool.log").toStdString();
}

TEST(CaptureScripts, ShipAsAsciiWithTheirPlaceholdersInDoubleQuotes) {
    const struct {
        const char *name;
        QStringList placeholders;
    } scripts[] = {
        {"as-get-finder", {}},
        {"as-get-emails", {}},
        {"as-get-vCard", {}},
        {"as-open-vCard", {"___"}},
        {"as-open-mail-unknown", {"____1", "____3"}},
        {"as-open-mail-account", {"____1", "____2", "____3"}},
    };
    // Each name is loaded as shipped, so a script that is renamed or missing fails here too.
    for (const auto &s : scripts) {
        const std::optional<QString> text = shipped().load(s.name);
        ASSERT_TRUE(text) << s.name;
        for (const QChar c : *text)
            ASSERT_LT(c.unicode(), 0x80) << s.name;
        // Exactly one place, inside double quotes: a placeholder used twice, or standing outside
        // quotes, makes the count differ from 1.
        for (const QString &p : s.placeholders)
            EXPECT_EQ(text->count("\"" + p + "\""), 1) << s.name << " " << p.toStdString();
        // Every run of underscores that a fill replaces is one of its own placeholders.
        const QString rest = std::accumulate(
            s.placeholders.begin(), s.placeholders.end(), *text,
            [](QString t, const QString &p) { return t.replace("\"" + p + "\"", "\"\""); });
        // In rest each quoted placeholder has become "", so a longer or unquoted one, say ____2 in
        // a comment, is still found, as four underscores contain three. Scripts without
        // placeholders are left out: the tests start them with run, which passes no values to fill
        // in.
        if (!s.placeholders.isEmpty()) {
            EXPECT_FALSE(rest.contains("___")) << s.name;
        }
    }
}
