// Captures from mail and its address book.
#include "open/ActionHandler.h"

// Not built yet: each says that nothing was added.
void ActionHandler::addEmail() {
    showFailureAlert(1, QStringLiteral("Select the e-mails you want to add to your bookmarks."));
}

void ActionHandler::addvCard() {
    showFailureAlert(1, QStringLiteral("Select the vCards you want to add to your bookmarks."));
}
