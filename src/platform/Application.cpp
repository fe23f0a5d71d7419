#include "platform/Application.h"

#include "platform/ApplicationDelegate.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QPointer<ApplicationDelegate> &sharedDelegate() {
    static QPointer<ApplicationDelegate> delegate;
    return delegate;
}

bool terminating = false;
bool launching = false;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> afterLaunchCalls;
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: the main loop reads the byte and terminates.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void catchTerminationSignals() {
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[64];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        Application::terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

ApplicationDelegate *Application::delegate() {
    return sharedDelegate();
}

void Application::setDelegate(ApplicationDelegate *delegate) {
    sharedDelegate() = delegate;
}

int Application::run() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return 1;
    // A tray program has no main window: closing a dialog must not end it.
    app->setQuitOnLastWindowClosed(false);
    catchTerminationSignals();
    // The session manager asks to save before the session ends; anything else that
    // stops the main loop goes through the same sequence.
    QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                     [](QSessionManager &) { Application::terminate(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { Application::terminate(); });

    if (ApplicationDelegate *delegate = sharedDelegate()) {
        launching = true;
        delegate->awakeFromNib();
        delegate->applicationDidFinishLaunching();
        launching = false;
    }
    for (auto &[context, f] : std::exchange(afterLaunchCalls, {})) {
        if (context)
            QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
    }
    // Registered after the launch, so it runs before the things the launch made are
    // torn down at exit.
    WindowSystem::instance().whenDisplayLost([] { Application::terminate(); });
    if (terminating)
        return 0; // a signal or a "Quit" during the launch
    return app->exec();
}

void Application::terminate() {
    if (terminating)
        return;
    terminating = true;
    if (ApplicationDelegate *delegate = sharedDelegate())
        delegate->applicationWillTerminate();
    QCoreApplication::quit();
}

bool Application::isTerminating() {
    return terminating;
}

bool Application::isLaunching() {
    return launching;
}

void Application::afterLaunch(QObject *context, std::function<void()> f) {
    if (launching)
        afterLaunchCalls.emplace_back(context, std::move(f));
    else
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

void Application::resetForTesting() {
    terminating = false;
}
