/*
 * Writes, recognises and removes autostart entries, so that the program at a given path starts at
 * login or no longer does. add builds the text through entryText and execValue and saves it under
 * a name made from the path; remove reads the entries of the user's folder through readEntry and
 * execProgram and deletes those that starts matches. Both then call maskSystemEntries, which puts
 * a hidden user entry over a system one that would start the same program. The files are the only
 * state, so execProgram must undo exactly what execValue does, or entries written here would not
 * be recognised later.
 */
#include "app/LoginItems.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace {

const QString desktopSuffix = QStringLiteral(".desktop");
// Entries are named after the application id; an older Vesk named them "vesk-".
const QString entryPrefix = QStringLiteral(VESK_APP_ID "-");
const QString olderEntryPrefix = QStringLiteral("vesk-");

// Undoes the escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // The second character is consumed along with the backslash, so \\s gives a backslash and
        // an s, not a backslash and a space.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Not a string escape: left for the quoting rules.
            out += c;
            out += next;
        }
    }
    return out;
}

// Gives bare names in name order, without the folder. A missing folder gives an empty list, and
// names that begin with a dot are left out.
QStringList desktopFiles(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("*") + desktopSuffix},
                                  QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

// The application object has to exist before this is called.
QString LoginItems::applicationPath() {
    return QCoreApplication::applicationFilePath();
}

QString LoginItems::userFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QStringList LoginItems::systemFolders() {
    // The first location is the user's own; the rest come from XDG_CONFIG_DIRS.
    QStringList locations =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The order is kept, most important folder first; maskSystemEntries relies on it to tell which
    // of two entries with the same name counts.
    QStringList folders;
    for (const QString &location : locations) {
        if (location != user)
            folders << location + QStringLiteral("/autostart");
    }
    return folders;
}

QString LoginItems::entryFileName(const QString &path) {
    return entryPrefix + pathHash(path) + desktopSuffix;
}

QString LoginItems::olderEntryFileName(const QString &path) {
    return olderEntryPrefix + pathHash(path) + desktopSuffix;
}

// The same path always gives the same name, so adding twice replaces the entry, while a copy at
// another path gets its own. Sixteen hex digits are the first 64 bits of the hash and need no
// escaping in a file name.
QString LoginItems::pathHash(const QString &path) {
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(16));
}

bool LoginItems::starts(const Entry &entry, const QString &path) {
    if (!entry.program)
        return false;
    // Exact comparison: a copy at a path that differs only in case is another copy.
    if (*entry.program == path)
        return true;
    // A bare name, as in the desktop entry an older Vesk installed, runs what PATH finds.
    if (entry.program->isEmpty() || entry.program->contains(u'/'))
        return false;
    // Both sides are resolved through symbolic links, so a link on PATH matches the program it
    // leads to. canonicalFilePath is empty for a file that does not exist; without the test for
    // that, two missing files would count as the same.
    const QString found = QStandardPaths::findExecutable(*entry.program);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !found.isEmpty() && !canonical.isEmpty() &&
           QFileInfo(found).canonicalFilePath() == canonical;
}

std::optional<QString> LoginItems::execValue(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    for (const QChar c : path) {
        // A line break or another control character cannot stand in one line.
        if (c.category() == QChar::Other_Control && c != u'\t')
            return std::nullopt;
    }
    // Quoted as one argument: inside the quotes ", `, $ and \ take a backslash;
    // % is doubled so no field code is seen; then the string escape doubles
    // every backslash once more.
    QString quoted = QStringLiteral("\"");
    // The path /opt/a$b% becomes "/opt/a\$b%%" here, quotes included.
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // Has to follow the loop, as it also doubles the backslashes added there: \$ becomes \\$.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    // Comes last, or the backslash of \t would be doubled and read back as a backslash and a t.
    return quoted.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
}

