/*
 * Computes from two rectangles where a panel's tray sits, and holds the title the popup is found
 * by.
 */
#include "platform/wayland/PanelStrip.h"

namespace PanelStrip {

QString popupTitle() {
    return QStringLiteral("Vesk menu");
}

QRect rectFrom(const QJsonObject &r) {
    return QRect(r[QLatin1String("x")].toInt(), r[QLatin1String("y")].toInt(),
                 r[QLatin1String("width")].toInt(), r[QLatin1String("height")].toInt());
}

QRect trayStrip(const QRect &screen, const QRect &usable) {
    if (screen.isEmpty() || usable.isEmpty())
        return {};
    // Screen 1920x1080 with the usable area from y 30: x 1919, y 0, 1 wide, 30 high. A top panel
    // wins over a bottom one.
    if (usable.top() > screen.top())
        return QRect(screen.right(), screen.top(), 1, usable.top() - screen.top());
    if (usable.bottom() < screen.bottom())
        return QRect(screen.right(), usable.bottom() + 1, 1, screen.bottom() - usable.bottom());
    return {};
}

} // namespace PanelStrip
