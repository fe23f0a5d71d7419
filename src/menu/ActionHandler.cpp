/*
 * Receives the menu's actions and passes them on: adding goes to capture, while opening, deleting,
 * preferences and quitting go to opening. The login item methods instead call LoginItems with this
 * application's own path.
 */
#include "menu/ActionHandler.h"

#include "app/LoginItems.h"

ActionHandler::ActionHandler(QObject *parent) : QObject(parent) {}

void ActionHandler::add(MenuItem *sender) {
    capture.add(sender);
}

void ActionHandler::open(MenuItem *sender) {
    opening.open(sender);
}

void ActionHandler::deleteItem(MenuItem *sender) {
    opening.deleteItem(sender);
}

void ActionHandler::setDeletingAutom(MenuItem *sender) {
    opening.setDeletingAutom(sender);
}

// Passes this handler on, not the menu item.
void ActionHandler::showPrefWindow(MenuItem *) {
    opening.showPrefWindow(this);
}

void ActionHandler::quit(MenuItem *) {
    opening.quit();
}

bool ActionHandler::addAppAsLoginItem() {
    return LoginItems::add(LoginItems::applicationPath());
}

void ActionHandler::deleteAppFromLoginItem() {
    LoginItems::remove(LoginItems::applicationPath());
}
