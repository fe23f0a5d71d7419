// Start at login through the desktop's autostart entries.
#include "open/ActionHandler.h"

#include "app/LoginItems.h"

void ActionHandler::addAppAsLoginItem() {
    LoginItems::add(LoginItems::applicationPath());
}

void ActionHandler::deleteAppFromLoginItem() {
    LoginItems::remove(LoginItems::applicationPath());
}
