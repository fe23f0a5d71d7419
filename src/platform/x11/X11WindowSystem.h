#pragma once

#include "platform/WindowSystem.h"

class X11WindowSystem : public WindowSystem {
public:
    void whenDisplayLost(std::function<void()> onLost) override;
};
