#pragma once

#include <QObject>
#include <QString>

// What the shared application tells its delegate: once before launch, once after
// launch, once before the process ends. The delegate is also the application
// controller as the rest of the program sees it: every feature asks it through
// Application::delegate() for what follows a change.
class ApplicationDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void awakeFromNib() {}
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillTerminate() {}

    // Rebuilds the menu from the bookmark list and the settings.
    virtual void reloadBookmarks() {}
    // The status icon's animation: the notice of a capture that no menu item sent.
    virtual void startAnimation() {}

    // The preferences window, through the preferences controller. The two updates
    // do nothing until the window has been loaded.
    // Reloads its bookmark table from the list.
    virtual void updateTable() {}
    // Sets its remove-after-launch checkbox from the setting.
    virtual void updateDeleteAutButton() {}
    // Shows it (loading it the first time) on the view it showed last.
    virtual void showPrefWindow(QObject * /*sender*/) {}

    // The commands a global shortcut or the command line gives.
    // A capture of what is in front, with no sender.
    virtual void addBookmark(QObject * /*sender*/) {}
    // Why addBookmark would drop a capture asked for now; empty when it would run.
    virtual QString captureRefusal() const { return {}; }
    // Pops up the menu.
    virtual void showMenu(QObject * /*sender*/) {}
    // Brings the preferences window to the front on its general view.
    virtual void showPrefs(QObject * /*sender*/) {}
};
