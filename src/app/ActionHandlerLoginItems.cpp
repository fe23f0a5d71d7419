// Start at login through the desktop's autostart entries.
#include "open/ActionHandler.h"

#include "app/LoginItems.h"

bool ActionHandler::addAppAsLoginItem() {
    return LoginItems::add(LoginItems::applicationPath());
}

void ActionHandler::deleteAppFromLoginItem() {
    LoginItems::remove(LoginItems::applicationPath());
}
