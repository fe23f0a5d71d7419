#pragma once

#include <QRect>
#include <QString>

#include <functional>

class GlobalShortcuts;
class QWidget;

// What differs between windowing systems, kept to one small interface; the session
// the program starts in picks the implementation from src/platform/<windowing>/.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The one instance for the session: Wayland when it has a Wayland display, else X11.
    static WindowSystem &instance();

    // Calls onLost when the connection to the display ends under the program (the
    // desktop session went away), before the process exits.
    void whenDisplayLost(std::function<void()> onLost);

    // The key combinations the session lets the program have while another one is in front.
    virtual GlobalShortcuts &globalShortcuts() = 0;

    // The scripts' prelude part that reaches the window in front now ("x11", "wayland"),
    // or several, space-separated, each later one replacing what it defines again.
    virtual QString scriptPreludePart() = 0;

    // Where the tray shows its icons, for a tray that does not tell where ours is; an
    // empty rectangle when that is not known either.
    virtual QRect trayArea() { return {}; }

    // Has a popup window (the menu) put where it asks to be and given the keyboard each
    // time it opens, where the compositor places windows itself.
    virtual void managePopup(QWidget *popup) { (void)popup; }
};
