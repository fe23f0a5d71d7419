#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The program's arguments: at most one command for the running Vesk, or a
// request for the help or version text. Parsed before any Qt application
// exists, so `vesk --help` needs no display.
class CommandLine {
public:
    // What the running Vesk is asked to do. Start asks for nothing: a plain `vesk`.
    enum class Command { Start, Add, Menu, Prefs, Import, Export };
    enum class Action { Run, Help, Version, Usage };

    static CommandLine parse(const QStringList &arguments);
    static CommandLine parse(int argc, char **argv);

    Action action() const { return action_; }
    Command command() const { return command_; }
    // What import and export act on: an absolute path, or for import the word
    // "firefox" or "chromium". Empty for the other commands.
    const QString &argument() const { return argument_; }
    // The line the command travels as: its word, then its argument if any.
    QByteArray message() const;
    // A line from the channel back as its command and argument.
    static std::optional<std::pair<Command, QString>> fromMessage(QByteArrayView line);
    // For Action::Usage: what was wrong, one line.
    const QString &error() const { return error_; }

    // The word a command goes by, on the command line and over the channel.
    static QByteArray word(Command command);
    static std::optional<Command> fromWord(QByteArrayView word);
    // Every word the running Vesk accepts over the channel.
    static QList<QByteArray> words();
    // Those of them that come with an argument.
    static QList<QByteArray> wordsWithArgument();

    // For Help, Version and Usage: prints the text (usage on stderr) and gives the
    // exit status, 0 or 2.
    int answer() const;

    static QString helpText();
    static QString usageText();
    static QString versionText();

    // The help text's pieces. The manual page and the shell completions are made
    // from them at build time, so none of the three can tell another story.
    struct HelpItem {
        QStringList names; // one command word, or an option's spellings
        QString text;
        QString argument; // what a command word takes after it, as the help shows it
    };
    static QStringList synopsis();
    // Kept in lines as --help prints them.
    static QString introduction();
    static QList<HelpItem> commandHelp();
    static QList<HelpItem> optionHelp();
    static QString closing();

private:
    Action action_ = Action::Run;
    Command command_ = Command::Start;
    QString argument_;
    QString error_;
};
