#include "open/ActionHandler.h"

#include "app/SettingsKeys.h"
#include "platform/Application.h"
#include "prefs/Preferences.h"

ActionHandler::ActionHandler(QObject *parent)
    : QObject(parent), prefShow(Preferences::sharedPrefsWindowController()),
      deleting(SettingsKeys::store()) {}

ActionHandler::~ActionHandler() = default;

// Not built yet.
void ActionHandler::deleteItem(MenuItem *) {}

void ActionHandler::setDeletingAutom(MenuItem *) {}

void ActionHandler::showPrefWindow(MenuItem *) {
    // showWindow raises and activates the window: the program comes to the front.
    Preferences::sharedPrefsWindowController()->showWindow(this);
}

void ActionHandler::quit(MenuItem *) {
    Application::terminate();
}
