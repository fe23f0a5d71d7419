/*
 * Runs real shell scripts through ScriptHost and checks what comes back: the output text on
 * success, or the kind of failure with its details. Further tests cover the time limit, background
 * children, large input and output, and the escaping of values placed in double quotes. The tests
 * with background children have the script write the child's process id to a file, then look that
 * process up in /proc.
 */
#include "platform/ScriptHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// True once the process is gone (or only a zombie waiting for its reaper).
bool processEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold a ')', so the last one is sought.
    // In "12 (sleep) Z 1" it is at index 9 and the state letter at 11. An empty read gives -1 and
    // counts as still running.
    const qsizetype paren = line.lastIndexOf(')');
    return paren >= 0 && line.mid(paren + 2, 1) == "Z";
}

pid_t readPid(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The trim drops the line feed echo writes. Text that is no number gives 0, as a missing file
    // does; callers must reject 0, since kill() with 0 signals the caller's own process group.
    return pid_t(f.readAll().trimmed().toInt());
}

} // namespace

TEST(ScriptHost, ResultIsStandardOutputLessOneTrailingLineFeed) {
    // Set before any run so that the shell inherits it.
    qputenv("VESK_HOST_TEST_VALUE", "from the environment");
    // Just one line feed is removed: "a\n\n" keeps its first, and "a\r\n" keeps the carriage
    // return.
    struct Case {
        const char *script;
        QString expected;
    } cases[] = {
        {"printf 'abc'", "abc"},
        {"echo abc", "abc"},
        {"printf 'a\\n\\n'", "a\n"},
        {"printf '\\n'", ""},
        {"printf 'a\\r\\n'", "a\r"},
        {"", ""},
        {"true", ""},
        {"printf 'line 1\\nline 2\\n'", "line 1\nline 2"},
        {"printf '\\303\\251\\360\\237\\230\\200'", QString::fromUtf8("\u00e9\U0001F600")},
        {"printf '%s' \"$VESK_HOST_TEST_VALUE\"", "from the environment"},
        {"echo ignored >&2; printf ok", "ok"},
        {"# comment only\n", ""},
    };
    const ScriptHost host;
    for (const Case &c : cases) {
        const ScriptResult r = host.run(QString::fromUtf8(c.script));
        EXPECT_FALSE(r.failed) << c.script << ": " << r.error.message().toStdString();
        EXPECT_EQ(r.result, c.expected) << c.script;
        EXPECT_TRUE(r.error.isEmpty()) << c.script;
        // Holds even for the case that writes to standard error: a successful run does not report
        // that text.
        EXPECT_TRUE(r.error.standardError.isEmpty()) << c.script;
    }
}

TEST(ScriptHost, FailedRunsGiveNoResultAndTheirErrorInformation) {
    const ScriptHost host;

    ScriptResult r = host.run("printf partial; echo 'it broke' >&2; exit 3");
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.result.isEmpty());
    EXPECT_EQ(r.error.kind, ScriptError::Kind::ExitStatus);
    EXPECT_EQ(r.error.exitStatus, 3);
    EXPECT_EQ(r.error.standardError, "it broke\n");
    // The message drops the final line feed that standardError keeps.
    EXPECT_EQ(r.error.message(), "exit status 3: it broke");

    // $$ is the shell itself, so the host sees a death by signal. Had only a child died, the shell
    // would have turned that into an ordinary exit status.
    r = host.run("printf x; kill -KILL $$");
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.result.isEmpty());
    EXPECT_EQ(r.error.kind, ScriptError::Kind::Signal);
    EXPECT_EQ(r.error.signal, SIGKILL);

    // The exact status of a syntax error differs between shells, so only its kind and some error
    // text are checked.
    r = host.run("if then fi (");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error.kind, ScriptError::Kind::ExitStatus);
    EXPECT_FALSE(r.error.standardError.isEmpty());

    // 127 is the shell's standard status for a command it cannot find.
    r = host.run("no-such-command-for-vesk-tests");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error.exitStatus, 127);
}

