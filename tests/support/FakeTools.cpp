/*
 * Builds a temporary folder with bin for executable sh scripts and state for the files they share
 * with the test, and points PATH and FAKE at the two. Processes the test starts inherit both
 * variables, which is how the fakes are found and how they find their state. The destructor puts
 * back the values saved by the constructor, so nested objects must go in the reverse order of
 * their making.
 */
#include "FakeTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

FakeTools::FakeTools(Path path)
    : oldPath_(qgetenv("PATH")), oldState_(qgetenv("FAKE")),
      hadState_(qEnvironmentVariableIsSet("FAKE")) {
    EXPECT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("bin");
    QDir(dir_.path()).mkpath("state");
    const QByteArray bin = dir_.filePath("bin").toLocal8Bit();
    qputenv("PATH", path == Path::Alone ? bin : bin + ':' + oldPath_);
    qputenv("FAKE", state().toLocal8Bit());
    // The scripts' clipboard keeper would reach the session's own X server: without
    // one of a test's own, the scripts do without it.
    add("vesk-clipboard", "exit 1\n");
}

FakeTools::~FakeTools() {
    qputenv("PATH", oldPath_);
    // qgetenv gives an empty array for an unset variable as for an empty one, so the flag tells
    // which of the two to restore.
    if (hadState_)
        qputenv("FAKE", oldState_);
    else
        qunsetenv("FAKE");
}

void FakeTools::add(const QString &name, const QByteArray &body) {
    QFile f(dir_.filePath("bin/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    f.write("#!/bin/sh\n" + body);
    f.close();
    // Without the execute bit a lookup on PATH would pass over the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FakeTools::remove(const QString &name) {
    QFile::remove(dir_.filePath("bin/" + name));
}

void FakeTools::linkReal(const QStringList &names) {
    for (const QString &name : names) {
        const QString real = QStandardPaths::findExecutable(name, {"/usr/bin", "/bin"});
        ASSERT_FALSE(real.isEmpty()) << name.toStdString();
        QFile::link(real, dir_.filePath("bin/" + name));
    }
}

void FakeTools::fakeClock() {
    // The clock's file is named in full: a fake made later moves $FAKE elsewhere.
    const QByteArray clock = "'" + state("clock").toLocal8Bit() + "'";
    // A missing clock file counts as 0, so date starts at 1000. After sleep 0.5 and sleep 1.25 the
    // file holds 1.75 and date prints 1001, as %d cuts the fraction.
    const QByteArray now = "c=$(cat " + clock + " 2>/dev/null || echo 0)\n";
    add("sleep", now + "awk -v c=\"$c\" -v a=\"$1\" 'BEGIN { printf \"%.2f\\n\", c + a }' > " +
                     clock + "\n");
    add("date", now + "awk -v c=\"$c\" 'BEGIN { printf \"%d\\n\", 1000 + c }'\n");
}

double FakeTools::secondsSlept() const {
    return read("clock").trimmed().toDouble();
}

QString FakeTools::state(const QString &name) const {
    return name.isEmpty() ? dir_.filePath("state") : dir_.filePath("state/" + name);
}

void FakeTools::write(const QString &name, const QByteArray &bytes) {
    const QString file = state(name);
    // The name may hold subfolders, which must be there before the file can be opened.
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(bytes);
}

QByteArray FakeTools::read(const QString &name) const {
    QFile f(state(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FakeTools::exists(const QString &name) const {
    return QFileInfo::exists(state(name));
}

QString FakeTools::path(const QString &name) const {
    return dir_.filePath(name);
}
