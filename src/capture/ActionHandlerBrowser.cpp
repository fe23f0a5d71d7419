// Captures from the browsers and the music player.
#include "open/ActionHandler.h"

// Not built yet: each says that nothing was added.
void ActionHandler::addSafari() {
    showFailureAlert(2, QStringLiteral("Invalid URL pattern."));
}

void ActionHandler::addChrome() {
    showFailureAlert(2, QStringLiteral("Invalid URL pattern."));
}

void ActionHandler::addFirefox() {
    showFailureAlert(2, QStringLiteral("Invalid URL pattern."));
}

void ActionHandler::addiTunes() {
    showFailureAlert(
        1, QStringLiteral("Start a song or video in iTunes in order to add it to your bookmarks."));
}
