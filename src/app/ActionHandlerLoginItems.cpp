// Start at login through the desktop's autostart entries.
#include "open/ActionHandler.h"

// Not built yet.
void ActionHandler::addAppAsLoginItem() {}

void ActionHandler::deleteAppFromLoginItem() {}