// Gives the first word of the command line, the program, and ignores the arguments after it. There
// is no result for a blank value or an unclosed quote.
std::optional<QString> LoginItems::execProgram(const QString &exec) {
    // The layers come off in reverse order: "/opt/a\\$b%%" becomes "/opt/a\$b%%" here, the quoting
    // rules below make it /opt/a$b%%, and the last step gives /opt/a$b%.
    const QString value = unescapeValue(exec);
    qsizetype i = 0;
    while (i < value.size() && (value.at(i) == u' ' || value.at(i) == u'\t'))
        ++i;
    if (i == value.size())
        return std::nullopt;
    QString program;
    if (value.at(i) == u'"') {
        for (++i;; ++i) {
            if (i == value.size())
                return std::nullopt; // no closing quote
            const QChar c = value.at(i);
            if (c == u'"')
                break;
            // A backslash before any other character is an ordinary one and is kept.
            if (c == u'\\' && i + 1 < value.size()) {
                const QChar next = value.at(i + 1);
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    program += next;
                    ++i;
                    continue;
                }
            }
            program += c;
        }
    } else {
        // Without quotes the program ends at the first space or tab, and a backslash has no
        // special meaning.
        for (; i < value.size() && value.at(i) != u' ' && value.at(i) != u'\t'; ++i)
            program += value.at(i);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

std::optional<QByteArray> LoginItems::entryText(const QString &path) {
    const std::optional<QString> exec = execValue(path);
    if (!exec)
        return std::nullopt;
    // Percent signs in the inserted value are left alone because arg is called just once; a second
    // call would search them for place markers too.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Vesk\n"
                                  "Comment=Bookmarks in the system tray\n"
                                  "Exec=%1\n"
                                  "Icon=vesk\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(*exec);
    return text.toUtf8();
}

// No result means the file could not be opened. A file without a usable Exec line still gives an
// entry, but one without a program, which starts never matches.
std::optional<LoginItems::Entry> LoginItems::readEntry(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Entry entry;
    bool inMainGroup = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Other groups, such as those for desktop actions, may have an Exec of their own, so keys
        // count in the main group only.
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        // Splits at the first equals sign, so a value may contain more of them. If a key is
        // repeated, the last one wins.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Exec"))
            entry.program = execProgram(value);
        else if (key == QStringLiteral("Hidden"))
            entry.hidden = value == QStringLiteral("true");
    }
    return entry;
}

bool LoginItems::add(const QString &path) {
    const std::optional<QByteArray> text = entryText(path);
    if (!text || !QDir().mkpath(userFolder()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry on commit, so a failed write
    // leaves an earlier entry whole.
    QSaveFile file(userFolder() + u'/' + entryFileName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.commit())
        return false;
    // The entry an older Vesk wrote for this path would start it a second time.
    const QString older = userFolder() + u'/' + olderEntryFileName(path);
    // Looked at only once the new entry is in place, so a failure above does not leave the path
    // without one. The program is compared as well as the name, so a file that was changed to
    // start something else stays.
    const std::optional<Entry> olderEntry = readEntry(older);
    if (olderEntry && olderEntry->program == path)
        QFile::remove(older);
    // Whether a mask could be written does not change the result; the entry itself stands by now.
    maskSystemEntries(path);
    return true;
}

void LoginItems::remove(const QString &path) {
    const QString folder = userFolder();
    // Goes through all entries and not just the name add would use, so one under another name is
    // found too. Hidden entries are not spared, which also clears masks written earlier.
    for (const QString &name : desktopFiles(folder)) {
        const std::optional<Entry> entry = readEntry(folder + u'/' + name);
        if (entry && starts(*entry, path))
            QFile::remove(folder + u'/' + name);
    }
    // Must follow the deletions: a user entry still in place would keep the mask from being
    // written. A mask deleted above is written again if the system entry is still there.
    maskSystemEntries(path);
}

void LoginItems::maskSystemEntries(const QString &path) {
    const QString user = userFolder();
    QSet<QString> seen;
    for (const QString &folder : systemFolders()) {
        for (const QString &name : desktopFiles(folder)) {
            // A more important folder's entry of the same name shadows this one.
            if (seen.contains(name))
                continue;
            // Noted before the entry is read, so it shadows the same name in later folders even if
            // it is hidden or starts something else.
            seen.insert(name);
            if (QFileInfo::exists(user + u'/' + name))
                continue; // the user's own entry of that name is the one that counts
            const std::optional<Entry> entry = readEntry(folder + u'/' + name);
            if (!entry || entry->hidden || !starts(*entry, path))
                continue;
            const std::optional<QString> exec = execValue(path);
            if (!exec || !QDir().mkpath(user))
                continue;
            // The shared file name is what lets the user's entry override the system one. Exec
            // carries the path so that remove can recognise the mask later.
            QSaveFile mask(user + u'/' + name);
            const QByteArray text = QStringLiteral("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Vesk\n"
                                                   "Exec=%1\n"
                                                   "Hidden=true\n")
                                        .arg(*exec)
                                        .toUtf8();
            // Without the commit the temporary file is discarded, so a failed write leaves no
            // partial mask, and the loop goes on with the next entry.
            if (mask.open(QIODevice::WriteOnly) && mask.write(text) == text.size())
                mask.commit();
        }
    }
}
