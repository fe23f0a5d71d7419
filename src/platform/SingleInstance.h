#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One running copy per user session, and the channel a second start or the
// command line talks to it through: a lock file and a local socket in the user's
// private runtime folder ($XDG_RUNTIME_DIR). Whoever holds the lock is the
// running copy and listens on the socket; everyone else hands it one command
// word and waits for its answer. The lock is an flock, so the kernel drops it
// when its holder dies, however it dies.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Primary,     // no copy ran: this one holds the lock and is the running copy now
        Delivered,   // the running copy took the word
        Refused,     // the running copy does not take that word
        Declined,    // the running copy knows the word but cannot act on it now (message)
        NoAnswer,    // a copy holds the lock but did not answer in time
        Unavailable, // no private runtime folder or no lock: no channel at all
    };
    struct Result {
        Outcome outcome = Outcome::Unavailable;
        qint64 pid = 0;  // the running copy's process, when Delivered
        QString message; // why, when Declined, Unavailable or NoAnswer
    };

    // The channel in the user's runtime folder.
    explicit SingleInstance(QObject *parent = nullptr);
    // The channel in the given folder (tests).
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR (else Qt's runtime folder) when it is a folder of this
    // user that no one else can enter; empty and a reason otherwise.
    static QString runtimeFolder(QString *error);

    const QString &socketPath() const { return socketPath_; }
    const QString &lockPath() const { return lockPath_; }

    // Becomes the running copy if none runs; else sends word to the running copy
    // and waits up to timeoutMs for its answer. A copy that dies meanwhile is
    // taken over. Needs no Qt application.
    Result claimOrSend(const QByteArray &word, int timeoutMs = defaultTimeoutMs);

    // Once Primary and with a Qt application: listens on the socket and reports
    // each word of accepted sent by a process of this user through wordReceived;
    // a word of withArgument comes only with its argument, after one space.
    bool listen(const QList<QByteArray> &accepted, QString *error,
                const QList<QByteArray> &withArgument = {});
    // Asked for each accepted word as it arrives: a reason to decline it now, which
    // the sender is told, or empty to take it.
    using Decline = std::function<QString(const QByteArray &word)>;
    void setDecline(Decline decline);
    bool isListening() const;

    // Gives up the lock and the socket (tests; the process's end does the same).
    void release();

    // The longest a running copy may take to answer: it reads the socket from its
    // main loop, which a script run (30 s at most) can hold up.
    static constexpr int defaultTimeoutMs = 35 * 1000;
    // How long a connected peer may take to send its word.
    static constexpr int peerTimeoutMs = 2000;
    // The longest line taken, line feed included: a word and a path.
    static constexpr int maxLineBytes = 4200;

    // Accept only peers of this user id instead of the real one (tests).
    void setAllowedUidForTesting(unsigned uid);

signals:
    void wordReceived(const QByteArray &word);

private:
    void setFolder(const QString &folder);
    // 0 once the lock is held, else the errno (EWOULDBLOCK: another copy holds it).
    int tryLock();
    void onNewConnection();
    void onReadable(QLocalSocket *socket);

    QString folder_;
    QString folderError_;
    QString socketPath_;
    QString lockPath_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
    QList<QByteArray> accepted_;
    QList<QByteArray> withArgument_;
    Decline decline_;
    unsigned allowedUid_;
};
