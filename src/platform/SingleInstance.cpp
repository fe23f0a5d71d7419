/*
 * Settles which process holds a per-user lock and carries one-line commands to that holder over a
 * local socket. A caller of claimOrSend tries the lock and then the socket, round after round,
 * until it owns the lock, gets an answer it understands or runs out of time. The owner then calls
 * listen, after which a connection passes the user check in onNewConnection, hands one line to
 * onReadable, gets one answer line and is closed. The sending half blocks on plain system calls,
 * while the receiving half lives on Qt's event loop. lockFd_ joins the two, since holding the lock
 * is what entitles a process to replace the socket file.
 */
#include "platform/SingleInstance.h"

#include "platform/Application.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char okReply[] = "ok";
const char refusedReply[] = "refused";
const char declinedReply[] = "declined";
// The longest answer line read; a reason for a decline fits well within it.
constexpr qsizetype maxAnswerBytes = 512;

void logLine(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The kernel supplies these credentials, so the peer cannot choose them. uid is written on success
// only.
bool peerUid(int fd, uid_t *uid) {
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    *uid = credentials.uid;
    return true;
}

// Connects to the socket at path; -1 when nothing listens there.
int connectTo(const QByteArray &path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path has 108 bytes on Linux, so a path of up to 107 fits. The memcpy leaves out the
    // terminating NUL, which the zeroed struct provides.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the word and reads the answer line; empty when the peer went away or the
// time ran out.
QByteArray exchange(int fd, const QByteArray &word, const QElapsedTimer &clock, int timeoutMs) {
    const QByteArray line = word + '\n';
    // MSG_NOSIGNAL turns a holder that has already hung up into an error here; a SIGPIPE would by
    // default end this process.
    if (::send(fd, line.constData(), line.size(), MSG_NOSIGNAL) != line.size())
        return {};
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < maxAnswerBytes) {
        // The clock was started by claimOrSend, so earlier rounds count too: with a limit of 35000
        // ms and 34000 gone, this poll waits 1000 ms at most.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return {};
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed before its line feed. The partial answer is dropped and the
        // caller tries another round.
        if (n <= 0)
            return {};
        answer.append(buffer, n);
    }
    // The loop also ends at the size cap, so the line feed may be missing; a cut-off line counts
    // as no answer.
    const qsizetype end = answer.indexOf('\n');
    return end < 0 ? QByteArray() : answer.left(end);
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), allowedUid_(::getuid()) {
    setFolder(runtimeFolder(&folderError_));
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), allowedUid_(::getuid()) {
    setFolder(folder);
}

void SingleInstance::setFolder(const QString &folder) {
    folder_ = folder;
    if (!folder_.isEmpty()) {
        socketPath_ = folder_ + QStringLiteral("/vesk.socket");
        lockPath_ = folder_ + QStringLiteral("/vesk.lock");
    }
}

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::runtimeFolder(QString *error) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        *error = QStringLiteral("no runtime folder");
        return {};
    }
    // Anyone who can enter the folder could put a socket of their own in our place.
    struct stat info = {};
    // lstat looks at the entry itself, so a symbolic link fails the directory test below even when
    // it points to a private folder.
    if (::lstat(folder.toLocal8Bit().constData(), &info) != 0) {
        *error = QStringLiteral("%1: %2").arg(folder, systemError(errno));
        return {};
    }
    // The mask covers every group and other bit: mode 0700 passes, while 0750 leaves 050 and is
    // turned down.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return {};
    }
    return folder;
}

int SingleInstance::tryLock() {
    // An flock belongs to the open file, so opening the path a second time would clash with the
    // lock this object already holds.
    if (lockFd_ >= 0)
        return 0;
    // Close-on-exec: a program Vesk launches must not keep the lock after Vesk ends.
    const int fd = ::open(lockPath_.toLocal8Bit().constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno, and claimOrSend tells a held lock from a
        // real failure by this value.
        const int error = errno;
        ::close(fd);
        return error;
    }
    lockFd_ = fd;
    return 0;
}

