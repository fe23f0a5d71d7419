// The single-instance channel: one copy holds the lock and listens, others hand
// it a word; bad peers and words are turned away, and a dead holder is taken over.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Outcome = SingleInstance::Outcome;

// The words a running copy accepts in most tests here; listen gets this list, and a word outside
// it is refused.
const QList<QByteArray> words = {"start", "add", "menu", "prefs"};

// Gives each test a private folder for the lock and the socket, and keeps the child processes a
// test starts so that they end with it.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/run";
        ASSERT_EQ(::mkdir(folder.toLocal8Bit().constData(), 0700), 0);
    }
    void TearDown() override {
        // The children sleep forever, so they have to be killed. One that a test has already
        // killed stays a zombie until waitpid, so its pid cannot have passed to another process by
        // now.
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Runs claimOrSend on another thread while this one serves the main loop.
    SingleInstance::Result sendFromThread(const QByteArray &word, int timeoutMs) {
        // The receiving instance lives on the main thread and answers from its event loop. Calling
        // claimOrSend directly here would block that loop, and the sender would wait for an answer
        // that could not come.
        SingleInstance other(folder);
        auto result =
            std::async(std::launch::async, [&] { return other.claimOrSend(word, timeoutMs); });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.get();
    }

    // A process that holds the lock and, if asked, a socket that never answers:
    // a copy that hangs, or one that is about to be killed.
    pid_t startHolder(bool withSocket) {
        // Both paths are built before the fork, because converting them allocates memory, which
        // the child of a process with several threads must not do.
        const QByteArray lockPath = (folder + "/vesk.lock").toLocal8Bit();
        const QByteArray socketPath = (folder + "/vesk.socket").toLocal8Bit();
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls between fork and _exit.
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
            // The kernel drops this lock when the process dies, which is what lets another copy
            // take over after a kill. LOCK_NB makes a lock already held an error at once instead
            // of a wait.
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                ::_exit(1);
            if (withSocket) {
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                // The zeroed address supplies the terminating zero that this copy leaves out.
                std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                    ::listen(s, 8) != 0)
                    ::_exit(1);
            }
            // Written only once the lock is held and the socket, if asked for, is listening.
            // Nothing ever accepts, so peers can connect but get no reply.
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // A child that failed has exited without writing. As the parent has closed its own write
        // end, the read then returns 0 instead of blocking, and the caller gets -1.
        const bool ok = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // Kept even when the child failed, so that TearDown still reaps it.
        if (pid > 0)
            children.push_back(pid);
        return ok ? pid : -1;
    }

    QTemporaryDir dir;
    QString folder;
    std::vector<pid_t> children;
};

TEST_F(SingleInstanceTest, TheFirstRunsAndOthersHandItTheirWord) {
    SingleInstance running(folder);
    // Claiming comes before listening: the instance that becomes Primary is the one that then
    // opens the channel.
    ASSERT_EQ(running.claimOrSend("start").outcome, Outcome::Primary);
    QString error;
    // The last argument names the words that take an argument. It is the rest of the line after
    // the first space, so a path with spaces in it stays whole.
    ASSERT_TRUE(running.listen(words + QList<QByteArray>{"import"}, &error, {"import"}))
        << error.toStdString();
    QList<QByteArray> received;
    QObject::connect(&running, &SingleInstance::wordReceived,
                     [&](const QByteArray &word) { received << word; });

    struct Case {
        QByteArray word;
        Outcome outcome;
    };
    // Words must match exactly: another case, a trailing carriage return or extra text after a
    // word without an argument is refused.
    const Case cases[] = {
        {"menu", Outcome::Delivered},
        {"add", Outcome::Delivered},
        {"prefs", Outcome::Delivered},
        {"start", Outcome::Delivered},
        {"bogus", Outcome::Refused},
        {"", Outcome::Refused},
        {"MENU", Outcome::Refused},
        {"menu\r", Outcome::Refused},
        {"menu prefs", Outcome::Refused},
        // A word that takes an argument comes with one, and only such a word does.
        {"import /tmp/a b.html", Outcome::Delivered},
        {"import", Outcome::Refused},
        {"import ", Outcome::Refused},
    };
    for (const Case &c : cases) {
        const SingleInstance::Result result = sendFromThread(c.word, 5000);
        EXPECT_EQ(result.outcome, c.outcome) << c.word.constData();
        if (c.outcome == Outcome::Delivered) {
            // Sender and receiver share this process, so the pid in the reply is our own.
            EXPECT_EQ(result.pid, qint64(::getpid())) << c.word.constData();
        }
    }
    // One more turn of the loop, so that a word still on its way is counted, whether it was
    // expected or not.
    QCoreApplication::processEvents();
    EXPECT_EQ(received,
              (QList<QByteArray>{"menu", "add", "prefs", "start", "import /tmp/a b.html"}));
}

