#pragma once

// A resource folder of fake capture scripts for the tests of one capture: the
// front application, the capture script's output, and a notification script
// that records every notice it is given. Alerts are answered and kept.

#include "app/SettingsKeys.h"
#include "menu/ActionHandler.h"
#include "platform/Alert.h"
#include "platform/ResourceFolder.h"
#include "store/ArrayHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class CaptureFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("scripts"));
        ResourceFolder::setPathForTesting(dir.path());
        writeScript("as-growl-notification",
                    "printf '%s\\n--\\n' \"___\" >> '" + noticeFile().toLocal8Bit() + "'\n");
        SettingsKeys::setBool(SettingsKeys::growl, true);
        Alert::setAnswererForTesting([this](const Alert::Request &r) {
            alerts.append(r);
            return 0;
        });
        list().replaceArray({});
    }
    void TearDown() override {
        Alert::setAnswererForTesting(nullptr);
        ResourceFolder::setPathForTesting(QString());
        SettingsKeys::store()->clear();
        list().replaceArray({});
    }

    static ArrayHandler &list() { return ArrayHandler::sharedArrayHandler(); }

    void writeScript(const QString &name, const QByteArray &text) {
        QFile f(dir.filePath("scripts/" + name + ".scpt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The front application's role, and what the capture script answers
    // (byte for byte, so no trailing line feed is added or lost).
    void fakeCapture(const QString &program, const QString &script, const QString &output,
                     int exitStatus = 0) {
        writeScript("as-get-program", "printf '%s' '" + program.toLatin1() + "'\n");
        QFile data(dir.filePath(script + ".out"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write(output.toUtf8());
        data.close();
        writeScript(script, "cat '" + data.fileName().toLocal8Bit() + "'\nexit " +
                                QByteArray::number(exitStatus) + "\n");
        QFile::remove(noticeFile());
        alerts.clear();
    }
    // The notices given since the last fakeCapture(), in order.
    QStringList notices() const {
        QFile f(noticeFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList list = QString::fromUtf8(f.readAll()).split("\n--\n");
        list.removeLast();
        return list;
    }
    QString noticeFile() const { return dir.filePath("notices"); }

    // A shortcut capture: no sender.
    void captureByShortcut() {
        ActionHandler handler;
        handler.add(nullptr);
    }

    QTemporaryDir dir;
    QList<Alert::Request> alerts;
};
