// Writes the manual page and the shell completions from the command line's own
// help, so `vesk --help`, `man vesk` and a completed Tab agree on every word.
//
//   vesk_make_command_docs man TEMPLATE DATE OUTPUT
//   vesk_make_command_docs bash|zsh|fish OUTPUT
#include "app/CommandLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

using HelpItem = CommandLine::HelpItem;

// Text for a roff line: backslashes doubled, hyphens of options kept as minus
// signs, and a line that would read as a request guarded.
QString roff(QString text) {
    // Backslashes must go first: the later steps insert backslashes of their own, which this step
    // would otherwise turn into printed ones. A text of -h ends as \-h.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    // A dot or apostrophe at the start of a line marks a roff request. The zero-width \& in front
    // of it makes it ordinary text, and multiline mode applies this to each line of a longer text.
    text.replace(QRegularExpression(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption),
                 QStringLiteral("\\&\\1"));
    return text;
}

QString bold(const QString &text) {
    // Only the text is escaped, not the font changes around it. Callers pass raw text, since
    // escaping it beforehand would print the backslashes.
    return QStringLiteral("\\fB") + roff(text) + QStringLiteral("\\fR");
}

QString italic(const QString &text) {
    return QStringLiteral("\\fI") + roff(text) + QStringLiteral("\\fR");
}

// The words a command's argument may be besides a file ("FILE|firefox" gives firefox).
QStringList argumentWords(const HelpItem &item) {
    QStringList words = item.argument.split(u'|', Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("FILE"));
    return words;
}

// The commands that take a file after them.
QStringList fileCommands() {
    QStringList names;
    for (const HelpItem &item : CommandLine::commandHelp()) {
        // All spellings of a command are added together, so callers need to look up only its first
        // name to know whether it takes a file.
        if (item.argument.contains(QLatin1String("FILE")))
            names << item.names;
    }
    return names;
}

// The help's short phrases as sentences.
QString sentence(const QString &text) {
    // Expects a phrase without a final full stop: "show the version" becomes "Show the version."
    return text.left(1).toUpper() + text.mid(1) + u'.';
}

QStringList everyName(const QList<HelpItem> &items) {
    QStringList names;
    for (const HelpItem &item : items)
        names << item.names;
    return names;
}

QString manSynopsis() {
    // The program, the command words and the options in bold; the brackets and bars not.
    const QStringList words = QStringList{QStringLiteral("vesk")} +
                              everyName(CommandLine::commandHelp()) +
                              everyName(CommandLine::optionHelp());
    // Words and the brackets, bars and spaces between them, in turn.
    static const QRegularExpression piece(QStringLiteral("[^][| ]+|[][| ]+"));
    // No-fill mode keeps each synopsis line on a line of its own; the closing .fi turns normal
    // filling back on for the rest of the page.
    QString out = QStringLiteral(".nf\n");
    for (const QString &line : CommandLine::synopsis()) {
        for (const QRegularExpressionMatch &m : piece.globalMatch(line))
            out += words.contains(m.captured()) ? bold(m.captured()) : roff(m.captured());
        out += u'\n';
    }
    return out + QStringLiteral(".fi");
}

QString manItems(const QList<HelpItem> &items) {
    QStringList out;
    for (const HelpItem &item : items) {
        QStringList names;
        for (const QString &name : item.names)
            names << bold(name);
        const QString argument = item.argument.isEmpty() ? QString() : u' ' + italic(item.argument);
        // After .TP the next line is the tag and the line after it the indented description, so
        // names and argument have to stay together on one line.
        out << QStringLiteral(".TP\n") + names.join(QStringLiteral(", ")) + argument + u'\n' +
                   roff(sentence(item.text));
    }
    return out.join(u'\n');
}

