#pragma once

#include "platform/ApplicationDelegate.h"

class ActionHandler;
class MenuHandler;
class QKeySequenceEdit;
class ShortcutRegistry;
class QTimer;

// The application controller: builds the tray menu at launch, rebuilds it on
// request and every 210 seconds, starts the icon animation on request and
// saves the bookmark list when the program ends. Other code reaches it only
// as the shared application's delegate.
class VeskAppDelegate : public ApplicationDelegate {
    Q_OBJECT
public:
    static constexpr int reloadIntervalMs = 210 * 1000;

    explicit VeskAppDelegate(QObject *parent = nullptr);

    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    void reloadBookmarks() override;
    void startAnimation() override;
    // Through the one preferences controller.
    void updateTable() override;
    void updateDeleteAutButton() override;
    void showPrefWindow(QObject *sender) override;

    // The three shortcut actions; the command line sends the same.
    static constexpr int showMenuPauseMs = 100;
    // Makes the preferences controller; the global shortcuts are registered here.
    void awakeFromNib() override;
    // A capture with no sender, by a fresh ActionHandler.
    void addBookmark(QObject *sender) override;
    QString captureRefusal() const override;
    // Pops up the menu, then ignores further requests for 0.1 s.
    void showMenu(QObject *sender) override;
    // Ends the show-menu pause.
    void setBool();
    // Brings the preferences window to the front on its general view.
    void showPrefs(QObject *sender) override;

    // The shortcut recorders (connected with the global shortcuts).
    QKeySequenceEdit *recorderControl = nullptr;
    QKeySequenceEdit *rcShowMenu = nullptr;
    QKeySequenceEdit *rcShowPrefs = nullptr;
    ActionHandler *addItem = nullptr;
    QTimer *reloadAuto = nullptr;
    QTimer *multiBlock = nullptr;
    bool pause = false;
    // The three global shortcuts, grabbed in awakeFromNib.
    ShortcutRegistry *shortcuts = nullptr;

    // The one MenuHandler, made at launch and kept until the process ends.
    static MenuHandler *menuHandlerForTesting();
    // Drops the MenuHandler so a test can launch again.
    static void resetForTesting();
};
