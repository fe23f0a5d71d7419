#include "open/ActionHandler.h"

#include "app/SettingsKeys.h"
#include "platform/Application.h"

ActionHandler::ActionHandler(QObject *parent) : QObject(parent), deleting(SettingsKeys::store()) {}

ActionHandler::~ActionHandler() = default;

void ActionHandler::quit(MenuItem *) {
    Application::terminate();
}
