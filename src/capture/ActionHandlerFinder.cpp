// Capture from the file manager.
#include "open/ActionHandler.h"

// Not built yet: says that nothing was added.
void ActionHandler::addFile() {
    showFailureAlert(1, QStringLiteral("You have to select the files or folders you want to add "
                                       "to the bookmark list."));
}
