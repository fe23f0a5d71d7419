#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A piece of JavaScript run inside KWin through its scripting interface on the
// session bus: KWin alone knows its windows (the one in front, where each is) and
// tells no other client. The script hands its answers back with report(text),
// which calls this process over D-Bus; KWin's own print() goes to its log only.
class KwinScript {
public:
    // Whether KWin is on the session bus.
    static bool isAvailable();

    // Runs body and waits, running the event loop, until it has ended; what it
    // reported, in order, or nothing when KWin would not run it or it did not end
    // within timeoutMs. The body sees report(text) and may use return.
    static std::optional<QStringList> run(const QString &body, int timeoutMs = 3000);

    // Starts body and returns once KWin has taken it; done gets its reports from the
    // event loop when it has ended (nothing when it did not end within timeoutMs).
    // False when KWin would not run it.
    static bool start(const QString &body,
                      std::function<void(std::optional<QStringList>)> done = {},
                      int timeoutMs = 3000);

    // A value as a JavaScript string literal, whatever it holds.
    static QString literal(const QString &text);
};
