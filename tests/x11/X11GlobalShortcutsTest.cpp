// Without an X server (the offscreen platform of the unit tests) the X11 shortcuts
// grab nothing and say so, rather than failing in xcb.
#include "platform/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace {

TEST(X11GlobalShortcutsTest, OffscreenHasNoGrabsToOffer) {
    GlobalShortcuts &shortcuts = GlobalShortcuts::instance();
    EXPECT_FALSE(shortcuts.isAvailable());
    bool called = false;
    EXPECT_EQ(shortcuts.registerShortcut(QStringLiteral("VeskShortcut"),
                                         QKeySequence(QStringLiteral("Ctrl+Alt+B")),
                                         [&called] { called = true; }),
              GlobalShortcuts::Status::Unavailable);
    shortcuts.unregisterShortcut(QStringLiteral("VeskShortcut"));
    EXPECT_FALSE(called);
}

} // namespace
