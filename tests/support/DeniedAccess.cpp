/*
 * Decides whether the calling test body runs in this process or is handed to a child started
 * through setpriv. An environment variable marks the child, so that it runs the body itself and
 * starts no further child.
 */
#include "support/DeniedAccess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const char *const childVariable = "VESK_DENIED_ACCESS_CHILD";
}

bool DeniedAccess::runHere() {
    if (::geteuid() != 0 || qEnvironmentVariableIsSet(childVariable))
        return true;
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childVariable, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Dropped from the bounding set, they are gone from the child's capabilities at exec.
    child.start("setpriv", {"--bounding-set=-dac_override,-dac_read_search", "--",
                            QCoreApplication::applicationFilePath(), filter});
    const bool finished = child.waitForFinished(120000);
    const QByteArray out = child.readAll();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << out.toStdString();
    // An exit status of 0 is not enough: a filter that matches nothing can end with 0 too, so the
    // child must also report one passed test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return false;
}
