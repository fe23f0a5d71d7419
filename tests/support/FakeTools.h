#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Fake desktop tools (xdotool, xclip, a browser, ...) on PATH for the scripts a
// test runs, and a state folder, $FAKE, for what the fakes see and keep. PATH
// and $FAKE are as they were again once it goes; fakes made while another is
// alive go in front of it.
class FakeTools {
public:
    enum class Path {
        InFront, // before the system's own tools
        Alone    // nothing but the fakes and the real tools linked in: what a test does not add
                 // is not installed
    };
    explicit FakeTools(Path path = Path::InFront);
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // A tool made of the sh text body.
    void add(const QString &name, const QByteArray &body);
    void remove(const QString &name);
    // The system's own tools, for Path::Alone.
    void linkReal(const QStringList &names);

    // A clock that only sleep moves on, so waits cost no time: sleep adds its seconds,
    // date (whatever format it is asked for) prints the whole seconds, from 1000.
    void fakeClock();
    // The seconds slept on the fake clock.
    double secondsSlept() const;

    // A file of the state folder.
    QString state(const QString &name = QString()) const;
    void write(const QString &name, const QByteArray &bytes);
    // Empty when there is no such file.
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;

    // A path in the test's own folder, beside the tools and the state.
    QString path(const QString &name) const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
    QByteArray oldState_;
    bool hadState_;
};
