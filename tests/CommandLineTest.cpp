// The command line: what each argument list asks for, and the exit status of
// the texts it prints.
#include "app/CommandLine.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;
using Command = CommandLine::Command;

// Drives CommandLine in both directions. Argument lists go through parse(), and the resulting
// action, command, error text and exit status are compared with expected values; the help items
// are then fed back through the same parser, so the help and the parser cannot drift apart. The
// later tests turn commands into the words and messages of the channel and read them back,
// expecting the same command and path. A Case is one row of the first test: an argument list with
// the action and command it should give.
struct Case {
    QStringList arguments;
    Action action;
    // Compared only when the action is Run; in the Help, Version and Usage rows Start merely fills
    // the field.
    Command command;
};

TEST(CommandLineTest, ArgumentsGiveTheirAction) {
    const Case cases[] = {
        {{}, Action::Run, Command::Start},
        {{"add"}, Action::Run, Command::Add},
        {{"menu"}, Action::Run, Command::Menu},
        {{"prefs"}, Action::Run, Command::Prefs},
        {{"--help"}, Action::Help, Command::Start},
        {{"-h"}, Action::Help, Command::Start},
        // Help and version win wherever they stand, even beside a bad argument.
        {{"menu", "--help"}, Action::Help, Command::Start},
        {{"bogus", "--version"}, Action::Version, Command::Start},
        {{"--version", "--help"}, Action::Help, Command::Start},
        {{"--version"}, Action::Version, Command::Start},
        // The channel's word for a plain start is not a command to type.
        {{"start"}, Action::Usage, Command::Start},
        {{"bogus"}, Action::Usage, Command::Start},
        {{"--bogus"}, Action::Usage, Command::Start},
        {{"-v"}, Action::Usage, Command::Start},
        {{"MENU"}, Action::Usage, Command::Start},
        {{"menu "}, Action::Usage, Command::Start},
        {{""}, Action::Usage, Command::Start},
        {{"add", "menu"}, Action::Usage, Command::Start},
        {{"add", "add"}, Action::Usage, Command::Start},
        {{"--", "add"}, Action::Usage, Command::Start},
        {{"import", "firefox"}, Action::Run, Command::Import},
        {{"export", "out.html"}, Action::Run, Command::Export},
        {{"import"}, Action::Usage, Command::Start},
        {{"export", ""}, Action::Usage, Command::Start},
        {{"import", "a", "b"}, Action::Usage, Command::Start},
        {{"export", "x", "menu"}, Action::Usage, Command::Start},
        // A session manager's restart: its id is taken and ignored, wherever it stands.
        {{"-session", "10d2e1a3f4_1700000000_1"}, Action::Run, Command::Start},
        {{"menu", "-session", "add"}, Action::Run, Command::Menu},
        {{"--session", "x", "prefs"}, Action::Run, Command::Prefs},
        {{"-session"}, Action::Run, Command::Start},
    };
    for (const Case &c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        // Names the failing row, because an EXPECT lets the loop go on to the next one.
        const QString shown = c.arguments.join(u' ');
        EXPECT_EQ(line.action(), c.action) << shown.toStdString();
        if (line.action() == Action::Run) {
            EXPECT_EQ(line.command(), c.command) << shown.toStdString();
        }
        // Comparing two booleans checks both directions: a usage error must carry a text, and
        // every other action must have none. For "bogus --version" the action is Version, so the
        // error must be empty despite the bad word.
        EXPECT_EQ(line.action() == Action::Usage, !line.error().isEmpty()) << shown.toStdString();
    }
}

TEST(CommandLineTest, UsageErrorsExitWithTwoAndTextsWithZero) {
    EXPECT_EQ(CommandLine::parse(QStringList{"bogus"}).answer(), 2);
    EXPECT_EQ(CommandLine::parse(QStringList{"--help"}).answer(), 0);
    EXPECT_EQ(CommandLine::parse(QStringList{"--version"}).answer(), 0);
    // The build's project version, not a placeholder.
    EXPECT_TRUE(QRegularExpression("^vesk \\d+\\.\\d+\\.\\d+\\n$")
                    .match(CommandLine::versionText())
                    .hasMatch())
        << CommandLine::versionText().toStdString();
    for (const char *word : {"add", "menu", "prefs"})
        EXPECT_TRUE(CommandLine::helpText().contains(word)) << word;
}