SingleInstance::Result SingleInstance::claimOrSend(const QByteArray &word, int timeoutMs) {
    Result result;
    if (folder_.isEmpty()) {
        result.message =
            folderError_.isEmpty() ? QStringLiteral("no runtime folder") : folderError_;
        return result;
    }
    // Checked before the loop because connectTo returns -1 for such a path, which the loop takes
    // for a holder that is not listening yet and would retry until the limit.
    if (socketPath_.toLocal8Bit().size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        result.message = QStringLiteral("%1: the path is too long for a socket").arg(socketPath_);
        return result;
    }
    const QByteArray path = socketPath_.toLocal8Bit();
    QElapsedTimer clock;
    clock.start();
    // Each round tries the lock before the socket, so if the holder dies between rounds this
    // process takes its place. At least one round runs, even with a limit of zero.
    for (;;) {
        const int lockError = tryLock();
        if (lockError == 0) {
            result.outcome = Outcome::Primary;
            return result;
        }
        if (lockError != EWOULDBLOCK) {
            // No lock file to be had: there is no channel to speak of.
            result.message = QStringLiteral("%1: %2").arg(lockPath_, systemError(lockError));
            return result;
        }
        // The holder may still be starting up: it listens once its Qt application
        // exists, and answers once its main loop runs.
        const int fd = connectTo(path);
        if (fd >= 0) {
            uid_t uid = 0;
            // The word goes out only if the listening process belongs to this user.
            const bool ours = peerUid(fd, &uid) && uid == ::getuid();
            const QByteArray answer = ours ? exchange(fd, word, clock, timeoutMs) : QByteArray();
            ::close(fd);
            if (answer == okReply || answer.startsWith(QByteArray(okReply) + ' ')) {
                result.outcome = Outcome::Delivered;
                // sizeof counts the NUL, so it is 3 and skips "ok" and the space: "ok 4321" gives
                // 4321. A bare "ok" leaves nothing to parse and pid becomes 0.
                result.pid = answer.mid(int(sizeof okReply)).trimmed().toLongLong();
                return result;
            }
            if (answer == refusedReply) {
                result.outcome = Outcome::Refused;
                return result;
            }
            if (answer.startsWith(QByteArray(declinedReply) + ' ')) {
                result.outcome = Outcome::Declined;
                result.message = QString::fromUtf8(answer.mid(int(sizeof declinedReply)));
                return result;
            }
            // No answer: the holder died, or the time ran out (checked below).
        }
        if (clock.elapsed() >= timeoutMs) {
            result.outcome = Outcome::NoAnswer;
            result.message =
                QStringLiteral("the running Vesk did not answer on %1").arg(socketPath_);
            return result;
        }
        ::usleep(50 * 1000);
    }
}

bool SingleInstance::listen(const QList<QByteArray> &accepted, QString *error,
                            const QList<QByteArray> &withArgument) {
    // Must come first: without the lock, the removal below could delete the socket file of a live
    // holder.
    if (lockFd_ < 0) {
        *error = QStringLiteral("not the running copy");
        return false;
    }
    accepted_ = accepted;
    withArgument_ = withArgument;
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    }
    // Whoever holds the lock owns the socket path: a socket file there is a dead copy's.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        *error = QStringLiteral("%1: %2").arg(socketPath_, server_->errorString());
        return false;
    }
    return true;
}

void SingleInstance::setDecline(Decline decline) {
    decline_ = std::move(decline);
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

void SingleInstance::release() {
    // The socket goes before the lock. Once the lock is free another process may listen on the
    // same path, and closing afterwards could remove its socket file.
    if (server_) {
        server_->close(); // removes the socket file
        delete server_;
        server_ = nullptr;
    }
    // The lock file itself stays. If it were unlinked, one process could hold the old file while
    // another locked a new one at the same path.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

// Affects incoming connections only; claimOrSend still compares the holder with the real user id.
void SingleInstance::setAllowedUidForTesting(unsigned uid) {
    allowedUid_ = uid;
}

void SingleInstance::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        uid_t uid = 0;
        if (!peerUid(int(socket->socketDescriptor()), &uid) || uid != allowedUid_) {
            logLine(QStringLiteral("Refused a command from user %1").arg(uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that connects and says nothing must not hold anything up.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // An answer does not stop this timer, so it also limits how long a closing socket can
        // linger. As the socket's child it goes away with it.
        timer->start(peerTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data buffered before readyRead was connected might not raise the signal again.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket *socket) {
    // One line per connection; anything after it is ignored.
    if (socket->state() != QLocalSocket::ConnectedState || socket->property("answered").isValid())
        return;
    // An incomplete line is left in the buffer until the next readyRead, unless it has already
    // outgrown the limit.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxLineBytes) {
            logLine(QStringLiteral("Refused a command line too long"));
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    QByteArray line = socket->readLine(maxLineBytes + 1);
    // A line feed somewhere in the buffer does not bound the line's length; readLine stops at its
    // limit, and a missing feed at the end shows that.
    if (!line.endsWith('\n')) {
        logLine(QStringLiteral("Refused a command line too long"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    line.chop(1);
    socket->setProperty("answered", true);
    // A copy on its way out takes nothing on: without an answer the sender waits
    // for the lock and starts afresh.
    if (Application::isTerminating()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Only the first space splits: "word /a b" has the argument "/a b". "word " is refused for its
    // empty argument, and so is a bare word listed in withArgument_. decline_ and wordReceived get
    // the whole line, argument included.
    const qsizetype space = line.indexOf(' ');
    const bool known = space < 0
                           ? accepted_.contains(line) && !withArgument_.contains(line)
                           : withArgument_.contains(line.left(space)) && space + 1 < line.size();
    // One line, whatever the reason holds.
    const QString why = known && decline_ ? decline_(line).simplified() : QString();
    if (!why.isEmpty())
        socket->write(QByteArray(declinedReply) + ' ' + why.toUtf8() + '\n');
    else if (known)
        socket->write(QByteArray(okReply) + ' ' + QByteArray::number(qint64(::getpid())) + '\n');
    else
        socket->write(QByteArray(refusedReply) + '\n');
    // The answer leaves before wordReceived is emitted, so a slow slot does not keep the sender
    // waiting. "ok" therefore means the word was taken, not that its work is done.
    socket->flush();
    socket->disconnectFromServer();
    if (!why.isEmpty())
        logLine(QStringLiteral("Command declined: %1: %2").arg(QString::fromLatin1(line), why));
    else if (known)
        emit wordReceived(line);
    else
        logLine(QStringLiteral("Refused an unknown command"));
}
