#pragma once

#include "platform/WindowSystem.h"

// An X server's session: key grabs, and the front window through the X11 part of
// the scripts' prelude.
class X11WindowSystem : public WindowSystem {
public:
    GlobalShortcuts &globalShortcuts() override;
    QString scriptPreludePart() override;
};
