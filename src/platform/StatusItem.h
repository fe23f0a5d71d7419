#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class Menu;
class MenuExport;
class QMenu;
class QSystemTrayIcon;
class QTimer;

// The icon in the desktop's tray with its menu. The alternate image is shown
// while the menu is open; a left or a right click opens the menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    // Takes ownership of the menu (and deletes one set before).
    void setMenu(Menu *menu);
    Menu *menu() const { return m_menu; }

    void setToolTip(const QString &text);
    QString toolTip() const { return m_toolTip; }

    void setImage(const QString &name);
    QString imageName() const { return m_imageName; }
    void setAlternateImage(const QString &name);
    QString alternateImageName() const { return m_alternateImageName; }
    void setHighlightMode(bool on) { m_highlightMode = on; }
    bool highlightMode() const { return m_highlightMode; }

    // True while the menu is open and the item shows its alternate image.
    bool isHighlighted() const { return m_highlighted; }
    // The name of the image the tray shows now.
    QString shownImageName() const;

    // Opens the menu beside the icon, as a click would; beside the tray when the tray
    // does not tell where the icon is, at the cursor when nothing tells where the tray is.
    // Right after a window of Vesk closed it waits for the focus to leave that window
    // first (staleFocusWaitMs at most).
    void popUpMenu();
    static constexpr int staleFocusWaitMs = 250;

    // Puts the icon in the tray and lets it be drawn (for firstPaintWaitMs at most);
    // with no tray yet, says so once (standard error and a notification) and waits
    // for one.
    void show();
    static constexpr int firstPaintWaitMs = 400;
    bool isShownInTray() const;
    // The notification's text when there is no tray: how Vesk is reached without one.
    static QString noTrayText();

    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // The menu as a StatusNotifierItem host shows it in place of Vesk's own; null before
    // setMenu().
    MenuExport *menuExport() const { return m_export; }

private:
    void showMenu();
    void setHighlighted(bool on);
    void updateShownImage();
    void waitForTray();
    void waitForFirstPaint();
    void publishMenu();

    QSystemTrayIcon *m_tray;
    Menu *m_menu = nullptr;
    MenuExport *m_export = nullptr;
    QMenu *m_contextMenu = nullptr; // what Qt needs to name the exported menu; never shown
    QString m_toolTip;
    QString m_imageName;
    QString m_alternateImageName;
    QString m_shownImage;
    bool m_highlightMode = false;
    bool m_highlighted = false;
    QTimer *m_trayWait = nullptr;
    QObject *m_pendingPopUp = nullptr; // while popUpMenu waits for the focus to move
};
