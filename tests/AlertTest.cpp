// The real alert window, answered by keys: Escape and closing keep to the
// default button, and texts holding markup are shown as they are.
#include "platform/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the alert; once it is up, looks at it and answers it with `answer`.
int runAndAnswer(const Alert::Request &request, const std::function<void(QMessageBox *)> &answer) {
    bool answered = false;
    std::function<void()> poll = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, poll);
            return;
        }
        answered = true;
        answer(box);
    };
    QTimer::singleShot(0, poll);
    const int chosen = Alert::run(request);
    EXPECT_TRUE(answered);
    return chosen;
}

Alert::Request deleteRequest() {
    Alert::Request r;
    r.style = Alert::Style::Critical;
    r.messageText = "Failed to open <b>web</b> & site bookmark";
    r.informativeText = "Perhaps the <i>x</i> &amp; object\nis gone.";
    r.buttons = {"OK", "delete bookmark"};
    return r;
}

} // namespace

TEST(Alert, EscapeAndClosingAnswerTheDefaultButtonNeverDelete) {
    const auto escape = [](QMessageBox *box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    };
    EXPECT_EQ(runAndAnswer(deleteRequest(), escape), 0);
    EXPECT_EQ(runAndAnswer(deleteRequest(), [](QMessageBox *box) { box->close(); }), 0);

    const auto clickDelete = [](QMessageBox *box) {
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == "delete bookmark")
                b->click();
        }
    };
    EXPECT_EQ(runAndAnswer(deleteRequest(), clickDelete), 1);
}

TEST(Alert, ShowsItsTextsAsTheyAre) {
    const Alert::Request request = deleteRequest();
    runAndAnswer(request, [&](QMessageBox *box) {
        const auto *message = box->findChild<QLabel *>("qt_msgbox_label");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(message->text(), request.messageText);
        // What the informative label shows, whatever format it reads its text in.
        const auto *info = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        ASSERT_NE(info, nullptr);
        QString shown = info->text();
        if (info->textFormat() != Qt::PlainText && Qt::mightBeRichText(shown)) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText();
        }
        EXPECT_EQ(shown, request.informativeText);
        box->close();
    });
}
