#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// A modal alert as the user must see it: the beep, the program brought to the
// front, then the alert in its own modal loop. Tests answer every alert through
// one seam instead of a window.
class Alert {
public:
    enum class Style { Informational = 1, Critical = 2 };

    struct Request {
        Style style = Style::Informational;
        QString messageText;
        QString informativeText;
        // Button titles, the first being the default; empty gives the one "OK" button.
        QStringList buttons;
    };

    // Beeps, activates the program and runs the alert. Returns the position of the
    // button that closed it (0 for the first or only button).
    static int run(const Request &request);
    // The modifier mask held with the event that closed the last alert.
    static uint32_t closingModifiers();

    // While set, run() beeps and activates nothing and asks the answerer instead.
    using Answerer = std::function<int(const Request &)>;
    static void setAnswererForTesting(Answerer answerer);
};
