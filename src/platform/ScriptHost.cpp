/*
 * Runs shell source through /bin/sh under a time limit and returns its standard output or a typed
 * failure. One poll loop on the calling thread feeds the source to the shell, reads both output
 * streams and watches for the exit, so no full pipe can stall the others. Output gathers in capped
 * sinks; after the exit, what is left in the pipes is drained and the wait status decides the
 * result. At the deadline the shell's whole process group is killed.
 */
#include "platform/ScriptHost.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Standard error is only for reading by a person; beyond this it is cut.
constexpr qsizetype kMaxErrorBytes = 1024 * 1024;

// Sole owner of a descriptor. -1 means none, so closing twice does no harm and a failed system
// call's -1 can be stored as it is.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Collects one output stream up to a cap; what comes past the cap is read and dropped,
// so a chatty script is never blocked on a full pipe.
struct Sink {
    QByteArray data;
    qsizetype cap;
    bool overflowed = false;

    void append(const char *bytes, qsizetype n) {
        const qsizetype room = cap - data.size();
        // With a cap of 10 and 8 bytes held, 5 more keep 2 and set overflowed. Output that fills
        // the cap exactly is not an overflow.
        if (n > room) {
            overflowed = true;
            n = room;
        }
        data.append(bytes, n);
    }
};

enum class ReadState { Data, Again, Eof };

// One read, never more: a writer faster than us must not keep us from the clock.
ReadState readOnce(int fd, Sink &sink) {
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            sink.append(buf, n);
            return ReadState::Data;
        }
        if (n == 0)
            return ReadState::Eof;
        if (errno == EINTR)
            continue;
        // An error other than "nothing to read yet" counts as the end of the stream, so that the
        // caller closes it and stops polling it.
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::Again : ReadState::Eof;
    }
}

// After the shell has exited: take what is in the pipe now, without waiting for
// an end of file that a background child may hold off for ever.
void drain(Fd &fd, Sink &sink) {
    if (!fd.isOpen())
        return;
    // The amount is asked for once, so a background child that keeps writing cannot prolong the
    // loop.
    int pending = 0;
    if (::ioctl(fd.get(), FIONREAD, &pending) != 0)
        pending = 0;
    char buf[64 * 1024];
    while (pending > 0) {
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, size_t(pending)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sink.append(buf, n);
        pending -= int(n);
    }
    fd.close();
}

ScriptResult failure(ScriptError::Kind kind, QString detail = QString()) {
    ScriptResult r;
    r.failed = true;
    r.error.kind = kind;
    r.error.detail = std::move(detail);
    return r;
}

int millisecondsUntil(Clock::time_point deadline) {
    // Rounded up, so that the last 0.4 ms waits 1 ms rather than spinning on a zero wait. A
    // deadline already past gives 0, and a far one is cut to an hour, after which the caller's
    // loop asks again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

} // namespace

QString ScriptError::message() const {
    QString text;
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::MissingScript:
        text = QStringLiteral("no such script");
        break;
    case Kind::NotStarted:
        text = QStringLiteral("cannot start /bin/sh");
        break;
    case Kind::ExitStatus:
        text = QStringLiteral("exit status %1").arg(exitStatus);
        break;
    case Kind::Signal:
        text = QStringLiteral("killed by signal %1 (%2)")
                   .arg(signal)
                   .arg(QString::fromLocal8Bit(::strsignal(signal)));
        break;
    case Kind::TimedOut:
        text = QStringLiteral("timed out");
        break;
    case Kind::OutputTooLarge:
        text = QStringLiteral("output too large");
        break;
    }
    // The parts come in the order kind, detail, standard error, for instance: timed out (after 500
    // ms): disk is busy.
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    const QString err = standardError.trimmed();
    if (!err.isEmpty())
        text += QStringLiteral(": ") + err;
    return text;
}