// Fills the template's placeholders and gives no value only when the template cannot be opened. A
// placeholder the template lacks is skipped without a message.
std::optional<QString> manPage(const QString &templatePath, const QString &date) {
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString page = QString::fromUtf8(file.readAll());
    QString version = CommandLine::versionText().trimmed();
    // Keeps what follows the last space, so "vesk 1.2" gives 1.2. Without a space lastIndexOf
    // returns -1 and the whole text is kept.
    version = version.mid(version.lastIndexOf(u' ') + 1);
    page.replace(QStringLiteral("@VERSION@"), version);
    page.replace(QStringLiteral("@DATE@"), date);
    page.replace(QStringLiteral("@APP_ID@"), roff(QStringLiteral(VESK_APP_ID)));
    // The synopsis and the item lists arrive as finished roff markup and go in unchanged; escaping
    // them here would print their requests as text. The introduction and closing are plain text
    // and are escaped.
    page.replace(QStringLiteral("@SYNOPSIS@"), manSynopsis());
    page.replace(QStringLiteral("@INTRODUCTION@"), roff(CommandLine::introduction().trimmed()));
    page.replace(QStringLiteral("@COMMANDS@"), manItems(CommandLine::commandHelp()));
    page.replace(QStringLiteral("@OPTIONS@"), manItems(CommandLine::optionHelp()));
    page.replace(QStringLiteral("@CLOSING@"), roff(CommandLine::closing().trimmed()));
    return page;
}

QString bashCompletion() {
    const QStringList words =
        everyName(CommandLine::commandHelp()) + everyName(CommandLine::optionHelp());
    QString second;
    for (const HelpItem &item : CommandLine::commandHelp()) {
        // Each command with an argument becomes one case branch, its spellings joined by | as
        // alternative patterns. An argument of FILE|firefox gives compgen -f -W "firefox",
        // offering files and the word; without FILE the -f is left out.
        if (!item.argument.isEmpty())
            second +=
                QStringLiteral("        %1) COMPREPLY=($(compgen %2-W \"%3\" -- "
                               "\"${COMP_WORDS[2]}\")) ;;\n")
                    .arg(item.names.join(u'|'),
                         fileCommands().contains(item.names.constFirst()) ? QStringLiteral("-f ")
                                                                          : QString(),
                         argumentWords(item).join(u' '));
    }
    // A command word follows the program; a file or a source may follow it.
    return QStringLiteral("# bash completion for vesk\n"
                          "_vesk() {\n"
                          "    COMPREPLY=()\n"
                          "    if [ \"$COMP_CWORD\" -eq 2 ]; then\n"
                          "        case \"${COMP_WORDS[1]}\" in\n%2"
                          "        esac\n"
                          "        return 0\n"
                          "    fi\n"
                          "    [ \"$COMP_CWORD\" -eq 1 ] || return 0\n"
                          "    COMPREPLY=($(compgen -W \"%1\" -- \"${COMP_WORDS[1]}\"))\n"
                          "}\n"
                          "complete -o filenames -F _vesk vesk\n")
        .arg(words.join(u' '), second);
}

// Inside double quotes for zsh.
QString zshQuoted(QString text) {
    // Backslash, double quote, dollar and backtick keep a meaning inside zsh's double quotes, so
    // each gets a backslash in front. In the replacement, the first backslash is literal and \1 is
    // the matched character.
    static const QRegularExpression special(QStringLiteral("([\\\\\"$`])"));
    return u'"' + text.replace(special, QStringLiteral("\\\\1")) + u'"';
}

QString zshArguments() {
    QString out;
    for (const HelpItem &item : CommandLine::commandHelp()) {
        // A command without an argument gets no branch, so the zsh function runs on to its return
        // 1 and offers nothing after it.
        if (item.argument.isEmpty())
            continue;
        QStringList actions;
        if (!argumentWords(item).isEmpty())
            actions << QStringLiteral("compadd %1").arg(argumentWords(item).join(u' '));
        if (fileCommands().contains(item.names.constFirst()))
            actions << QStringLiteral("_files");
        // The bare return ends the completion function with the status of the last action. For
        // FILE|firefox the branch runs compadd firefox, then _files.
        out += QStringLiteral("        %1) %2; return ;;\n")
                   .arg(item.names.join(u'|'), actions.join(QStringLiteral("; ")));
    }
    return out;
}

QString zshCompletion() {
    QString commands, options;
    for (const HelpItem &item : CommandLine::commandHelp()) {
        for (const QString &name : item.names)
            commands += QStringLiteral("    ") + zshQuoted(name + u':' + item.text) + u'\n';
    }
    for (const HelpItem &item : CommandLine::optionHelp()) {
        for (const QString &name : item.names)
            options += QStringLiteral("    ") + zshQuoted(name + u':' + item.text) + u'\n';
    }
    // zsh counts words from 1 with the program as the first, so CURRENT is 2 for the command and 3
    // for its argument, where the bash script tests 1 and 2. The three texts are filled in by one
    // arg call, so a percent sign and digit inside a help text is not taken for a placeholder.
    return QStringLiteral("#compdef vesk\n"
                          "local -a commands options\n"
                          "commands=(\n%1)\n"
                          "options=(\n%2)\n"
                          "if (( CURRENT == 3 )); then\n"
                          "    case $words[2] in\n%3"
                          "    esac\n"
                          "    return 1\n"
                          "fi\n"
                          "(( CURRENT == 2 )) || return 1\n"
                          "_describe -t commands 'vesk command' commands -- options\n")
        .arg(commands, options, zshArguments());
}

