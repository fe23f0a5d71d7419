#pragma once

#include "platform/WindowSystem.h"

class KwinPopupPlacement;
class SwayPopupPlacement;

// A Wayland session. The compositor, not the program, knows the window in front,
// places windows and binds keys; sway tells and does all three over its IPC, KWin
// through its scripting and KGlobalAccel on the session bus. Other compositors give
// none of it here: the scripts then reach Xwayland windows only.
class WaylandWindowSystem : public WindowSystem {
public:
    GlobalShortcuts &globalShortcuts() override;
    // "wayland sway-raise" for a native window in front on sway, "wayland kwin
    // kwin-raise" on KWin; "x11 sway-raise" or "x11 kwin-raise" for an Xwayland one;
    // "x11" on a compositor that does not tell.
    QString scriptPreludePart() override;
    QRect trayArea() override;
    void managePopup(QWidget *popup) override;

private:
    // On KWin: "x11 kwin-raise" for an Xwayland window in front, "wayland kwin
    // kwin-raise" for a native one.
    QString kwinPreludePart();

    SwayPopupPlacement *m_placement = nullptr;
    KwinPopupPlacement *m_kwinPlacement = nullptr;
};
