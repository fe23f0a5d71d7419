#include "platform/wayland/KwinScript.h"
#include "platform/wayland/KwinFrontWindow.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

// What goes into a KWin script as a literal (a window id from a capture script, a
// title) must come out as the same text and never end the string early.
TEST(KwinScriptTest, LiteralsKeepAnyTextAsOneString) {
    const QStringList texts = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("\"); workspace.activeClient.closeWindow(); (\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("line\nfeed\r\ttab"),
        QString(QChar(0x01)) + QChar(0x1f),
        QString::fromUtf8("caf\u00e9 \u65e5\u672c \u2014 \u2028\u2029"),
        QStringLiteral("{a414154a-a610-4380-bc82-3180b985ba48}"),
    };
    for (const QString &text : texts) {
        const QString literal = KwinScript::literal(text);
        // A JSON string is a JavaScript string literal; this one has no raw line breaks.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + literal + "]").toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << literal.toStdString();
        ASSERT_EQ(doc.array().size(), 1) << literal.toStdString();
        EXPECT_EQ(doc.array().at(0).toString(), text) << literal.toStdString();
        EXPECT_FALSE(literal.contains(QChar(0x2028)) || literal.contains(QLatin1Char('\n')));
    }
}

TEST(KwinScriptTest, FrontWindowLineTellsXwaylandFromNative) {
    const KwinFrontWindow x11 =
        KwinFrontWindow::parse(QStringLiteral("{a4}\t20077\txtermx\txterm\t4194316\n"));
    EXPECT_EQ(x11.id, "{a4}");
    EXPECT_EQ(x11.pid, 20077);
    EXPECT_EQ(x11.resourceClass, "xtermx");
    EXPECT_EQ(x11.x11Id, 4194316u);
    const KwinFrontWindow native =
        KwinFrontWindow::parse(QStringLiteral("{b5}\t12\tfirefox-esr\tfirefox-esr\t0\n"));
    EXPECT_EQ(native.id, "{b5}");
    EXPECT_EQ(native.x11Id, 0u);
    // No window in front, or a line cut short: no window.
    EXPECT_TRUE(KwinFrontWindow::parse(QString()).id.isEmpty());
    EXPECT_TRUE(KwinFrontWindow::parse(QStringLiteral("{c6}\t12")).id.isEmpty());
}
