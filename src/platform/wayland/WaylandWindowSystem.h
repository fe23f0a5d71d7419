#pragma once

#include "platform/WindowSystem.h"

class SwayPopupPlacement;

// A Wayland session. The compositor, not the program, knows the window in front,
// places windows and binds keys; sway tells and does all three over its IPC. Other
// compositors give none of it here: the scripts then reach Xwayland windows only.
class WaylandWindowSystem : public WindowSystem {
public:
    GlobalShortcuts &globalShortcuts() override;
    // "wayland" for a native window in front on sway; "x11" for an Xwayland one, and
    // on a compositor that does not tell.
    QString scriptPreludePart() override;
    QRect trayArea() override;
    void managePopup(QWidget *popup) override;

private:
    SwayPopupPlacement *m_placement = nullptr;
};
