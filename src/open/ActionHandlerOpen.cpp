// Opening a bookmark and its after-launch step.
#include "open/ActionHandler.h"

// Not built yet.
void ActionHandler::open(MenuItem *) {}
