#include "open/ActionHandler.h"

#include "app/SettingsKeys.h"
#include "app/VeskAppDelegate.h"
#include "platform/Application.h"
#include "platform/MenuItem.h"
#include "prefs/Preferences.h"
#include "store/ArrayHandler.h"

ActionHandler::ActionHandler(QObject *parent)
    : QObject(parent), prefShow(Preferences::sharedPrefsWindowController()),
      deleting(SettingsKeys::store()) {}

ActionHandler::~ActionHandler() = default;

namespace {
void rebuildMenu() {
    if (VeskAppDelegate *app = VeskAppDelegate::shared())
        app->reloadBookmarks();
}
} // namespace

void ActionHandler::deleteItem(MenuItem *sender) {
    entries = &ArrayHandler::sharedArrayHandler();
    // By the row's ID: another Bookmark may show the same shortened title.
    if (sender)
        entries->deleteEntryByID(sender->tag());
    rebuildMenu();
    prefShow->updateTable();
}

void ActionHandler::setDeletingAutom(MenuItem *sender) {
    // The tag is the value the setting had when the menu was built: choosing flips it.
    const int tag = sender ? sender->tag() : 0;
    SettingsKeys::setBool(SettingsKeys::entrydeleting, tag != 1);
    rebuildMenu();
    prefShow->updateDeleteAutButton();
}

void ActionHandler::showPrefWindow(MenuItem *) {
    // Loads the window the first time and brings it to the front on the view it showed last.
    prefShow->showWindow(this);
}

void ActionHandler::quit(MenuItem *) {
    Application::terminate();
}
