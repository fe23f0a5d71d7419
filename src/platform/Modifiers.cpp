/*
 * Translates Qt's keyboard state into this program's bit masks. Two separate overrides, one for
 * the keys held now and one for the keys of an event, take the place of real input while set;
 * setting one leaves the other alone.
 */
#include "platform/Modifiers.h"

#include <QGuiApplication>

namespace {
std::optional<uint32_t> &testingMask() {
    static std::optional<uint32_t> mask;
    return mask;
}
std::optional<uint32_t> &testingEventMask() {
    static std::optional<uint32_t> mask;
    return mask;
}
} // namespace

uint32_t Modifiers::fromQt(Qt::KeyboardModifiers modifiers) {
    uint32_t mask = 0;
    // Bits add up: Shift with Ctrl gives 0x20000 | 0x100000 = 0x120000. Qt flags without a match
    // here, such as the keypad's, are dropped.
    if (modifiers & Qt::ShiftModifier)
        mask |= shift;
    if (modifiers & Qt::ControlModifier)
        mask |= command;
    if (modifiers & Qt::AltModifier)
        mask |= option;
    if (modifiers & Qt::MetaModifier)
        mask |= control;
    return mask;
}

bool Modifiers::isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

uint32_t Modifiers::current() {
    if (testingMask())
        return *testingMask();
    // Asks the window system, so keys held before a menu opened count too.
    return fromQt(QGuiApplication::queryKeyboardModifiers());
}

uint32_t Modifiers::ofEvent(Qt::KeyboardModifiers held) {
    return testingEventMask() ? *testingEventMask() : fromQt(held);
}

void Modifiers::setCurrentForTesting(std::optional<uint32_t> mask) {
    testingMask() = mask;
}

void Modifiers::setEventForTesting(std::optional<uint32_t> mask) {
    testingEventMask() = mask;
}
