#pragma once

#include <Qt>
#include <cstdint>
#include <optional>

// Modifier-key masks as Vesk stores and compares them, mapped from Qt's own
// names: Ctrl is the Command flag, Alt the Option flag, Meta the Control flag.
class Modifiers {
public:
    static constexpr uint32_t shift = 0x20000;
    static constexpr uint32_t control = 0x40000;
    static constexpr uint32_t option = 0x80000;
    static constexpr uint32_t command = 0x100000;
    static constexpr uint32_t all = shift | control | option | command;

    static uint32_t fromQt(Qt::KeyboardModifiers modifiers);
    // Whether a Qt key code is a modifier key (Shift, Ctrl, Alt, Meta, Super, ...).
    static bool isModifierKey(int qtKey);

    // The modifiers held right now, as a mask (the testing override when one is set).
    // Only where keys held before an event must count: a later key's release
    // may already have come and gone.
    static uint32_t current();
    // The modifiers held with an event, as a mask: the event's own, or the testing
    // override for events when one is set.
    static uint32_t ofEvent(Qt::KeyboardModifiers held);

    // Tests set the keys "held" without a keyboard; nullopt goes back to the real keyboard.
    static void setCurrentForTesting(std::optional<uint32_t> mask);
    // Tests set the keys held with the events they stand for (a choice, an alert's
    // closing); nullopt goes back to the events' own.
    static void setEventForTesting(std::optional<uint32_t> mask);
};
