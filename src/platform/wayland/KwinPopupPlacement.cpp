/*
 * Watches one widget's events and, whenever it is shown, moved or resized, sends KWin a script
 * that puts its window at the widget's own position. As KWin may not know the window yet, a
 * single-shot timer repeats the script until it reports success or the tries run out. A second
 * script fetches the tray area in the background, so trayArea() returns the last answer received
 * and is empty before the first.
 */
#include "platform/wayland/KwinPopupPlacement.h"

#include "platform/wayland/KwinScript.h"
#include "platform/wayland/PanelStrip.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace {
// The window maps a moment after it is shown; until then the script finds nothing.
constexpr int kRetryMs = 15;
// With 15 ms between them, 100 tries cover about 1.5 s, plus the time the scripts themselves take.
constexpr int kTries = 100;

} // namespace

KwinPopupPlacement::KwinPopupPlacement(QObject *parent) : QObject(parent) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &KwinPopupPlacement::place);
}

void KwinPopupPlacement::manage(QWidget *popup) {
    // One popup is managed at a time; the former one loses the filter. Passing null just ends the
    // managing.
    if (m_popup)
        m_popup->removeEventFilter(this);
    m_popup = popup;
    if (!popup)
        return;
    // The script in place() compares this title with the window's caption, so without it the
    // window would not be found.
    popup->setWindowTitle(PanelStrip::popupTitle());
    popup->installEventFilter(this);
    refreshTrayArea();
}

bool KwinPopupPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_popup)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // For the next time: the panel may move meanwhile.
        refreshTrayArea();
        // A show has to place the window as well, like a move or a resize.
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        // Each such event on a visible popup starts again with the full number of tries.
        if (m_popup->isVisible()) {
            m_triesLeft = kTries;
            place();
        }
        break;
    case QEvent::WindowDeactivate:
        // Another window is active now: a popup does not stay behind it.
        if (m_popup->isVisible())
            m_popup->hide();
        break;
    case QEvent::Hide:
        m_retry.stop();
        break;
    default:
        break;
    }
    // The events are only observed; false lets the widget handle them as usual.
    return false;
}

void KwinPopupPlacement::place() {
    if (!m_popup || !m_popup->isVisible() || m_placing)
        return;
    const QPoint at = m_popup->pos();
    const QString body =
        QStringLiteral(
            "const c = workspace.clientList().find(w => w.pid == %1 && w.caption == %2);\n"
            "if (!c) return;\n"
            "c.noBorder = true;\n"
            "c.keepAbove = true;\n"
            "c.skipTaskbar = true;\n"
            "c.skipSwitcher = true;\n"
            "const g = c.frameGeometry;\n"
            "c.frameGeometry = {x: %3, y: %4, width: g.width, height: g.height};\n"
            "workspace.activeClient = c;\n"
            "report('placed');\n")
            .arg(QCoreApplication::applicationPid())
            .arg(KwinScript::literal(PanelStrip::popupTitle()))
            .arg(at.x())
            .arg(at.y());
    // The answer may come after this object is gone, hence the guarded pointer. When start()
    // returns false the callback is not called, so m_placing takes its result and does not stay
    // set.
    QPointer<KwinPopupPlacement> self(this);
    m_placing = KwinScript::start(body, [self](std::optional<QStringList> reports) {
        if (!self)
            return;
        self->m_placing = false;
        const bool placed = reports && reports->contains(QLatin1String("placed"));
        if (!placed && --self->m_triesLeft > 0)
            self->m_retry.start();
    });
}

QRect KwinPopupPlacement::trayArea() const {
    return m_trayArea;
}

// Text that is not valid JSON yields empty rectangles, and from those an empty strip.
QRect KwinPopupPlacement::trayAreaOf(const QString &report) {
    const QJsonObject areas = QJsonDocument::fromJson(report.toUtf8()).object();
    return PanelStrip::trayStrip(PanelStrip::rectFrom(areas[QLatin1String("screen")].toObject()),
                                 PanelStrip::rectFrom(areas[QLatin1String("usable")].toObject()));
}

void KwinPopupPlacement::refreshTrayArea() {
    QPointer<KwinPopupPlacement> self(this);
    KwinScript::start(
        QStringLiteral(
            "const s = workspace.activeScreen, d = workspace.currentDesktop;\n"
            "report(JSON.stringify({screen: workspace.clientArea(KWin.FullScreenArea, s, d),\n"
            "                       usable: workspace.clientArea(KWin.MaximizeArea, s, d)}));\n"),
        [self](std::optional<QStringList> reports) {
            // Without an answer the area known before is kept.
            if (self && reports && !reports->isEmpty())
                self->m_trayArea = trayAreaOf(reports->first());
        });
}
