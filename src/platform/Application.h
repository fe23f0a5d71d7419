#pragma once

#include <functional>

class ApplicationDelegate;
class QObject;

// The shared application: the main loop, its delegate, and the one termination
// sequence. "Quit", SIGTERM, SIGINT, SIGHUP, the end of the desktop session and
// the loss of the display all end in terminate(), which tells the delegate
// applicationWillTerminate() exactly once.
class Application {
public:
    static ApplicationDelegate *delegate();
    static void setDelegate(ApplicationDelegate *delegate);

    // Needs a QApplication. Catches the termination signals, tells the delegate that the
    // launch is done, and runs the main loop until terminate(); returns its exit status.
    static int run();

    // Ends the program: applicationWillTerminate() once, then the main loop stops.
    // Later calls do nothing.
    static void terminate();
    // True once terminate() has run (or is running).
    static bool isTerminating();

    // True while run() has the delegate launch (awakeFromNib, applicationDidFinishLaunching).
    // The launch runs event loops of its own (the tray icon's first paint), in which work
    // that needs the finished launch must not start.
    static bool isLaunching();
    // Calls f from the main loop once the launch is done (soon, when it is done already),
    // unless context is gone by then.
    static void afterLaunch(QObject *context, std::function<void()> f);

    // Resets the once-only state, for tests that run the sequence more than once.
    static void resetForTesting();
};
