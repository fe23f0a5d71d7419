#include "platform/StatusItem.h"
#include "platform/Menu.h"
#include "platform/MenuExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds, for two seconds at most.
template <typename Done> bool spinUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The offscreen platform makes a window the focus window when it is shown and leaves
// it so once hidden: what X11 has for a moment after a focused window closes.
void leaveStaleFocus(QWidget &window) {
    window.show();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
    window.hide();
    ASSERT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
}

} // namespace

TEST(StatusItemTest, MenuOpensOnceTheFocusLeavesAWindowJustClosed) {
    StatusItem status;
    auto *menu = new Menu;
    status.setMenu(menu);
    QWidget closed;
    leaveStaleFocus(closed);

    status.popUpMenu();
    status.popUpMenu(); // a second request while waiting opens it once
    EXPECT_FALSE(menu->isVisible());
    QWidget next;
    next.show(); // the focus moves
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    menu->hide();

    // With no move of the focus at all, the menu opens after the wait's bound.
    leaveStaleFocus(closed);
    QElapsedTimer waited;
    waited.start();
    status.popUpMenu();
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    EXPECT_GE(waited.elapsed(), StatusItem::staleFocusWaitMs - 10);
    menu->hide();
}

TEST(StatusItemTest, EveryKindOfClickOpensTheMenu) {
    // Qt takes a press soon after the one before for a double click, without a Trigger.
    for (const auto reason :
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick}) {
        SCOPED_TRACE(reason);
        StatusItem status;
        auto *menu = new Menu;
        status.setMenu(menu);
        emit status.trayIcon()->activated(reason);
        ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    }
}

TEST(StatusItemTest, TheTrayHostsMenuShowsThePressedImageAndReachesVesksOwn) {
    StatusItem status;
    status.setMenu(new Menu);
    status.setImage("Vesk-menuItem");
    status.setAlternateImage("Vesk-menuItem-pressed");
    status.setHighlightMode(true);
    MenuExport *exporter = status.menuExport();
    ASSERT_NE(exporter, nullptr);

    exporter->handleEvent(0, "opened");
    EXPECT_EQ(status.shownImageName(), "Vesk-menuItem-pressed");
    exporter->handleEvent(0, "closed");
    EXPECT_EQ(status.shownImageName(), "Vesk-menuItem");

    // "More Bookmarks…" opens Vesk's own menu.
    emit exporter->moreChosen();
    ASSERT_TRUE(spinUntil([&] { return status.menu()->isVisible(); }));
    status.menu()->hide();
}
