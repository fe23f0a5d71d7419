/*
 * Connects the menu, the bookmark data, the preferences and the global shortcuts, and carries
 * requests between them. Launch builds the menu, then starts the data watcher and a repeating
 * timer that rebuilds the menu. The shortcuts registered in awakeFromNib() call the same
 * addBookmark(), showMenu() and showPrefs() that other callers use. Captures and menu requests
 * each pass a gate first, so repeated key presses do not pile up.
 */
#include "app/VeskAppDelegate.h"

#include "app/SettingsKeys.h"
#include "app/ShortcutRegistry.h"
#include "menu/ActionHandler.h"
#include "menu/MenuHandler.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"
#include "store/DataWatcher.h"

#include <QTimer>

#include <cstdio>

namespace {
// Null until launch and again after resetForTesting(), so the methods that may run outside that
// span test it first.
MenuHandler *theMenuHandler = nullptr;
}

VeskAppDelegate::VeskAppDelegate(QObject *parent) : ApplicationDelegate(parent) {}

void VeskAppDelegate::applicationDidFinishLaunching() {
    theMenuHandler = new MenuHandler;
    // Its bookmark section is the first use of the shared list, which loads the data file.
    theMenuHandler->buildAtLaunch();
    // Another machine's changes reach the list through a synced data folder.
    auto *watcher = new DataWatcher(ArrayHandler::sharedArrayHandler(), this);
    watcher->start();

    // The first tick comes a full interval after launch; buildAtLaunch() has already made the menu
    // by then.
    reloadAuto = new QTimer(this);
    reloadAuto->setInterval(reloadIntervalMs);
    connect(reloadAuto, &QTimer::timeout, this, &VeskAppDelegate::reloadBookmarks);
    reloadAuto->start();
}

void VeskAppDelegate::reloadBookmarks() {
    if (!theMenuHandler)
        return;
    theMenuHandler->rebuild();
}

void VeskAppDelegate::startAnimation() {
    if (theMenuHandler)
        theMenuHandler->initChange();
}

void VeskAppDelegate::updateTable() {
    Preferences::sharedPrefsWindowController()->updateTable();
}

void VeskAppDelegate::updateDeleteAutButton() {
    Preferences::sharedPrefsWindowController()->updateDeleteAutButton();
}

void VeskAppDelegate::showPrefWindow(QObject *sender) {
    Preferences::sharedPrefsWindowController()->showWindow(sender);
}

void VeskAppDelegate::awakeFromNib() {
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    // On a repeated call the old registry must go before the new one exists: its destructor clears
    // the service's keyboard callback and unregisters its keys, which would otherwise undo the new
    // registrations. Deleting it also drops its connection to the preferences.
    delete shortcuts;
    shortcuts = new ShortcutRegistry(this);
    shortcuts->registerKey(SettingsKeys::veskShortcut, [this] { addBookmark(nullptr); });
    shortcuts->registerKey(SettingsKeys::shortcutShowMenu, [this] { showMenu(nullptr); });
    shortcuts->registerKey(SettingsKeys::shortcutShowPrefs, [this] { showPrefs(nullptr); });
    // A new recording replaces the grab at once; a cleared recorder lets go of it.
    connect(prefs, &Preferences::shortcutRecorded, shortcuts, &ShortcutRegistry::recorded);
}

// An empty string means a capture may start; addBookmark() takes any other text as the reason to
// drop the request.
QString VeskAppDelegate::captureRefusal() const {
    if (CaptureHandler::isRunning())
        return QStringLiteral("an earlier capture's alert is still open");
    return {};
}

void VeskAppDelegate::addBookmark(QObject *) {
    // Only an alert's own loop lets a request in during a capture: one alert at a
    // time, and none queued up behind it (a held key would stack them).
    if (const QString why = captureRefusal(); !why.isEmpty()) {
        std::fprintf(stderr, "Capture dropped: %s\n", why.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    auto *handler = new ActionHandler(this);
    addItem = handler;
    handler->add(nullptr);
    // add() can run an alert's event loop, so addItem is cleared only if it still points to this
    // handler, and before the delete so that it does not dangle.
    if (addItem == handler)
        addItem = nullptr;
    delete handler;
}

void VeskAppDelegate::showMenu(QObject *) {
    // A request during the pause neither opens the menu nor restarts the timer. With the timer
    // started at 0 ms, a request at 60 ms is ignored and one at 120 ms opens the menu again.
    if (!pause) {
        if (theMenuHandler)
            theMenuHandler->showMenu();
        if (!multiBlock) {
            multiBlock = new QTimer(this);
            multiBlock->setSingleShot(true);
            multiBlock->setInterval(showMenuPauseMs);
            connect(multiBlock, &QTimer::timeout, this, &VeskAppDelegate::setBool);
        }
        multiBlock->start();
    }
    // The timeout is delivered by the event loop, so setBool() cannot run between starting the
    // timer and this line.
    pause = true;
}

void VeskAppDelegate::setBool() {
    pause = false;
}

void VeskAppDelegate::showPrefs(QObject *) {
    Preferences *prefs = Preferences::sharedPrefsWindowController();
    prefs->showWindow(this);
    prefs->switchViewProgrammatically(Preferences::View::General);
}

void VeskAppDelegate::applicationWillTerminate() {
    ArrayHandler::sharedArrayHandler().saveAtQuit();
    std::fprintf(stderr, "Goodbye!\n");
    std::fflush(stderr);
}

MenuHandler *VeskAppDelegate::menuHandlerForTesting() {
    return theMenuHandler;
}

void VeskAppDelegate::resetForTesting() {
    delete theMenuHandler;
    // The reload timer may still be running; a null pointer makes its next tick return early.
    theMenuHandler = nullptr;
}
