// The shipped file, folder and default-browser openers: what they hand the
// desktop, that they never wait for the application they start, and that they
// fail when there is nothing to open or nothing opens it.
#include "platform/ScriptRunner.h"

#include "platform/ResourceFolder.h"

#include "support/FakeTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

ScriptRunner shippedScripts() {
    return ScriptRunner(ResourceFolder::path());
}

void writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList readLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    lines.removeLast();
    return lines;
}

// Waits for a started application to note what it was asked to open.
QStringList waitForLines(const QString &path, qsizetype count) {
    QElapsedTimer clock;
    clock.start();
    QStringList lines = readLines(path);
    while (lines.size() < count && clock.elapsed() < 5000) {
        QThread::msleep(20);
        lines = readLines(path);
    }
    return lines;
}

// The test's own desktop entry as the default application for text files,
// folders and web pages (mimeapps.list in the test's XDG_CONFIG_HOME). It notes
// each argument it gets, then stays running for 5 s, as an application does.
class DefaultApplication {
public:
    DefaultApplication() {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        apps_ = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QDir().mkpath(config);
        QDir().mkpath(apps_);
        mimeapps_ = config + "/mimeapps.list";
        const QByteArray recorder = dir_.filePath("recorder").toLocal8Bit();
        writeFile(recorder,
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                      log().toLocal8Bit() + "'; done\nsleep 5\n",
                  true);
        writeFile(apps_ + "/vesk-test-recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                      " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/https;\n");
        writeFile(mimeapps_, "[Default Applications]\ntext/plain=vesk-test-recorder.desktop\n"
                             "inode/directory=vesk-test-recorder.desktop\n"
                             "x-scheme-handler/https=vesk-test-recorder.desktop\n");
        // An application of its own, to be started from its desktop entry.
        app_ = dir_.filePath("Tool.desktop");
        writeFile(app_, "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + recorder +
                            " started-tool\n");
    }
    ~DefaultApplication() {
        QFile::remove(mimeapps_);
        QFile::remove(apps_ + "/vesk-test-recorder.desktop");
    }
    QString log() const { return dir_.filePath("opened"); }
    QString appEntry() const { return app_; }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString apps_, mimeapps_, app_;
};

// The few real tools the openers need beside the fakes, alone on PATH.
void linkOpenersTools(FakeTools &tools) {
    tools.linkReal({"cut", "sleep", "setsid", "od", "tr", "sed", "dirname", "basename"});
}

} // namespace

TEST(ShippedOpeners, AreAsciiWithOnePlaceholderInDoubleQuotes) {
    const ScriptRunner r = shippedScripts();
    for (const char *name : {"as-open-finder-file", "as-open-finder-folder", "as-open-url"}) {
        const std::optional<QString> text = r.load(name);
        ASSERT_TRUE(text) << name;
        for (const QChar c : *text)
            ASSERT_LT(c.unicode(), 0x80) << name;
        EXPECT_EQ(text->count("___"), 1) << name;
        EXPECT_EQ(text->count("\"___\""), 1) << name;
        EXPECT_FALSE(text->contains("____")) << name;
    }
}

TEST(ShippedOpeners, OpenWithTheDefaultApplicationAndReturnAtOnce) {
    DefaultApplication desktop;
    const QString folder = desktop.path("a \"q\" \\b\\ $(touch x) `touch y` $HOME dir");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/notes 'one'.txt";
    writeFile(file, "text\n");
    const QString canary = desktop.path("canary");

    struct Case {
        const char *script;
        QString value;
        QString opened;
    } cases[] = {
        {"as-open-finder-file", file, file},
        // The enclosing folder as the opening passes it, with its final "/".
        {"as-open-finder-folder", folder + "/", folder},
        // Anything but a folder: the folder that holds it.
        {"as-open-finder-folder", file, folder},
        {"as-open-finder-file", desktop.appEntry(), "started-tool"},
        {"as-open-url", "https://example.org/?q=a&b=<c> $(touch " + canary + ")",
         "https://example.org/?q=a&b=<c> $(touch " + canary + ")"},
    };
    const ScriptRunner r = shippedScripts();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.value.toStdString());
        QFile::remove(desktop.log());
        QElapsedTimer clock;
        clock.start();
        const ScriptResult out = r.runWithValues(c.script, {{"___", c.value}});
        // The application stays 5 s; the script must not wait for it.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        QStringList opened = waitForLines(desktop.log(), 1);
        // A folder may reach the application as a path or as a file URI.
        for (QString &line : opened) {
            if (line.startsWith("file://"))
                line = QUrl(line).toLocalFile();
            if (line.size() > 1 && line.endsWith('/'))
                line.chop(1);
        }
        EXPECT_EQ(opened, QStringList{c.opened});
    }
    EXPECT_FALSE(QFile::exists(canary));
}

TEST(ShippedOpeners, FailWhenThereIsNothingToOpenOrNothingOpensIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("here.txt");
    writeFile(file, "x\n");
    const ScriptRunner r = shippedScripts();
    for (const char *script : {"as-open-finder-file", "as-open-finder-folder"}) {
        for (const QString &path : {dir.filePath("gone.txt"), dir.filePath("gone/"), QString()}) {
            const ScriptResult out = r.runWithValues(script, {{"___", path}});
            EXPECT_TRUE(out.failed) << script << " " << path.toStdString();
            EXPECT_TRUE(out.error.standardError.contains("no such file"))
                << out.error.message().toStdString();
        }
    }
    EXPECT_TRUE(r.runWithValues("as-open-url", {{"___", ""}}).failed);

    // gio finds no application (it exits 2 then).
    FakeTools tools(FakeTools::Path::Alone);
    linkOpenersTools(tools);
    tools.add("gio", "echo 'No application is registered' >&2\nexit 2\n");
    for (const char *script : {"as-open-finder-file", "as-open-finder-folder", "as-open-url"})
        EXPECT_TRUE(r.runWithValues(script, {{"___", file}}).failed) << script;
}

