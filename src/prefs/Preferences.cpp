#include "prefs/Preferences.h"

Preferences *Preferences::sharedPrefsWindowController() {
    static Preferences *controller = new Preferences;
    return controller;
}

Preferences::Preferences() = default;

bool Preferences::isWindowLoaded() const {
    return false;
}

void Preferences::updateTable() {}

void Preferences::updateDeleteAutButton() {}

void Preferences::showWindow(QObject *) {}

void Preferences::switchViewProgrammatically(int) {}

void Preferences::setShortcutMessage(const QString &, const QString &) {}
