#include "platform/wayland/SwayPopupPlacement.h"

#include "platform/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QWidget>

namespace {
// The window maps a moment after it is shown; until then sway finds nothing to move.
constexpr int kRetryMs = 15;
constexpr int kTries = 200;

QString criteria() {
    return QStringLiteral("[pid=%1 title=\"^%2$\"]")
        .arg(QCoreApplication::applicationPid())
        .arg(SwayPopupPlacement::popupTitle());
}

QJsonObject rectOf(const QJsonValue &node) {
    return node[QLatin1String("rect")].toObject();
}

QRect toRect(const QJsonObject &r) {
    return QRect(r[QLatin1String("x")].toInt(), r[QLatin1String("y")].toInt(),
                 r[QLatin1String("width")].toInt(), r[QLatin1String("height")].toInt());
}
} // namespace

SwayPopupPlacement::SwayPopupPlacement(QObject *parent) : QObject(parent) {
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &SwayPopupPlacement::place);
}

QString SwayPopupPlacement::popupTitle() {
    return QStringLiteral("Vesk menu");
}

void SwayPopupPlacement::manage(QWidget *popup) {
    if (m_popup)
        m_popup->removeEventFilter(this);
    m_popup = popup;
    if (!popup)
        return;
    popup->setWindowTitle(popupTitle());
    popup->installEventFilter(this);
    if (!m_ruleSet) {
        // Applied as the window maps, so it is never tiled, not even for a frame.
        m_ruleSet =
            SwayIpc::run(
                QStringLiteral("for_window %1 floating enable, border none").arg(criteria()))
                .isEmpty();
    }
}

bool SwayPopupPlacement::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_popup)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        if (m_popup->isVisible()) {
            m_triesLeft = kTries;
            place();
        }
        break;
    case QEvent::WindowDeactivate:
        // Another window has the keyboard now: a popup does not stay behind it.
        if (m_popup->isVisible())
            m_popup->hide();
        break;
    case QEvent::Hide:
        m_retry.stop();
        break;
    default:
        break;
    }
    return false;
}

void SwayPopupPlacement::place() {
    if (!m_popup || !m_popup->isVisible()) {
        m_retry.stop();
        return;
    }
    const QPoint at = m_popup->pos();
    const QString error = SwayIpc::run(QStringLiteral("%1 move absolute position %2 %3, focus")
                                           .arg(criteria())
                                           .arg(at.x())
                                           .arg(at.y()));
    if (error.isEmpty() || --m_triesLeft <= 0)
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}

QRect SwayPopupPlacement::trayArea() {
    const std::optional<QJsonDocument> workspaces = SwayIpc::ask(SwayIpc::Message::GetWorkspaces);
    const std::optional<QJsonDocument> outputs = SwayIpc::ask(SwayIpc::Message::GetOutputs);
    if (!workspaces || !outputs)
        return {};
    for (const QJsonValue &ws : workspaces->array()) {
        if (!ws[QLatin1String("focused")].toBool())
            continue;
        for (const QJsonValue &output : outputs->array()) {
            if (output[QLatin1String("name")] != ws[QLatin1String("output")])
                continue;
            const QRect screen = toRect(rectOf(output));
            const QRect usable = toRect(rectOf(ws));
            if (usable.top() > screen.top())
                return QRect(screen.right(), screen.top(), 1, usable.top() - screen.top());
            if (usable.bottom() < screen.bottom())
                return QRect(screen.right(), usable.bottom() + 1, 1,
                             screen.bottom() - usable.bottom());
            return {};
        }
    }
    return {};
}