TEST(ShippedOpeners, WithoutGioDetachXdgOpenAndStillSeeItFail) {
    QTemporaryDir dir;
    const QString file = dir.filePath("here.txt");
    writeFile(file, "x\n");
    FakeTools tools(FakeTools::Path::Alone);
    linkOpenersTools(tools);
    const QString log = tools.path("log");
    const ScriptRunner r = shippedScripts();
    // An xdg-open that keeps running while its application does.
    tools.add("xdg-open", "printf '%s\\n' \"$1\" >> '" + log.toLocal8Bit() + "'\nsleep 5\n");
    for (const char *script : {"as-open-finder-file", "as-open-finder-folder", "as-open-url"}) {
        QElapsedTimer clock;
        clock.start();
        const ScriptResult out = r.runWithValues(script, {{"___", file}});
        EXPECT_LT(clock.elapsed(), 2000) << script;
        EXPECT_FALSE(out.failed) << script << ": " << out.error.message().toStdString();
    }
    EXPECT_EQ(waitForLines(log, 3), QStringList({file, dir.path(), file}));

    tools.add("xdg-open", "exit 3\n");
    for (const char *script : {"as-open-finder-file", "as-open-finder-folder", "as-open-url"})
        EXPECT_TRUE(r.runWithValues(script, {{"___", file}}).failed) << script;
}

TEST(ShippedOpeners, FolderOpenerAsksARunningFileManagerOverDBus) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Caf\u00e9 & \"Bar\" 50% 'x' [1]");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/a b.txt";
    writeFile(file, "x\n");
    ASSERT_TRUE(QDir().mkpath(folder + "/Tool.app"));

    FakeTools tools(FakeTools::Path::Alone);
    linkOpenersTools(tools);
    const QString log = tools.path("log");
    const QByteArray logArg = "'" + log.toLocal8Bit() + "'";
    // gdbus as a session bus would answer, the name's owner and its answer from the environment.
    tools.add("gdbus", R"(case "$*" in
*NameHasOwner*) printf '(%s,)\n' "${FAKE_OWNER:-false}"; exit 0 ;;
esac
printf '%s\n' "$*" >> )" + logArg +
                           R"(
exit "${FAKE_SHOW_STATUS:-0}"
)");
    tools.add("gio", "printf 'gio %s\\n' \"$*\" >> " + logArg + "\n");

    struct Case {
        const char *owner;
        const char *showStatus;
        QString path;
        QString method; // empty: not asked
        QString gioOpened;
    } cases[] = {
        {"true", "0", folder + "/", "ShowFolders", {}},
        {"true", "0", file, "ShowItems", {}},
        {"true", "1", folder + "/", "ShowFolders", folder + "/"},
        {"true", "1", file, "ShowItems", folder},
        // An application, a folder of its own: shown in the folder that holds it.
        {"true", "0", folder + "/Tool.app", "ShowItems", {}},
        {"false", "0", folder + "/Tool.app", {}, folder},
        {"true", "0", folder, "ShowFolders", {}},
        {"false", "0", folder + "/", {}, folder + "/"},
    };
    const ScriptRunner r = shippedScripts();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.owner << " " << c.showStatus << " " << c.path.toStdString());
        QFile::remove(log);
        qputenv("FAKE_OWNER", c.owner);
        qputenv("FAKE_SHOW_STATUS", c.showStatus);
        const ScriptResult out = r.runWithValues("as-open-finder-folder", {{"___", c.path}});
        EXPECT_FALSE(out.failed) << out.error.message().toStdString();
        QStringList lines = readLines(log);
        if (!c.method.isEmpty()) {
            ASSERT_FALSE(lines.isEmpty());
            const QString call = lines.takeFirst();
            EXPECT_TRUE(call.contains("--dest org.freedesktop.FileManager1")) << call.toStdString();
            EXPECT_TRUE(call.contains("--method org.freedesktop.FileManager1." + c.method))
                << call.toStdString();
            // One quoted URI in a string array, then the empty startup id.
            const qsizetype open = call.indexOf("['"), close = call.indexOf("']");
            ASSERT_TRUE(open > 0 && close > open) << call.toStdString();
            EXPECT_TRUE(call.mid(close).startsWith("'] ")) << call.toStdString();
            const QString uri = call.mid(open + 2, close - open - 2);
            EXPECT_FALSE(uri.contains('\'') || uri.contains('"') || uri.contains(' '));
            const QString shown = QUrl::fromEncoded(uri.toLatin1(), QUrl::StrictMode).toLocalFile();
            EXPECT_EQ(QDir::cleanPath(shown), QDir::cleanPath(c.path));
        }
        const QStringList expected =
            c.gioOpened.isEmpty() ? QStringList() : QStringList{"gio open -- " + c.gioOpened};
        EXPECT_EQ(lines, expected);
    }
    qunsetenv("FAKE_OWNER");
    qunsetenv("FAKE_SHOW_STATUS");
}
