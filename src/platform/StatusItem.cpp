#include "platform/StatusItem.h"

#include "platform/Images.h"
#include "platform/Menu.h"
#include "platform/MenuExport.h"
#include "platform/Notification.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <cstdio>

StatusItem::StatusItem(QObject *parent) : QObject(parent), m_tray(new QSystemTrayIcon(this)) {
    // The menu is popped up here rather than handed to the tray, so both buttons open
    // it and it is the same menu, with its alternates, on every kind of tray.
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A press soon after the one before counts as a double click, but the
                // menu (closed in between, or that press would have gone to it) opens.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                    reason == QSystemTrayIcon::DoubleClick)
                    popUpMenu();
            });
}

StatusItem::~StatusItem() {
    delete m_export;
    delete m_menu; // the status item owns its menu
    // The icon keeps pointers into its context menu until it is gone.
    delete m_tray;
    delete m_contextMenu;
}

void StatusItem::setMenu(Menu *menu) {
    if (m_menu == menu)
        return;
    delete m_export;
    m_export = nullptr;
    delete m_menu;
    m_menu = menu;
    if (!menu)
        return;
    m_export = new MenuExport(menu, this);
    // The host's menu shows the first rows only; the rest are in Vesk's own.
    connect(m_export, &MenuExport::moreChosen, this, &StatusItem::popUpMenu);
    connect(m_export, &MenuExport::shownByHost, this, &StatusItem::setHighlighted);
    if (m_tray->isVisible())
        publishMenu();
    WindowSystem::instance().managePopup(menu);
    connect(menu, &Menu::aboutToShow, this, [this] { setHighlighted(true); });
    connect(menu, &Menu::aboutToHide, this, [this] { setHighlighted(false); });
}

void StatusItem::setToolTip(const QString &text) {
    m_toolTip = text;
    m_tray->setToolTip(text);
}

void StatusItem::setImage(const QString &name) {
    m_imageName = name;
    updateShownImage();
}

void StatusItem::setAlternateImage(const QString &name) {
    m_alternateImageName = name;
    updateShownImage();
}

QString StatusItem::shownImageName() const {
    if (m_highlighted && m_highlightMode && !m_alternateImageName.isEmpty())
        return m_alternateImageName;
    return m_imageName;
}

void StatusItem::setHighlighted(bool on) {
    m_highlighted = on;
    updateShownImage();
}

void StatusItem::updateShownImage() {
    const QString name = shownImageName();
    if (name == m_shownImage && !m_shownImage.isEmpty())
        return;
    m_shownImage = name;
    // A missing image leaves the icon empty; nothing is reported.
    m_tray->setIcon(name.isEmpty() ? QIcon() : Images::named(name));
}

void StatusItem::popUpMenu() {
    if (!m_menu || m_pendingPopUp)
        return;
    // A window just closed (the menu itself, by Escape) keeps the focus until the window
    // system's focus-out is handled, which makes the application inactive, and Qt closes
    // every popup then: a menu opened before that would close at once.
    const QWindow *focus = QGuiApplication::focusWindow();
    if (!focus || focus->isVisible()) {
        showMenu();
        return;
    }
    auto *pending = new QObject(this);
    m_pendingPopUp = pending;
    const auto open = [this, pending] {
        if (m_pendingPopUp != pending)
            return;
        pending->deleteLater();
        m_pendingPopUp = nullptr;
        showMenu();
    };
    // Queued: the popup is shown once the deactivation has closed what it closes.
    connect(qApp, &QGuiApplication::focusWindowChanged, pending, open, Qt::QueuedConnection);
    QTimer::singleShot(staleFocusWaitMs, pending, open);
}

void StatusItem::showMenu() {
    if (!m_menu)
        return;
    QRect icon = m_tray->geometry();
    // A StatusNotifierItem host does not say where the icon is; the compositor may know
    // where the tray is.
    if (!icon.isValid() || icon.isEmpty())
        icon = WindowSystem::instance().trayArea();
    if (icon.isValid() && !icon.isEmpty())
        m_menu->popupBeside(icon); // never over the icon, so its pressed image shows
    else
        m_menu->popup(QCursor::pos());
    // A popup that is not under the pointer may not get the keyboard on its own.
    m_menu->activateWindow();
}

void StatusItem::publishMenu() {
    if (!m_export)
        return;
    if (!m_contextMenu)
        m_contextMenu = new QMenu;
    m_export->publish(m_tray, m_contextMenu);
}

void StatusItem::show() {
    m_tray->show();
    publishMenu();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        waitForTray();
        return;
    }
    waitForFirstPaint();
}

void StatusItem::waitForFirstPaint() {
    // The tray embeds the icon on its own, but the icon is drawn only by this event loop,
    // and what follows at launch (loading and listing every bookmark) keeps it busy. So
    // let the icon be drawn first, for a moment at most.
    // Guarded: a tray that restarts now takes the icon's widget with it.
    QPointer<QWidget> icon;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys"))
            icon = widget;
    }
    if (!icon)
        return; // drawn by a tray service that is not ours to wait for
    // Done once it was painted at the size the tray gave it: the tray may resize it after a
    // first paint, and that needs one more. The move into its place that follows needs
    // none (what it uncovers comes as a paint of its own), so it must not hold the wait to
    // its limit.
    QEventLoop loop;
    QTimer settled;
    settled.setSingleShot(true);
    settled.setInterval(30);
    QObject::connect(&settled, &QTimer::timeout, &loop, &QEventLoop::quit);
    struct PaintWatch : QObject {
        QTimer *settled = nullptr;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                settled->start();
            else if (event->type() == QEvent::Resize)
                settled->stop();
            return false;
        }
    } watch;
    watch.settled = &settled;
    icon->installEventFilter(&watch);
    // Sockets (the termination signals' among them) wait for the main loop: a SIGTERM now
    // ends Vesk once the launch is complete, with the list it built saved. Their data stays
    // unread, so they fire again there. The glib event loop does not heed
    // ExcludeSocketNotifiers, hence the filter.
    struct SocketHold : QObject {
        bool eventFilter(QObject *, QEvent *event) override {
            return event->type() == QEvent::SockAct;
        }
    } hold;
    qApp->installEventFilter(&hold);
    QTimer::singleShot(firstPaintWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(&hold);
    if (icon)
        icon->removeEventFilter(&watch);
}

bool StatusItem::isShownInTray() const {
    return m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QString StatusItem::noTrayText() {
    return QStringLiteral(
        "Vesk is running without a tray icon: no system tray is available yet. Open "
        "its menu with the command 'vesk menu' or your shortcut for the menu, and its "
        "preferences with 'vesk prefs' or by starting Vesk again.");
}

void StatusItem::waitForTray() {
    if (m_trayWait)
        return;
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "Vesk: no system tray is available; waiting for one\n");
        // Started from the application menu, standard error is read by no one.
        Notification::show(noTrayText());
    }
    m_trayWait = new QTimer(this);
    m_trayWait->setInterval(500);
    connect(m_trayWait, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_trayWait->stop();
        m_trayWait->deleteLater();
        m_trayWait = nullptr;
        // Dock again now that there is a tray to dock in.
        m_tray->hide();
        m_tray->show();
        publishMenu();
    });
    m_trayWait->start();
}
