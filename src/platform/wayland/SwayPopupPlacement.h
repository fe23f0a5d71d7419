#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// The menu as a popup on sway. A Wayland client cannot place its own window, and
// without a parent surface and an input serial a tray program gets no xdg-popup,
// so the menu is a toplevel that sway is told to float without a border, then to
// move to where the menu placed itself and to focus, each time it opens or
// changes its size. It closes when another window takes the focus, as a popup would.
class SwayPopupPlacement : public QObject {
    Q_OBJECT
public:
    explicit SwayPopupPlacement(QObject *parent = nullptr);

    void manage(QWidget *popup);

    // The bar's edge of the output in front, its right end (where waybar and
    // swaybar keep the tray): a top bar gives its bottom strip, a bottom bar its top.
    static QRect trayArea();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_popup;
    bool m_ruleSet = false;
    QTimer m_retry;
    int m_triesLeft = 0;
};
