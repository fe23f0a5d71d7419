/*
 * Keeps a small text file whose lines start with a word: the sway it belongs to, the owning
 * process, then bindings and rules. Updates read the file, alter their part and write the whole
 * back, so the rest survives. A file that is absent or belongs to another sway reads as empty
 * contents with owner 0, and the next write replaces it. The owner decides whether recorded
 * bindings are leftovers or still in use.
 */
#include "platform/wayland/SwaySessionFile.h"

#include "platform/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>

namespace {
const QByteArray swayWord = "sway ";
const QByteArray ownerWord = "owner ";
const QByteArray bindWord = "bind ";
const QByteArray ruleWord = "rule ";

// A process of this program, not another that took the number since.
bool isRunningVesk(qint64 pid) {
    // Signal 0 only asks whether the process exists; an error other than ESRCH does not rule it
    // out. Owner 0 stands for nobody and must not reach kill, where 0 means the caller's own
    // process group.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // Unreadable: another user's, so not ours.
    return !exe.isEmpty() && QFileInfo(exe).fileName() ==
                                 QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
} // namespace

QString SwaySessionFile::path() {
    const QString socket = SwayIpc::socketPath();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (socket.isEmpty() || runtime.isEmpty())
        return {};
    // The hash turns the socket's path into a file name without slashes, the same on each run, so
    // the next Vesk finds it.
    const QByteArray hash =
        QCryptographicHash::hash(socket.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtime + QStringLiteral("/vesk-sway-") + QString::fromLatin1(hash);
}

QString SwaySessionFile::swayIdentity() {
    // A new sway at the same path has a new socket file (which may get the old one's inode).
    struct stat info;
    const QByteArray socket = QFile::encodeName(SwayIpc::socketPath());
    if (::stat(socket.constData(), &info) != 0)
        return {};
    // Device and inode alone could match again; the change time, down to nanoseconds, sets the new
    // socket apart.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(info.st_dev)
        .arg(info.st_ino)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

SwaySessionFile::Contents SwaySessionFile::read() {
    Contents out;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != swayWord + swayIdentity().toUtf8())
        return out;
    for (const QByteArray &line : lines) {
        if (line.startsWith(ownerWord))
            out.owner = line.mid(ownerWord.size()).toLongLong();
        else if (line.startsWith(bindWord))
            out.bindings << QString::fromUtf8(line.mid(bindWord.size()));
        else if (line.startsWith(ruleWord))
            out.rules << QString::fromUtf8(line.mid(ruleWord.size()));
    }
    return out;
}

void SwaySessionFile::write(const Contents &contents) {
    const QString where = path();
    if (where.isEmpty())
        return;
    QByteArray text = swayWord + swayIdentity().toUtf8() + '\n';
    text += ownerWord + QByteArray::number(contents.owner) + '\n';
    for (const QString &binding : contents.bindings)
        text += bindWord + binding.toUtf8() + '\n';
    for (const QString &rule : contents.rules)
        text += ruleWord + rule.toUtf8() + '\n';
    // QSaveFile puts the new file in place only on commit, so a short write leaves the old one
    // whole.
    QSaveFile file(where);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

QStringList SwaySessionFile::takeLeftBindings() {
    Contents contents = read();
    const qint64 self = QCoreApplication::applicationPid();
    if (contents.owner != self && isRunningVesk(contents.owner))
        return {};
    // An owner equal to this process means the list is its own, not left over. Owner 0 or one that
    // has ended hands over whatever is listed.
    const QStringList left = contents.owner == self ? QStringList() : contents.bindings;
    contents.owner = self;
    contents.bindings.clear();
    write(contents);
    return left;
}

void SwaySessionFile::setBindings(const QStringList &bindings) {
    Contents contents = read();
    contents.owner = QCoreApplication::applicationPid();
    contents.bindings = bindings;
    write(contents);
}

bool SwaySessionFile::hasRule(const QString &rule) {
    return read().rules.contains(rule);
}

// Owner and bindings stay as read: before the sweep they are still the earlier Vesk's, and
// takeLeftBindings needs both.
void SwaySessionFile::addRule(const QString &rule) {
    Contents contents = read();
    if (contents.rules.contains(rule))
        return;
    contents.rules << rule;
    write(contents);
}

void SwaySessionFile::release() {
    Contents contents = read();
    // The rules stay listed, as sway still has them.
    contents.bindings.clear();
    contents.owner = 0;
    write(contents);
}

void SwaySessionFile::forgetRules() {
    Contents contents = read();
    if (contents.rules.isEmpty())
        return;
    contents.rules.clear();
    write(contents);
}
