#include "platform/wayland/WaylandWindowSystem.h"

#include "platform/wayland/KdeGlobalShortcuts.h"
#include "platform/wayland/KwinFrontWindow.h"
#include "platform/wayland/KwinPopupPlacement.h"
#include "platform/wayland/KwinScript.h"
#include "platform/wayland/SwayGlobalShortcuts.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayPopupPlacement.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// A compositor that binds no keys for programs.
class NoGlobalShortcuts : public GlobalShortcuts {
public:
    bool isAvailable() override { return false; }
    Status registerShortcut(const QString &, const QKeySequence &, std::function<void()>) override {
        return Status::Unavailable;
    }
    void unregisterShortcut(const QString &) override {}
    void whenKeyboardChanged(std::function<void()>) override {}
};

// Chosen from the menu, a capture starts while the menu's window may still have the
// focus; sway hands it back to the window before once the menu is gone.
constexpr int kOwnFocusWaitMs = 500;
constexpr int kOwnFocusPollMs = 20;
} // namespace

GlobalShortcuts &WaylandWindowSystem::globalShortcuts() {
    static GlobalShortcuts *shortcuts = [] {
        if (SwayIpc::isAvailable())
            return static_cast<GlobalShortcuts *>(new SwayGlobalShortcuts);
        // Plasma's: KWin holds the desktop's shortcut service.
        if (KwinScript::isAvailable() && KdeGlobalShortcuts::serviceRunning())
            return static_cast<GlobalShortcuts *>(new KdeGlobalShortcuts);
        return static_cast<GlobalShortcuts *>(new NoGlobalShortcuts);
    }();
    return *shortcuts;
}

QString WaylandWindowSystem::scriptPreludePart() {
    if (!SwayIpc::isAvailable())
        return KwinScript::isAvailable() ? kwinPreludePart() : QStringLiteral("x11");
    QJsonObject front;
    for (int waited = 0;; waited += kOwnFocusPollMs) {
        const std::optional<QJsonDocument> tree = SwayIpc::ask(SwayIpc::Message::GetTree);
        if (!tree)
            return QStringLiteral("x11");
        front = SwayIpc::focusedWindow(tree->object());
        if (front[QLatin1String("pid")].toInteger() != QCoreApplication::applicationPid() ||
            waited >= kOwnFocusWaitMs)
            break;
        QThread::msleep(kOwnFocusPollMs);
    }
    // sway manages its Xwayland windows too: either way it brings an opener's window
    // to the front, native or not.
    return front[QLatin1String("shell")].toString() == QLatin1String("xwayland")
               ? QStringLiteral("x11 sway-raise")
               : QStringLiteral("wayland sway-raise");
}

QRect WaylandWindowSystem::trayArea() {
    if (SwayIpc::isAvailable())
        return SwayPopupPlacement::trayArea();
    return m_kwinPlacement ? m_kwinPlacement->trayArea() : QRect();
}

void WaylandWindowSystem::managePopup(QWidget *popup) {
    if (!SwayIpc::isAvailable()) {
        if (!KwinScript::isAvailable())
            return;
        if (!m_kwinPlacement)
            m_kwinPlacement = new KwinPopupPlacement(QCoreApplication::instance());
        m_kwinPlacement->manage(popup);
        return;
    }
    if (!m_placement)
        m_placement = new SwayPopupPlacement(QCoreApplication::instance());
    m_placement->manage(popup);
}

QString WaylandWindowSystem::kwinPreludePart() {
    std::optional<KwinFrontWindow> front;
    for (int waited = 0;; waited += kOwnFocusPollMs) {
        front = KwinFrontWindow::ask();
        if (!front || front->pid != QCoreApplication::applicationPid() || waited >= kOwnFocusWaitMs)
            break;
        QThread::msleep(kOwnFocusPollMs);
    }
    if (!front)
        return QStringLiteral("x11");
    // KWin is the X11 window manager of its Xwayland too: the X11 route reaches those.
    // Either way KWin brings an opener's window to the front, native or not.
    if (front->x11Id != 0)
        return QStringLiteral("x11 kwin-raise");
    return QStringLiteral("wayland kwin kwin-raise");
}
