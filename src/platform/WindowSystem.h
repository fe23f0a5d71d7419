#pragma once

#include <functional>

// What differs between windowing systems, kept to one small interface; the build
// picks the implementation from src/platform/<windowing>/.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The one instance for the windowing system this build was made for.
    static WindowSystem &instance();

    // Calls onLost when the connection to the display ends under the program (the
    // desktop session went away), before the process exits.
    virtual void whenDisplayLost(std::function<void()> onLost) = 0;
};
