#include "platform/wayland/KwinPopupPlacement.h"

#include <gtest/gtest.h>

namespace {
QString areas(const char *usable) {
    return QStringLiteral(R"({"screen": {"x": 0, "y": 0, "width": 1280, "height": 800},)"
                          R"( "usable": %1})")
        .arg(QLatin1String(usable));
}
} // namespace

// The tray is at the right end of the strip the panel keeps from the work area.
TEST(KwinPopupPlacementTest, TrayAreaIsThePanelsStripAtItsRightEnd) {
    struct Case {
        const char *usable;
        QRect wanted;
    };
    const Case cases[] = {
        {R"({"x": 0, "y": 30, "width": 1280, "height": 770})", QRect(1279, 0, 1, 30)},
        {R"({"x": 0, "y": 0, "width": 1280, "height": 756})", QRect(1279, 756, 1, 44)},
        // A panel at a side, or none: no strip to place the menu by.
        {R"({"x": 48, "y": 0, "width": 1232, "height": 800})", QRect()},
        {R"({"x": 0, "y": 0, "width": 1280, "height": 800})", QRect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KwinPopupPlacement::trayAreaOf(areas(c.usable)), c.wanted) << c.usable;
    EXPECT_EQ(KwinPopupPlacement::trayAreaOf(QStringLiteral("not json")), QRect());
}
