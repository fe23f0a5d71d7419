#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

// The menu as a popup on KWin, which gives a tray program no xdg-popup either: the
// menu is a toplevel that a KWin script finds by its process and title as it
// maps, takes the frame off, keeps above the others, moves to where the menu
// placed itself and activates, each time it opens or changes its size. It closes
// when another window becomes active, as a popup would.
class KwinPopupPlacement : public QObject {
    Q_OBJECT
public:
    explicit KwinPopupPlacement(QObject *parent = nullptr);

    void manage(QWidget *popup);

    // The strip a panel keeps at the output's top or bottom edge, its right end (where
    // Plasma's panel keeps the tray); empty when no panel reserves one. Asked of KWin
    // ahead, when the menu is taken on and each time it opens, so that opening it waits
    // for nothing.
    QRect trayArea() const;

    // The strip from KWin's answer: the output's and the work area's rectangles.
    static QRect trayAreaOf(const QString &report);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void refreshTrayArea();

    QPointer<QWidget> m_popup;
    QTimer m_retry;
    int m_triesLeft = 0;
    bool m_placing = false;
    QRect m_trayArea;
};
