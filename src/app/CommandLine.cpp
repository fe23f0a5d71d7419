/*
 * Turns program arguments into one command or a help, version or usage request, and turns a
 * command into a channel line and back. One constant table holds each command's word, help text
 * and argument form; parsing, the word lists, the channel format and the command help are read
 * from it, so they agree. The result of parse says through its action what comes next: for Run,
 * message() gives the line that fromMessage decodes at the other end, and for the rest answer()
 * prints a text and gives the exit status. Nothing is kept between calls.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

#include <cstdio>

namespace {

struct Entry {
    CommandLine::Command command;
    const char *word;
    const char *help; // null for the channel's own word
    // Null for a command that takes no argument. Otherwise the argument is required, and this text
    // stands for it in the help and in the error for a missing one.
    const char *argument = nullptr;
};

// A word must not contain a space, because fromMessage splits a line at the first one. A row
// without help text stays out of commandHelp but is still found by fromWord and listed by words().
constexpr Entry table[] = {
    {CommandLine::Command::Start, "start", nullptr},
    {CommandLine::Command::Add, "add", "bookmark what the application in front shows"},
    {CommandLine::Command::Menu, "menu", "open Vesk's menu"},
    {CommandLine::Command::Prefs, "prefs", "open the preferences window"},
    {CommandLine::Command::Import, "import",
     "add bookmarks from a bookmark HTML or JSON file, Firefox or Chromium",
     "FILE|firefox|chromium"},
    {CommandLine::Command::Export, "export",
     "write the bookmarks to a bookmark HTML file (.plist: a data file)", "FILE"},
};

// parse and fromMessage dereference the result unchecked. That holds because they pass only a
// command that fromWord has just found in this same table.
const Entry *entryOf(CommandLine::Command command) {
    for (const Entry &entry : table) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

// Each item on its own line, its text starting in the given column.
QString itemLines(const QList<CommandLine::HelpItem> &items, qsizetype column) {
    QString out;
    for (const CommandLine::HelpItem &item : items) {
        QString names = item.names.join(QStringLiteral(", "));
        if (!item.argument.isEmpty())
            names += u' ' + item.argument;
        // A name that fills its column has its text on the next line.
        const QString lead = names.size() < column - 3 ? names.leftJustified(column - 2)
                                                       : names + u'\n' + QString(column, u' ');
        // The two spaces count towards the column. With column 11 a name of up to 7 characters is
        // padded to 9, so its text starts after 11 and at least two spaces part them; a name of 8
        // or more, such as "export FILE", gets its text on the next line behind 11 spaces.
        out += QStringLiteral("  ") + lead + item.text + u'\n';
    }
    return out;
}

} // namespace

// argv[0], the program's own name, is left out, so the other overload sees arguments only.
CommandLine CommandLine::parse(int argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parse(arguments);
}

// With no arguments the defaults stand: Run with Start. The first mistake ends parsing with action
// Usage and the error text set.
CommandLine CommandLine::parse(const QStringList &arguments) {
    CommandLine result;
    // --help and --version win wherever they stand, as with most programs.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.action_ = Action::Help;
            return result;
        }
    }
    // A pass of its own after the one for help, so help beats version in either order: "--version
    // -h" gives Help.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--version")) {
            result.action_ = Action::Version;
            return result;
        }
    }
    bool haveCommand = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // An X session manager restarts a program with its session's id; Vesk keeps
        // no state there, so the id is taken and ignored.
        if (argument == QLatin1String("-session") || argument == QLatin1String("--session")) {
            // Steps over the id. If nothing follows, i ends up past the size and the loop stops
            // without an error.
            ++i;
            continue;
        }
        const std::optional<Command> command = fromWord(argument.toUtf8());
        // "start" is the channel's word for a plain start, not a command to type.
        if (!command || *command == Command::Start) {
            result.action_ = Action::Usage;
            result.error_ = argument.startsWith(u'-')
                                ? QStringLiteral("unknown option '%1'").arg(argument)
                                : QStringLiteral("unknown command '%1'").arg(argument);
            return result;
        }
        if (haveCommand) {
            result.action_ = Action::Usage;
            result.error_ = QStringLiteral("one command at a time");
            return result;
        }
        haveCommand = true;
        result.command_ = *command;
        if (!entryOf(*command)->argument)
            continue;
        // An empty operand counts as missing, because message() leaves an empty argument out and
        // fromMessage would then refuse the line.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
            result.action_ = Action::Usage;
            result.error_ = QStringLiteral("'%1' needs %2")
                                .arg(argument, QLatin1String(entryOf(*command)->argument));
            return result;
        }
        // Taken as it stands, even if it looks like a command or an option: "export add" writes to
        // a file named add. Advancing i keeps the operand from being parsed as a second command.
        const QString &operand = arguments.at(++i);
        // The running Vesk has its own working folder: paths travel absolute.
        const bool source = *command == Command::Import && (operand == QLatin1String("firefox") ||
                                                            operand == QLatin1String("chromium"));
        // The two source words must stay as they are, or they would turn into paths in the current
        // folder. A file that is really called firefox can be given as ./firefox, which matches
        // neither word. After export both words are plain file names.
        result.argument_ = source ? operand : QFileInfo(operand).absoluteFilePath();
    }
    return result;
}

QByteArray CommandLine::word(Command command) {
    for (const Entry &entry : table) {
        if (entry.command == command)
            return QByteArray(entry.word);
    }
    return {};
}

// The comparison is exact and minds case. "start" is found here too, since the channel uses it;
// parse turns it down itself.
std::optional<CommandLine::Command> CommandLine::fromWord(QByteArrayView word) {
    for (const Entry &entry : table) {
        if (word == QByteArrayView(entry.word))
            return entry.command;
    }
    return std::nullopt;
}

// The argument travels as UTF-8 whatever the local encoding is, and fromMessage decodes it the
// same way.
QByteArray CommandLine::message() const {
    QByteArray line = word(command_);
    if (!argument_.isEmpty())
        line += ' ' + argument_.toUtf8();
    return line;
}

QList<QByteArray> CommandLine::wordsWithArgument() {
    QList<QByteArray> list;
    for (const Entry &entry : table) {
        if (entry.argument)
            list << QByteArray(entry.word);
    }
    return list;
}

std::optional<std::pair<CommandLine::Command, QString>>
CommandLine::fromMessage(QByteArrayView line) {
    // Only the first space separates, so a path may contain more: "import /tmp/a b.html" gives
    // Import and "/tmp/a b.html".
    const qsizetype space = line.indexOf(' ');
    const std::optional<Command> command = fromWord(space < 0 ? line : line.first(space));
    if (!command)
        return std::nullopt;
    // Empty both without a space and with nothing after it, so "menu " passes as "menu". "menu x"
    // and a lone "export" are refused below.
    const QString argument = space < 0 ? QString() : QString::fromUtf8(line.sliced(space + 1));
    // A command gets its argument, or none, exactly as the parser gives it.
    if (argument.isEmpty() == bool(entryOf(*command)->argument))
        return std::nullopt;
    return std::pair{*command, argument};
}

QList<QByteArray> CommandLine::words() {
    QList<QByteArray> list;
    for (const Entry &entry : table)
        list << QByteArray(entry.word);
    return list;
}

// Run prints nothing and also gives 0, so the status alone does not tell it from answered help;
// the caller has to look at action().
int CommandLine::answer() const {
    switch (action_) {
    case Action::Help:
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case Action::Version:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case Action::Usage:
        std::fprintf(stderr, "vesk: %s\n%s", error_.toLocal8Bit().constData(),
                     usageText().toLocal8Bit().constData());
        return 2;
    case Action::Run:
        break;
    }
    return 0;
}

QStringList CommandLine::synopsis() {
    return {QStringLiteral("vesk [add | menu | prefs]"),
            QStringLiteral("vesk import FILE | firefox | chromium"),
            QStringLiteral("vesk export FILE"), QStringLiteral("vesk --help | --version")};
}

QString CommandLine::introduction() {
    return QStringLiteral(
        "Vesk keeps bookmarks in the system tray. Without a command it starts,\n"
        "or opens the preferences window of the Vesk that runs already. A command\n"
        "goes to the running Vesk; if none runs, Vesk starts first and then carries\n"
        "it out.\n");
}

// A null argument becomes an empty string here, which itemLines takes as no argument to show.
QList<CommandLine::HelpItem> CommandLine::commandHelp() {
    QList<HelpItem> items;
    for (const Entry &entry : table) {
        if (entry.help)
            items.append({{QString::fromLatin1(entry.word)},
                          QString::fromLatin1(entry.help),
                          QString::fromLatin1(entry.argument)});
    }
    return items;
}

QList<CommandLine::HelpItem> CommandLine::optionHelp() {
    return {
        {{QStringLiteral("-h"), QStringLiteral("--help")}, QStringLiteral("show this text"), {}},
        {{QStringLiteral("--version")}, QStringLiteral("show the version"), {}},
    };
}

QString CommandLine::closing() {
    return QStringLiteral("Bind the commands to keys in your desktop's keyboard settings.\n");
}

QString CommandLine::usageText() {
    const QStringList lines = synopsis();
    QString out;
    // The seven spaces are as wide as "Usage: ", so the forms line up below each other.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + lines[i] + u'\n';
    return out;
}

// Shows just the first form of the synopsis, as the commands are listed below it; usageText prints
// them all. Column 15 leaves room for "-h, --help", which at 10 characters would spill over in the
// commands' column of 11.
QString CommandLine::helpText() {
    return QStringLiteral("Usage: ") + synopsis().constFirst() + QStringLiteral("\n\n") +
           introduction() + QStringLiteral("\nCommands:\n") + itemLines(commandHelp(), 11) +
           QStringLiteral("\nOptions:\n") + itemLines(optionHelp(), 15) + u'\n' + closing();
}

QString CommandLine::versionText() {
    // VESK_VERSION has to be a string literal, since it is joined with its neighbours at compile
    // time.
    return QStringLiteral("vesk " VESK_VERSION "\n");
}
