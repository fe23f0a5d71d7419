// Start at login as XDG autostart entries, in the test's own XDG_CONFIG_HOME,
// with a system-wide folder of the test's own through XDG_CONFIG_DIRS.
#include "app/LoginItems.h"

#include "menu/ActionHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &file, const QString &text) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QString read(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString entry(const QString &exec) {
    return "[Desktop Entry]\nType=Application\nName=Some Vesk\nExec=" + exec + "\n";
}

// desktop-file-validate's verdict: empty when it accepts the file.
QString validate(const QString &file) {
    QProcess p;
    p.start("desktop-file-validate", {file});
    if (!p.waitForFinished(20000))
        return "desktop-file-validate did not run";
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // Hints are advice; errors and warnings are not.
    if (p.exitCode() != 0 || out.contains("error:") || out.contains("warning:"))
        return out.isEmpty() ? QStringLiteral("exit %1").arg(p.exitCode()) : out;
    return {};
}

class LoginItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(system.isValid());
        savedDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS",
                system.path().toUtf8() + ":" + (system.path() + "/second").toUtf8());
        QDir(LoginItems::userFolder()).removeRecursively();
    }
    void TearDown() override {
        QDir(LoginItems::userFolder()).removeRecursively();
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    }
    QStringList userEntries() const {
        return QDir(LoginItems::userFolder()).entryList({"*.desktop"}, QDir::Files, QDir::Name);
    }
    QString user(const QString &name) const { return LoginItems::userFolder() + "/" + name; }

    QTemporaryDir system;
    QByteArray savedDirs;
    const QString path = "/opt/Vesk Test/bin/vesk";
};

TEST(LoginItemsExec, AnyPathSurvivesTheQuotingAndTheParsing) {
    const QString paths[] = {
        "/usr/bin/vesk",
        "/opt/My Apps/vesk",
        R"(/home/a "b" 'c'/vesk)",
        "/tmp/$HOME/`id`/vesk",
        R"(/tmp/back\slash\\two/vesk)",
        "/tmp/100%/%U/vesk",
        "/tmp/tab\there/vesk",
        "/home/zoë/Programme/€/vesk",
        "/tmp/a;b&c|d>e<f~g*h?i#j(k)l/vesk",
    };
    for (const QString &p : paths) {
        const auto exec = LoginItems::execValue(p);
        ASSERT_TRUE(exec) << p.toStdString();
        EXPECT_EQ(LoginItems::execProgram(*exec), p) << exec->toStdString();
    }
    // A literal backslash is four in the file, a dollar "\\$".
    EXPECT_EQ(*LoginItems::execValue(R"(/a\b$c)"), R"("/a\\\\b\\$c")");
    // A line break cannot stand in a one-line value.
    EXPECT_FALSE(LoginItems::execValue("/tmp/new\nline/vesk"));
    EXPECT_FALSE(LoginItems::execValue(""));
}

TEST(LoginItemsExec, TheProgramIsTheFirstArgumentOfEntriesWrittenByOthers) {
    const struct {
        const char *exec;
        std::optional<QString> program;
    } cases[] = {
        {"vesk", "vesk"},
        {"/usr/bin/vesk --hidden %U", "/usr/bin/vesk"},
        {R"("/opt/Vesk App/vesk" %f)", "/opt/Vesk App/vesk"},
        // \s is a space once the value is read, so it separates arguments.
        {R"(/opt/Vesk\sApp/vesk)", "/opt/Vesk"},
        {R"("/opt/Vesk\sApp/vesk")", "/opt/Vesk App/vesk"},
        {"  /usr/bin/vesk", "/usr/bin/vesk"},
        {"env LANG=C /usr/bin/vesk", "env"},
        {R"("/unterminated/vesk)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItems::execProgram(c.exec), c.program) << c.exec;
}

TEST_F(LoginItemsTest, AddWritesAnEntryOfThisCopysOwnThatValidates) {
    ASSERT_TRUE(LoginItems::add(path));
    const QString name = LoginItems::entryFileName(path);
    EXPECT_TRUE(name.startsWith(VESK_APP_ID "-") && name.endsWith(".desktop"))
        << name.toStdString();
    EXPECT_NE(name, LoginItems::entryFileName("/usr/bin/vesk"));
    EXPECT_NE(name, LoginItems::entryFileName("/opt/vesk test/bin/vesk"));
    EXPECT_EQ(userEntries(), QStringList({name}));
    const QString text = read(user(name));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Vesk Test/bin/vesk\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_EQ(validate(user(name)), "");

    // Another copy's entry is never overwritten: it has another name.
    write(user("vesk-other.desktop"), entry("/usr/bin/vesk"));
    ASSERT_TRUE(LoginItems::add("/usr/bin/vesk"));
    ASSERT_TRUE(LoginItems::add(path));
    EXPECT_EQ(userEntries().size(), 3);
    EXPECT_EQ(read(user("vesk-other.desktop")), entry("/usr/bin/vesk"));

    // An odd path still makes an entry desktop-file-validate takes.
    const QString odd = R"(/tmp/a "b" $c\d 100%/vesk)";
    ASSERT_TRUE(LoginItems::add(odd));
    EXPECT_EQ(validate(user(LoginItems::entryFileName(odd))), "");
    EXPECT_FALSE(LoginItems::add("/tmp/new\nline/vesk"));
}

