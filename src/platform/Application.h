#pragma once

class ApplicationDelegate;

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

    // Resets the once-only state, for tests that run the sequence more than once.
    static void resetForTesting();
};