// Inside single quotes for fish.
QString fishQuoted(QString text) {
    // Inside fish's single quotes only the backslash and the single quote need escaping: don't
    // becomes 'don\'t'.
    static const QRegularExpression special(QStringLiteral("([\\\\'])"));
    return u'\'' + text.replace(special, QStringLiteral("\\\\1")) + u'\'';
}

QString fishCompletion() {
    // The -f turns file names off for the whole program; the -F lines further down turn them on
    // again after the commands that take a file.
    QString out = QStringLiteral("# fish completion for vesk\n"
                                 "complete -c vesk -f\n");
    for (const HelpItem &item : CommandLine::commandHelp()) {
        for (const QString &name : item.names)
            out += QStringLiteral("complete -c vesk -n '__fish_is_nth_token 1' -a %1 -d %2\n")
                       .arg(fishQuoted(name), fishQuoted(item.text));
    }
    // After a command that takes one, a file or a source.
    for (const HelpItem &item : CommandLine::commandHelp()) {
        if (item.argument.isEmpty())
            continue;
        // The condition holds once any spelling of the command is on the command line. It is
        // quoted as a whole when used, because -n takes it as a single argument.
        const QString seen =
            QStringLiteral("__fish_seen_subcommand_from %1").arg(item.names.join(u' '));
        if (fileCommands().contains(item.names.constFirst()))
            out += QStringLiteral("complete -c vesk -n %1 -F\n").arg(fishQuoted(seen));
        for (const QString &word : argumentWords(item))
            out += QStringLiteral("complete -c vesk -n %1 -a %2\n")
                       .arg(fishQuoted(seen), fishQuoted(word));
    }
    for (const HelpItem &item : CommandLine::optionHelp()) {
        QString spellings;
        // fish wants option names without their dashes: --help becomes -l 'help' and -h becomes -s
        // 'h'. The test for two dashes decides which, and all spellings share one complete line
        // and so one description.
        for (const QString &name : item.names) {
            spellings += name.startsWith(QStringLiteral("--"))
                             ? QStringLiteral(" -l ") + fishQuoted(name.mid(2))
                             : QStringLiteral(" -s ") + fishQuoted(name.mid(1));
        }
        out += QStringLiteral("complete -c vesk -n '__fish_is_nth_token 1'%1 -d %2\n")
                   .arg(spellings, fishQuoted(item.text));
    }
    return out;
}

// Returns 2 for a wrong command line, which main passes on as the exit status; files that cannot
// be read or written give 1.
int usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s man TEMPLATE DATE OUTPUT\n"
                 "       %s bash|zsh|fish OUTPUT\n",
                 program, program);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return usage(argv[0]);
    const QString kind = QString::fromLocal8Bit(argv[1]);
    std::optional<QString> text;
    QString output;
    // The number of arguments is part of the choice: man needs its template, date and output, the
    // shells just an output. A known kind with the wrong count ends in the usage message.
    if (kind == QStringLiteral("man") && argc == 5) {
        text = manPage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        output = QString::fromLocal8Bit(argv[4]);
        // manPage is the one generator that can fail, and it is checked here before anything is
        // written. The text therefore holds a value wherever it is used below.
        if (!text) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
    } else if (argc == 3 && kind == QStringLiteral("bash")) {
        text = bashCompletion();
    } else if (argc == 3 && kind == QStringLiteral("zsh")) {
        text = zshCompletion();
    } else if (argc == 3 && kind == QStringLiteral("fish")) {
        text = fishCompletion();
    } else {
        return usage(argv[0]);
    }
    if (output.isEmpty())
        output = QString::fromLocal8Bit(argv[2]);

    QSaveFile file(output);
    const QByteArray bytes = text->toUtf8();
    // QSaveFile writes to a temporary file and puts it in place of the output only on commit. If
    // opening or writing fails, commit is not reached and an existing output keeps its old
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(output),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