TEST_F(LoginItemsTest, AddReplacesTheEntryAnOlderVeskWroteForThisPath) {
    const QString older = LoginItems::olderEntryFileName(path);
    EXPECT_TRUE(older.startsWith("vesk-")) << older.toStdString();
    write(user(older), entry(R"("/opt/Vesk Test/bin/vesk")"));
    // The older name of another path's entry is that copy's own.
    const QString otherOlder = LoginItems::olderEntryFileName("/usr/bin/vesk");
    write(user(otherOlder), entry("/usr/bin/vesk"));
    ASSERT_TRUE(LoginItems::add(path));
    EXPECT_EQ(userEntries(), QStringList({LoginItems::entryFileName(path), otherOlder}));
}

// The desktop entry an older Vesk installed ran `Exec=vesk`; copied into an
// autostart folder, it starts whatever PATH finds under that name.
TEST_F(LoginItemsTest, ABareProgramNameCountsWhenPathFindsThisCopy) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString self = bin.path() + "/vesk";
    write(self, "#!/bin/sh\n");
    QFile::setPermissions(self, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);

    write(user("vesk.desktop"), entry("vesk"));
    write(system.path() + "/autostart/vesk.desktop", entry("vesk"));
    LoginItems::remove("/usr/local/bin/vesk");
    EXPECT_EQ(read(user("vesk.desktop")), entry("vesk")) << "PATH finds another copy";
    LoginItems::remove(self);
    // The user's copy goes; the system-wide one it shadowed is masked in its place.
    const QString mask = read(user("vesk.desktop"));
    EXPECT_TRUE(mask.contains("\nHidden=true\n")) << mask.toStdString();
    qputenv("PATH", savedPath);
}

TEST_F(LoginItemsTest, RemoveTakesEveryEntryOfThisPathAndNoOther) {
    ASSERT_TRUE(LoginItems::add(path));
    write(user("duplicate.desktop"), entry(R"("/opt/Vesk\sTest/bin/vesk" --from-elsewhere)"));
    write(user("other-copy.desktop"), entry("/usr/local/bin/vesk"));
    write(user("other-case.desktop"), entry(R"("/opt/vesk test/bin/vesk")"));
    write(user("prefix.desktop"), entry(R"("/opt/Vesk Test/bin/vesk2")"));
    write(user("broken.desktop"), "not a desktop entry at all");
    write(user("notes.txt"), entry(R"("/opt/Vesk Test/bin/vesk")"));

    LoginItems::remove(path);
    EXPECT_EQ(userEntries(), QStringList({"broken.desktop", "other-case.desktop",
                                          "other-copy.desktop", "prefix.desktop"}));
    EXPECT_TRUE(QFile::exists(user("notes.txt")));
    // Removing what is not there is no error.
    LoginItems::remove(path);
    EXPECT_EQ(userEntries().size(), 4);
}

TEST_F(LoginItemsTest, ASystemWideEntryForThisPathIsMaskedWithHidden) {
    const QString systemFolder = system.path() + "/autostart";
    write(systemFolder + "/vesk.desktop", entry(R"("/opt/Vesk Test/bin/vesk")"));
    write(systemFolder + "/vesk-elsewhere.desktop", entry("/usr/bin/vesk"));
    write(systemFolder + "/already-off.desktop",
          entry(R"("/opt/Vesk Test/bin/vesk")") + "Hidden=true\n");
    write(systemFolder + "/shadowed.desktop", entry(R"("/opt/Vesk Test/bin/vesk")"));
    write(user("shadowed.desktop"), entry("/usr/bin/something-else"));
    // The same name in a less important folder is shadowed by the first one.
    write(system.path() + "/second/autostart/vesk-elsewhere.desktop",
          entry(R"("/opt/Vesk Test/bin/vesk")"));
    ASSERT_EQ(LoginItems::systemFolders().value(0), systemFolder);

    LoginItems::remove(path);
    EXPECT_EQ(userEntries(), QStringList({"shadowed.desktop", "vesk.desktop"}));
    const QString mask = read(user("vesk.desktop"));
    EXPECT_TRUE(mask.contains("\nHidden=true\n")) << mask.toStdString();
    EXPECT_EQ(validate(user("vesk.desktop")), "");
    EXPECT_EQ(read(user("shadowed.desktop")), entry("/usr/bin/something-else"));
    // Removing again keeps the one mask.
    LoginItems::remove(path);
    EXPECT_EQ(userEntries(), QStringList({"shadowed.desktop", "vesk.desktop"}));

    // Turning it on again: this copy's entry starts it, the system one stays masked.
    ASSERT_TRUE(LoginItems::add(path));
    EXPECT_EQ(userEntries(),
              QStringList({LoginItems::entryFileName(path), "shadowed.desktop", "vesk.desktop"}));
    EXPECT_TRUE(read(user("vesk.desktop")).contains("\nHidden=true\n"));
}

TEST_F(LoginItemsTest, TheHandlerRegistersTheRunningExecutable) {
    ActionHandler handler;
    handler.addAppAsLoginItem();
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_EQ(userEntries(), QStringList({LoginItems::entryFileName(self)}));
    EXPECT_TRUE(read(user(LoginItems::entryFileName(self))).contains(*LoginItems::execValue(self)));
    handler.deleteAppFromLoginItem();
    EXPECT_TRUE(userEntries().isEmpty());
}

} // namespace