TEST(ScriptHost, PastTheTimeLimitTheWholeProcessGroupIsKilled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath("child.pid");
    const ScriptHost host(300ms);
    EXPECT_EQ(host.timeLimit(), 300ms);

    QElapsedTimer clock;
    clock.start();
    // The background sleep gives up both output streams, so it holds no pipe open, and $! records
    // its id. Killing the shell alone would leave it running for 60 s.
    const ScriptResult r = host.run(
        QStringLiteral("sleep 60 >/dev/null 2>&1 &\necho $! > '%1'\nprintf early\nsleep 60\n")
            .arg(pidFile));
    const qint64 elapsed = clock.elapsed();

    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.result.isEmpty());
    EXPECT_EQ(r.error.kind, ScriptError::Kind::TimedOut);
    // The lower bound sits a little under the 300 ms limit to allow for timer rounding; the upper
    // one is far below the script's 60 s.
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 5000);
    const pid_t child = readPid(pidFile);
    ASSERT_GT(child, 0);
    // A killed process may take a moment to vanish, so its end is polled for up to 5 s.
    QElapsedTimer reap;
    reap.start();
    while (!processEnded(child) && reap.elapsed() < 5000)
        usleep(10 * 1000);
    EXPECT_TRUE(processEnded(child)) << "background child " << child << " survived";
}

TEST(ScriptHost, ReturnsWhenTheShellExitsThoughABackgroundChildHoldsStdout) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath("child.pid");
    const ScriptHost host; // the program's own limit: returning must not wait for it

    QElapsedTimer clock;
    clock.start();
    // The child inherits standard output, so end of file would come only after 60 s; the shell's
    // own exit has to end the run.
    const ScriptResult r =
        host.run(QStringLiteral("sleep 60 &\necho $! > '%1'\nprintf 'done\\n'\n").arg(pidFile));
    const qint64 elapsed = clock.elapsed();

    const pid_t child = readPid(pidFile);
    ASSERT_GT(child, 0);
    // Must be checked before the kill below, which keeps the sleep from outliving the test.
    EXPECT_FALSE(processEnded(child)) << "a background child is left to run";
    ::kill(child, SIGKILL);
    EXPECT_FALSE(r.failed) << r.error.message().toStdString();
    EXPECT_EQ(r.result, "done");
    EXPECT_LT(elapsed, 5000);
}

TEST(ScriptHost, LargeScriptsAndLargeOutputPassWhole) {
    const ScriptHost host;
    // 2 MB of script text: more than any pipe or socket buffer holds at once.
    const QString filler = QStringLiteral("# ") + QString(2 * 1024 * 1024, u'x') + u'\n';
    // The command comes after the filler, so "end" appears only if the shell received the text to
    // its last byte.
    ScriptResult r = host.run(filler + "printf end");
    EXPECT_FALSE(r.failed) << r.error.message().toStdString();
    EXPECT_EQ(r.result, "end");

    // A shell that exits before reading its whole input is no failure (and no SIGPIPE).
    r = host.run("printf early; exit 0\n" + filler);
    EXPECT_FALSE(r.failed) << r.error.message().toStdString();
    EXPECT_EQ(r.result, "early");

    r = host.run("head -c 3000000 /dev/zero | tr '\\0' a");
    EXPECT_FALSE(r.failed);
    // The size shows that nothing was lost or added, the count that no character was altered.
    EXPECT_EQ(r.result.size(), 3000000);
    EXPECT_EQ(r.result.count(u'a'), 3000000);
}

TEST(ScriptHost, OutputPastTheCapFailsInsteadOfGrowingWithoutBound) {
    const ScriptHost host;
    // One byte over the cap is the smallest output that must fail; output of exactly the cap is
    // not tried here.
    const ScriptResult r =
        host.run(QStringLiteral("head -c %1 /dev/zero").arg(ScriptHost::kMaxOutputBytes + 1));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error.kind, ScriptError::Kind::OutputTooLarge);
    EXPECT_TRUE(r.result.isEmpty());
}

TEST(ScriptHost, EscapingForDoubleQuotesCoversEveryCharacterShExpands) {
    // Backslash, double quote, dollar and backtick each gain a backslash, so "a\b" becomes "a\\b".
    // A trailing backslash needs it too, or it would escape the closing quote. A NUL is dropped;
    // single quotes, line feeds and non-ASCII text pass unchanged.
    struct Case {
        QString in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"$HOME ${HOME}", "\\$HOME \\${HOME}"},
        {"`id` $(id)", "\\`id\\` \\$(id)"},
        {"trailing\\", "trailing\\\\"},
        {"'single' ; | & * ? ~ !", "'single' ; | & * ? ~ !"},
        {QString::fromUtf8("line\nfeed \u00e9"), QString::fromUtf8("line\nfeed \u00e9")},
        {QString("nul") + QChar(0) + "gone", "nulgone"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptHost::escapeForDoubleQuotes(c.in), c.out) << c.in.toStdString();
}
