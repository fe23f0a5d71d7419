#include "platform/Alert.h"

#include "platform/Modifiers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include <utility>

namespace {
Alert::Answerer &answerer() {
    static Alert::Answerer theAnswerer;
    return theAnswerer;
}
uint32_t lastClosing = 0;
} // namespace

void Alert::setAnswererForTesting(Answerer a) {
    answerer() = std::move(a);
}

uint32_t Alert::closingModifiers() {
    return lastClosing;
}

int Alert::run(const Request &request) {
    if (answerer()) {
        const int answer = answerer()(request);
        lastClosing = Modifiers::ofEvent(QGuiApplication::keyboardModifiers());
        return answer;
    }

    QApplication::beep();
    QMessageBox box(request.style == Style::Critical ? QMessageBox::Critical
                                                     : QMessageBox::Information,
                    QStringLiteral("Vesk"), request.messageText);
    // Texts may hold outside values (a bookmark's kind): shown as they are, never as markup.
    // The informative text has no format of its own, so it goes in as escaped rich text.
    box.setTextFormat(Qt::PlainText);
    // Normal white space, so long lines (paths, reasons) wrap instead of running off the box.
    box.setInformativeText(Qt::convertFromPlainText(request.informativeText, Qt::WhiteSpaceNormal));
    // A path or a reason may be wanted elsewhere: the texts can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QList<QAbstractButton *> buttons;
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton *button =
            box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(button);
        buttons.append(button);
    }
    // Escape or the window's close button answers as the default button does, never
    // with a second button (a second button may be "delete").
    box.setEscapeButton(buttons.first());
    // A tray program has no window in front: the alert must come to the front itself.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    // The keys of the click or key press that closes it, while that event is handled.
    lastClosing = 0;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [] {
        lastClosing = Modifiers::ofEvent(QGuiApplication::keyboardModifiers());
    });
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? 0 : int(chosen);
}
