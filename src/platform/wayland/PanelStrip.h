#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>

// What the Wayland popup placements share: the menu's window title they find it by,
// and where a panel's tray sits from what the compositor tells of the screen.
namespace PanelStrip {

// The title the menu's window carries, so that a compositor rule can match it.
QString popupTitle();

// A rectangle from a compositor's JSON object with x, y, width and height.
QRect rectFrom(const QJsonObject &r);

// The one-pixel column at the right end of the panel's strip: the part of the screen
// above or below the usable area. Empty when the screen has no such strip.
QRect trayStrip(const QRect &screen, const QRect &usable);

} // namespace PanelStrip