// A word the running copy knows but cannot act on now is declined with its reason,
// told to the sender in one line, and never reported as received.
TEST_F(SingleInstanceTest, AWordDeclinedNowTellsTheSenderWhy) {
    SingleInstance running(folder);
    ASSERT_EQ(running.claimOrSend("start").outcome, Outcome::Primary);
    QString error;
    ASSERT_TRUE(running.listen(words, &error)) << error.toStdString();
    QList<QByteArray> received;
    QObject::connect(&running, &SingleInstance::wordReceived,
                     [&](const QByteArray &word) { received << word; });
    QString why;
    // An empty reason lets the word through. The callback holds why by reference, so changing the
    // variable changes the answer without setting a new callback.
    running.setDecline([&why](const QByteArray &word) { return word == "add" ? why : QString(); });

    why = "no capture: an earlier capture's alert\nis still open " + QString(200, 'x');
    SingleInstance::Result result = sendFromThread("add", 5000);
    EXPECT_EQ(result.outcome, Outcome::Declined);
    // The reply is a single line, so the line feed in the reason arrives as a space; the 200
    // letters at its end show that a long reason is not cut.
    EXPECT_EQ(result.message, why.simplified());
    EXPECT_EQ(sendFromThread("menu", 5000).outcome, Outcome::Delivered);
    // A word the copy does not know is refused even while a decline callback is set.
    EXPECT_EQ(sendFromThread("bogus", 5000).outcome, Outcome::Refused);
    why.clear();
    EXPECT_EQ(sendFromThread("add", 5000).outcome, Outcome::Delivered);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QList<QByteArray>{"menu", "add"}));
}

TEST_F(SingleInstanceTest, OnlyOneOfManyAtTheSameMomentRuns) {
    constexpr int count = 8;
    // A starting gate: each thread counts itself down and spins until the count is 0, so the eight
    // claims begin as close together as possible.
    std::atomic<int> waiting{count};
    std::vector<std::future<Outcome>> outcomes;
    for (int i = 0; i < count; ++i) {
        outcomes.push_back(std::async(std::launch::async, [&] {
            SingleInstance instance(folder);
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            const Outcome outcome = instance.claimOrSend("start", 300).outcome;
            // The winner keeps the lock until every other has given up.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return outcome;
        }));
    }
    int primaries = 0;
    int others = 0;
    for (auto &outcome : outcomes) {
        const Outcome o = outcome.get();
        primaries += o == Outcome::Primary;
        others += o == Outcome::NoAnswer; // the winner never listened
    }
    EXPECT_EQ(primaries, 1);
    // One winner and seven without an answer make up all eight, so no thread ended with another
    // outcome.
    EXPECT_EQ(others, count - 1);
}

TEST_F(SingleInstanceTest, AKilledHolderIsTakenOverAndItsSocketReplaced) {
    const pid_t holder = startHolder(true);
    ASSERT_GT(holder, 0);
    SingleInstance next(folder);
    // No event loop is needed while this waits, as the peer is a separate process. The claim must
    // notice the freed lock and turn from sending to being Primary.
    auto claim = std::async(std::launch::async, [&] { return next.claimOrSend("menu", 10000); });
    // Still waiting for the holder to answer.
    EXPECT_EQ(claim.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ::kill(holder, SIGKILL);
    EXPECT_EQ(claim.get().outcome, Outcome::Primary);

    QString error;
    // The killed holder left its socket file behind, and binding to an existing path fails, so
    // listen has to replace that file. The word sent next shows that the new socket is reachable.
    ASSERT_TRUE(next.listen(words, &error)) << error.toStdString();
    EXPECT_EQ(sendFromThread("add", 5000).outcome, Outcome::Delivered);
}

TEST_F(SingleInstanceTest, AHolderThatNeverAnswersIsGivenUpOn) {
    ASSERT_GT(startHolder(true), 0);
    SingleInstance other(folder);
    // The holder accepts nothing, so the call must return by its own limit of 300 ms. It may run
    // on the main thread because no one in this process has to answer.
    const SingleInstance::Result result = other.claimOrSend("menu", 300);
    EXPECT_EQ(result.outcome, Outcome::NoAnswer);
    EXPECT_FALSE(result.message.isEmpty());
}

TEST_F(SingleInstanceTest, PeersOfAnotherUserAreTurnedAway) {
    SingleInstance running(folder);
    ASSERT_EQ(running.claimOrSend("start").outcome, Outcome::Primary);
    QString error;
    ASSERT_TRUE(running.listen(words, &error));
    // The test cannot connect as another user, so it moves the allowed user id instead, and our
    // own connections then count as foreign.
    running.setAllowedUidForTesting(::getuid() + 1);
    int received = 0;
    QObject::connect(&running, &SingleInstance::wordReceived, [&] { ++received; });
    // A foreign peer gets no reply, so it sees NoAnswer and not Refused.
    EXPECT_EQ(sendFromThread("menu", 400).outcome, Outcome::NoAnswer);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);
}

