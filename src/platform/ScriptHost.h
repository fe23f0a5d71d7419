#pragma once

#include <QString>

#include <chrono>

// What a failed run hands back.
struct ScriptError {
    enum class Kind {
        None,          // the run did not fail
        MissingScript, // there was no script to run
        NotStarted,    // the shell could not be started
        ExitStatus,    // the shell exited non-zero
        Signal,        // the shell was killed by a signal
        TimedOut,      // past the time limit; the whole process group was killed
        OutputTooLarge // standard output grew past what a result may hold
    };
    Kind kind = Kind::None;
    int exitStatus = 0; // for ExitStatus
    int signal = 0;     // for Signal
    QString standardError;
    QString detail; // e.g. the reason a start failed

    bool isEmpty() const { return kind == Kind::None; }
    // One line for a log or a developer: "exit status 3: <stderr>".
    QString message() const;
};

struct ScriptResult {
    bool failed = false;
    QString result; // standard output less one trailing line feed; empty when failed
    ScriptError error;
};

// Runs script text with /bin/sh: the text on its standard input, the user's
// environment, the shell in a process group of its own. A run never blocks for
// longer than the time limit.
class ScriptHost {
public:
    // Long enough for a slow application to answer.
    static constexpr std::chrono::milliseconds kTimeLimit{std::chrono::seconds(30)};
    // Standard output beyond this makes the run fail rather than eat memory.
    static constexpr qsizetype kMaxOutputBytes = 64 * 1024 * 1024;

    explicit ScriptHost(std::chrono::milliseconds timeLimit = kTimeLimit);

    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

    ScriptResult run(const QString &source) const;

    // A value for the inside of a double-quoted sh string: a backslash before
    // \ " $ and `, so the shell takes any value as plain text. (A NUL cannot
    // pass through sh at all and is dropped.)
    static QString escapeForDoubleQuotes(const QString &value);

private:
    std::chrono::milliseconds timeLimit_;
};
