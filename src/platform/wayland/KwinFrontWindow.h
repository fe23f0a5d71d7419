#pragma once

#include <QString>

#include <optional>

// The window in front on KWin, as vesk-kwin (the scripts' helper in libexec/vesk)
// tells it: KWin answers a script that runs inside it, so the program asks the same
// helper the scripts ask instead of waiting on its own event loop.
class KwinFrontWindow {
public:
    QString id;
    qint64 pid = 0;
    QString resourceClass;
    // The window's X11 id when it is an Xwayland window, else 0.
    quint32 x11Id = 0;

    // The window in front now; an empty id when none is, nothing when KWin cannot be
    // asked.
    static std::optional<KwinFrontWindow> ask();

    // The helper's path beside the resource folder.
    static QString helperPath();

    // One line of `vesk-kwin front`.
    static KwinFrontWindow parse(const QString &line);
};
