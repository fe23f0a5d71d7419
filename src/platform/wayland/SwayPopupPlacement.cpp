#include "platform/wayland/SwayPopupPlacement.h"

#include "platform/wayland/PanelStrip.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwaySessionFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QWidget>

namespace {
// The window maps a moment after it is shown; until then sway finds nothing to move.
constexpr int kRetryMs = 15;
constexpr int kTries = 200;
const QString floatCommand = QStringLiteral("floating enable, border none");

// Any Vesk's menu, so the rule one Vesk added serves the next in the same sway.
QString criteria() {
    const QString appId = QGuiApplication::desktopFileName();
    const QString title = QStringLiteral("title=\"^%1$\"").arg(PanelStrip::popupTitle());
    if (appId.isEmpty())
        return QStringLiteral("[pid=%1 %2]").arg(QCoreApplication::applicationPid()).arg(title);
    return QStringLiteral("[app_id=\"^%1$\" %2]").arg(QRegularExpression::escape(appId), title);
}

QJsonObject rectOf(const QJsonValue &node) {
    return node[QLatin1String("rect")].toObject();
}

} // namespace

SwayPopupPlacement::SwayPopupPlacement(QObject *parent) : QObject(parent) {
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &SwayPopupPlacement::place);
}

void SwayPopupPlacement::manage(QWidget *popup) {
    if (m_popup)
        m_popup->removeEventFilter(this);
    m_popup = popup;
    if (!popup)
        return;
    popup->setWindowTitle(PanelStrip::popupTitle());
    popup->installEventFilter(this);
    if (!m_ruleSet) {
        // Applied as the window maps, so it is never tiled, not even for a frame. sway
        // keeps rules until it ends and cannot remove one: added once per sway.
        // Quoted: sway splits a command at its commas, and the rule would keep the first
        // part only while the rest ran at once on the window in front.
        const QString rule = QStringLiteral("for_window %1 \"%2\"").arg(criteria(), floatCommand);
        m_ruleSet = SwaySessionFile::hasRule(rule) || SwayIpc::run(rule).isEmpty();
        if (m_ruleSet)
            SwaySessionFile::addRule(rule);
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
    // Floated here too: a reload of sway's configuration drops the rule.
    const QString error = SwayIpc::run(QStringLiteral("%1 %2, move absolute position %3 %4, focus")
                                           .arg(criteria(), floatCommand)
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
            return PanelStrip::trayStrip(PanelStrip::rectFrom(rectOf(output)),
                                         PanelStrip::rectFrom(rectOf(ws)));
        }
    }
    return {};
}
