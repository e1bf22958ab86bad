// Whether a program would get CAP_WAKE_ALARM, read from its file: the task
// check on the command line asks this of the wake helper instead of starting
// it. Real files with real file capabilities (setcap, as root).
#include "TestEnvironment.h"

#include "platform/WakeCapability.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

bool setcap(const QString& capabilities, const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("setcap"), { capabilities, file });
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(WakeCapability, ToldFromTheProgramsFile)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("helper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    EXPECT_FALSE(ProgramGetsWakeAlarm(program.toStdString())) << "no file capabilities";
    EXPECT_FALSE(ProgramGetsWakeAlarm(dir.filePath(QStringLiteral("missing")).toStdString()));
    EXPECT_FALSE(ProgramGetsWakeAlarm(""));
    if (::geteuid() != 0 || !setcap(QStringLiteral("cap_net_raw+ep"), program))
        GTEST_SKIP() << "setting file capabilities needs root and setcap";
    EXPECT_FALSE(ProgramGetsWakeAlarm(program.toStdString())) << "another capability";
    ASSERT_TRUE(setcap(QStringLiteral("cap_wake_alarm+ep"), program));
    EXPECT_TRUE(ProgramGetsWakeAlarm(program.toStdString()));
    ASSERT_TRUE(setcap(QStringLiteral("cap_wake_alarm,cap_net_raw+ep"), program));
    EXPECT_TRUE(ProgramGetsWakeAlarm(program.toStdString()));
    // Not executable: never started.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(ProgramGetsWakeAlarm(program.toStdString()));
}