// A raw peer: connects, sends bytes, reports whether the server closed on it.
bool closedAfter(const QString &path, const QByteArray &bytes, int waitMs) {
    // The caller may be on the main thread, where the loop below also serves the listening
    // instance, or on another thread, where the main loop has to be run by someone else.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), p.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        // A connection that never came about does not count as closed by the server.
        return false;
    }
    // Empty bytes make a silent peer. MSG_NOSIGNAL turns a send to a closed connection into an
    // error, where SIGPIPE would end the test program.
    if (!bytes.isEmpty()) [[maybe_unused]]
        const ssize_t n = ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    while (!closed && clock.elapsed() < waitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd pf = {fd, POLLIN, 0};
        if (::poll(&pf, 1, 10) > 0) {
            char buffer[64];
            // Zero means the server closed and a negative result that the connection broke; both
            // count as closed. Bytes of a reply do not, and the loop goes on.
            closed = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
        }
    }
    ::close(fd);
    return closed;
}

TEST_F(SingleInstanceTest, PeersThatSayTooMuchOrNothingAreDropped) {
    SingleInstance running(folder);
    ASSERT_EQ(running.claimOrSend("start").outcome, Outcome::Primary);
    QString error;
    ASSERT_TRUE(running.listen(words, &error));
    int received = 0;
    QObject::connect(&running, &SingleInstance::wordReceived, [&] { ++received; });

    // Longer than a line may be and without a line feed, so no complete word ever arrives.
    EXPECT_TRUE(closedAfter(running.socketPath(),
                            QByteArray(SingleInstance::maxLineBytes + 100, 'm'), 2000));
    // A silent peer is closed after its time, and does not keep others waiting.
    auto silent = std::async(std::launch::async, [&] {
        return closedAfter(running.socketPath(), {}, SingleInstance::peerTimeoutMs + 3000);
    });
    // Sent while the silent peer is still being timed; its delivery shows that one idle connection
    // does not block the next.
    EXPECT_EQ(sendFromThread("menu", 5000).outcome, Outcome::Delivered);
    while (silent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(silent.get());
    // Only "menu" counts; neither the overlong line nor the silent peer produced a word.
    EXPECT_EQ(received, 1);
}

TEST_F(SingleInstanceTest, OnlyAPrivateRuntimeFolderIsUsed) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString open = dir.path() + "/open";
    const QString link = dir.path() + "/link";
    ASSERT_EQ(::mkdir(open.toLocal8Bit().constData(), 0755), 0);
    // The umask may have taken bits from the mode given to mkdir: with 077 the folder would be
    // 0700, and so private after all.
    ASSERT_EQ(::chmod(open.toLocal8Bit().constData(), 0755), 0);
    // The link leads to the folder that passes, so its refusal is due to the link itself.
    ASSERT_EQ(::symlink(folder.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    struct Case {
        QString folder;
        bool usable;
    };
    const Case cases[] = {
        {folder, true},
        {open, false},
        {link, false},
        {dir.path() + "/missing", false},
    };
    for (const Case &c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.folder.toLocal8Bit());
        QString error;
        const QString got = SingleInstance::runtimeFolder(&error);
        EXPECT_EQ(!got.isEmpty(), c.usable) << c.folder.toStdString();
        EXPECT_EQ(error.isEmpty(), c.usable) << c.folder.toStdString();
        if (!c.usable) {
            // Built without a folder and after the variable is set, so it has to find its folder
            // through XDG_RUNTIME_DIR, and claiming reports Unavailable instead of running without
            // a lock.
            SingleInstance instance;
            EXPECT_EQ(instance.claimOrSend("start", 100).outcome, Outcome::Unavailable);
        }
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