// The manual page and the completions are made from these items: each must be
// what the parser takes, and the parser must take nothing they leave out.
TEST(CommandLineTest, TheHelpItemsAreExactlyWhatTheParserTakes) {
    // Collects the names that have help, so the loop over words() below can find a command the
    // help leaves out.
    QStringList helped;
    for (const CommandLine::HelpItem &item : CommandLine::commandHelp()) {
        // Must stop here on failure: the whole name list becomes the argument list, so a second
        // name would be parsed as an argument of the first.
        ASSERT_EQ(item.names.size(), 1);
        QStringList arguments = item.names;
        if (!item.argument.isEmpty())
            arguments << "file";
        const CommandLine line = CommandLine::parse(arguments);
        EXPECT_EQ(line.action(), Action::Run) << item.names[0].toStdString();
        EXPECT_EQ(CommandLine::word(line.command()), item.names[0].toUtf8());
        // The spaces around the name pin it to its own entry: "  menu " does not match inside a
        // longer word.
        EXPECT_TRUE(CommandLine::helpText().contains("  " + item.names[0] + " " + item.argument));
        helped << item.names;
    }
    for (const QByteArray &word : CommandLine::words()) {
        // "start" is a word of the channel only; typed as an argument it is a usage error, so the
        // help need not list it.
        if (word != "start") {
            EXPECT_TRUE(helped.contains(QString::fromLatin1(word))) << word.constData();
        }
    }
    for (const CommandLine::HelpItem &item : CommandLine::optionHelp()) {
        for (const QString &name : item.names) {
            // Options lead to different actions, such as Help for "-h" and Version for
            // "--version", so the check is only that no spelling is refused when it stands alone.
            EXPECT_NE(CommandLine::parse(QStringList{name}).action(), Action::Usage)
                << name.toStdString();
        }
        EXPECT_TRUE(CommandLine::helpText().contains(item.names.join(", ") + " "));
    }
    EXPECT_TRUE(CommandLine::usageText().contains(CommandLine::synopsis().constLast()));
}

TEST(CommandLineTest, EveryCommandTravelsAsItsOwnWord) {
    for (Command command : {Command::Start, Command::Add, Command::Menu, Command::Prefs}) {
        const QByteArray word = CommandLine::word(command);
        EXPECT_TRUE(CommandLine::words().contains(word)) << word.constData();
        EXPECT_EQ(CommandLine::fromWord(word), command) << word.constData();
    }
    // Words are matched exactly: a trailing carriage return is not trimmed away.
    EXPECT_EQ(CommandLine::fromWord("menu\r"), std::nullopt);
    // The bare word is enough here, while fromMessage() below refuses "import" because its path is
    // absent.
    EXPECT_EQ(CommandLine::fromWord("import"), Command::Import);
    EXPECT_EQ(CommandLine::fromWord(""), std::nullopt);
}

} // namespace

// A path means the same to the running Vesk, whose working folder is its own.
TEST(CommandLineTest, ImportAndExportTravelWithAnAbsolutePath) {
    // Expected paths are built from the test's own working folder, so the result does not depend
    // on where it is started.
    const QString here = QDir::currentPath();
    // After import, a bare "firefox" or "chromium" stays a word, and "./firefox" names a file of
    // that name. Export has no such exception, so its "firefox" becomes a path.
    const std::pair<QStringList, QString> cases[] = {
        {{"import", "firefox"}, "firefox"},
        {{"import", "chromium"}, "chromium"},
        {{"import", "./firefox"}, here + "/firefox"},
        {{"import", "a b/c.html"}, here + "/a b/c.html"},
        {{"export", "/tmp/../tmp/x.plist"}, "/tmp/x.plist"},
        {{"export", "firefox"}, here + "/firefox"},
    };
    for (const auto &[arguments, argument] : cases) {
        const CommandLine line = CommandLine::parse(arguments);
        ASSERT_EQ(line.action(), Action::Run) << arguments.join(' ').toStdString();
        EXPECT_EQ(line.argument(), argument);
        // The path "a b/c.html" holds a space, so the argument must come back whole and not be
        // split at every space.
        const auto back = CommandLine::fromMessage(line.message());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->first, line.command());
        EXPECT_EQ(back->second, argument);
    }
    // Without an argument the message is the word alone, with no trailing space.
    EXPECT_EQ(CommandLine::parse(QStringList{"menu"}).message(), "menu");
    EXPECT_EQ(CommandLine::fromMessage("menu")->first, Command::Menu);
    // A command with the wrong number of arguments is no message.
    for (const char *line : {"import", "import ", "menu now", "bogus x", ""})
        EXPECT_FALSE(CommandLine::fromMessage(line)) << line;
}