ScriptHost::ScriptHost(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {}

QString ScriptHost::escapeForDoubleQuotes(const QString &value) {
    QString out;
    out.reserve(value.size() + value.size() / 8 + 1);
    for (const QChar c : value) {
        // A shell string cannot hold a NUL, so it is dropped.
        if (c == QChar(0))
            continue;
        // Between double quotes these four keep a special meaning for sh, so a$b becomes a\$b.
        // Single quotes and spaces need nothing there.
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            out += u'\\';
        out += c;
    }
    return out;
}

ScriptResult ScriptHost::run(const QString &source) const {
    // The limit starts here, so the time it takes to start the shell counts too.
    const Clock::time_point deadline = Clock::now() + timeLimit_;
    const QByteArray input = source.toUtf8();

    // stdin is a socket so that a shell that stops reading early gives us EPIPE
    // (MSG_NOSIGNAL), not a SIGPIPE that would end the whole program.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return failure(ScriptError::Kind::NotStarted, QString::fromLocal8Bit(strerror(errno)));
    // Owned as soon as they exist, so each early return below closes what was opened before it.
    Fd inParent(sv[0]), inChild(sv[1]);
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return failure(ScriptError::Kind::NotStarted, QString::fromLocal8Bit(strerror(errno)));
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return failure(ScriptError::Kind::NotStarted, QString::fromLocal8Bit(strerror(errno)));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so the shell keeps its three streams
    // although the originals close.
    posix_spawn_file_actions_adddup2(&actions, inChild.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    // Must come after the dup2 actions: they run in the order added, and this one closes their
    // sources. It also keeps descriptors opened elsewhere without close-on-exec from reaching the
    // script.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Own process group (so a time-out can end everything the script started),
    // default signal handling and nothing blocked, whatever this program set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    // 0 makes the child's own process id its group id, which the kill of -pid at the deadline
    // relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    char arg0[] = "sh";
    // With no further arguments sh reads its commands from standard input, where the loop below
    // sends the source.
    char *argv[] = {arg0, nullptr};
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number, so errno is not consulted here.
    if (spawnError != 0)
        return failure(ScriptError::Kind::NotStarted, QString::fromLocal8Bit(strerror(spawnError)));

    // The child's ends must not stay open here: a write end kept would hold off the end of file on
    // the outputs, and inChild would keep send from failing once the shell is gone.
    inChild.close();
    outWrite.close();
    errWrite.close();
    ::fcntl(inParent.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK);
    // Without a pidfd (old kernel) the loop looks for the exit every few milliseconds.
    Fd exitFd(int(::syscall(SYS_pidfd_open, pid, 0)));

    Sink out{QByteArray(), kMaxOutputBytes};
    Sink err{QByteArray(), kMaxErrorBytes};
    qsizetype written = 0;
    // With nothing to send, the shell needs its end of file now; the loop closes the input only
    // after a send.
    if (input.isEmpty())
        inParent.close();
    int status = 0;
    bool exited = false, timedOut = false;

    while (!exited) {
        pollfd fds[4];
        nfds_t n = 0;
        // Slots are worked out anew each round, because positions shift as streams close; -1 marks
        // one that is not polled.
        int exitSlot = -1, inSlot = -1, outSlot = -1, errSlot = -1;
        if (exitFd.isOpen())
            fds[exitSlot = n++] = {exitFd.get(), POLLIN, 0};
        if (inParent.isOpen())
            fds[inSlot = n++] = {inParent.get(), POLLOUT, 0};
        if (outRead.isOpen())
            fds[outSlot = n++] = {outRead.get(), POLLIN, 0};
        if (errRead.isOpen())
            fds[errSlot = n++] = {errRead.get(), POLLIN, 0};
        int wait = millisecondsUntil(deadline);
        if (!exitFd.isOpen())
            wait = std::min(wait, 5);
        // After a failed or interrupted poll each revents is still 0, so the streams are skipped
        // and the round goes on to the clock. The short sleep keeps a lasting error from spinning.
        if (::poll(fds, n, wait) < 0 && errno != EINTR)
            ::usleep(1000);

        // Any event counts, not just POLLOUT: a hang-up must reach send too, whose error then
        // closes the input.
        if (inSlot >= 0 && fds[inSlot].revents) {
            const ssize_t sent = ::send(inParent.get(), input.constData() + written,
                                        size_t(input.size() - written), MSG_NOSIGNAL);
            if (sent > 0)
                written += sent;
            else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                inParent.close(); // the shell stopped reading
            // Everything is sent, and closing gives the shell the end of file without which it
            // would wait for more commands.
            if (written == input.size())
                inParent.close();
        }
        // When all writers are gone poll may report only a hang-up, and it is the read that turns
        // this into an end of file.
        if (outSlot >= 0 && fds[outSlot].revents && readOnce(outRead.get(), out) == ReadState::Eof)
            outRead.close();
        if (errSlot >= 0 && fds[errSlot].revents && readOnce(errRead.get(), err) == ReadState::Eof)
            errRead.close();

        if (exitSlot < 0 || fds[exitSlot].revents) {
            // 0 means the shell still runs. ECHILD means there is no child left to wait for, so
            // the loop must end; status then keeps its initial 0.
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            exited = w == pid || (w < 0 && errno == ECHILD);
        }
        // Tested after the exit, so a shell found finished in this round is not reported as timed
        // out.
        if (!exited && Clock::now() >= deadline) {
            // The shell is not reaped yet, so its group id still names our group.
            ::kill(-pid, SIGKILL);
            // Reaps the killed shell so that no zombie stays behind; an interrupted wait is taken
            // up again.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = timedOut = true;
        }
    }
    inParent.close();
    // The exit may be noticed while the shell's last output is still in the pipes, since a round
    // reads each stream at most once.
    drain(outRead, out);
    drain(errRead, err);

    ScriptResult r;
    r.error.standardError = QString::fromUtf8(err.data);
    // The order matters. The kill at the deadline leaves a signal status as well, so the time-out
    // is tested first; the overflow comes last, so a failing exit status is reported rather than
    // the size.
    if (timedOut) {
        r.failed = true;
        r.error.kind = ScriptError::Kind::TimedOut;
        r.error.detail = QStringLiteral("after %1 ms").arg(timeLimit_.count());
    } else if (WIFSIGNALED(status)) {
        r.failed = true;
        r.error.kind = ScriptError::Kind::Signal;
        r.error.signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        r.failed = true;
        r.error.kind = ScriptError::Kind::ExitStatus;
        r.error.exitStatus = WEXITSTATUS(status);
    } else if (out.overflowed) {
        r.failed = true;
        r.error.kind = ScriptError::Kind::OutputTooLarge;
    }
    if (r.failed)
        return r;
    // A successful run carries no error text, even if the script wrote to standard error.
    r.error.standardError.clear();
    QByteArray &bytes = out.data;
    // Takes off the one newline that echo adds. Output ending in two keeps the first, unlike the
    // shell's own $(...), which strips them all.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    r.result = QString::fromUtf8(bytes);
    return r;
}
