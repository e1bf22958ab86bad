// The wake helper as it is installed: an unprivileged user's program file
// with CAP_WAKE_ALARM (setcap). Needs root to set the capability and to run
// it as the test user; skipped where that is not possible.
#include "TestEnvironment.h"
#include "WakeEvents.h"

#include "platform/WakeTimer.h"
#include "platform/WakeTimerHelper.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString builtHelper = QStringLiteral(VELNARO_BINARY_DIR "/velnaro-wake-helper");
const char* testUser = "velnaro-test";
// Nanoseconds in a millisecond, the unit of the deadlines below: 300 * ms is 300000000. The 64-bit
// type matters, since an hour, 3600 * 1000 * ms, is far beyond 32 bits.
constexpr int64_t ms = 1000000;

// Gives each test two copies of the built helper in a fresh folder, one with the capability and
// one without. A skip in SetUp also keeps the test body from running, so the tests can rely on
// both.
class WakeHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to grant the capability and to switch to the test user";
        if (!::getpwnam(testUser))
            GTEST_SKIP() << "no user " << testUser << " (scripts/prepare-test-user.sh)";
        // QTemporaryDir makes its folder for the owner alone; without read and execute for others
        // the test user could not start the copies.
        QFile::setPermissions(dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        plain = dir.path() + QStringLiteral("/plain-helper");
        capable = dir.path() + QStringLiteral("/velnaro-wake-helper");
        ASSERT_TRUE(QFile::copy(builtHelper, plain));
        ASSERT_TRUE(QFile::copy(builtHelper, capable));
        // "+ep" makes the capability permitted and effective as soon as the file is executed. A
        // setcap that cannot be started gives a negative result and so skips too.
        const int setcap
            = QProcess::execute(QStringLiteral("setcap"), { QStringLiteral("cap_wake_alarm+ep"), capable });
        if (setcap != 0)
            GTEST_SKIP() << "setcap is not possible here (file system without capabilities?)";
    }

    // setpriv gives up root and then executes the program in the same process, so the helper's
    // only source of the capability is its own file.
    static std::vector<std::string> asTestUser(const QString& program)
    {
        return { "/usr/bin/setpriv", "--reuid", testUser, "--regid", testUser, "--init-groups", "--",
            program.toStdString() };
    }

    QTemporaryDir dir;
    QString plain;
    QString capable;
};

} // namespace

TEST_F(WakeHelperTest, WithoutTheCapabilityTheUserGetsNoAlarmTimer)
{
    std::string error;
    EXPECT_FALSE(CreateHelperWakeTimer(asTestUser(plain), &error));
    // The system's text for EPERM: a helper that failed for another reason would not match.
    EXPECT_EQ(error, "Operation not permitted");
}

TEST_F(WakeHelperTest, ArmsFiresAndDisarmsAsTheTestUser)
{
    WakeTimerHelper helper(asTestUser(capable));
    ASSERT_TRUE(helper.valid()) << helper.error();
    EXPECT_TRUE(helper.WakesSystem());

    const int64_t due = RealtimeNowNs() + 300 * ms;
    ASSERT_TRUE(helper.Arm(due));
    EXPECT_EQ(WaitWakeEvent(helper, 3000, due), WakeTimer::Event::Fired);
    EXPECT_GE(RealtimeNowNs(), due);
    EXPECT_LT(RealtimeNowNs() - due, 1000 * ms); // on time, with room for a loaded machine

    ASSERT_TRUE(helper.Arm(RealtimeNowNs() + 200 * ms));
    helper.Disarm();
    // Waits 600 ms for an alarm that was due after 200 ms, so one that survived Disarm would show.
    EXPECT_EQ(WaitWakeEvent(helper, 600), WakeTimer::Event::Nothing);

    // A report for an arming that was replaced is stale and dropped.
    ASSERT_TRUE(helper.Arm(RealtimeNowNs() - 1000 * ms)); // fires at once
    const int64_t later = RealtimeNowNs() + 400 * ms;
    ASSERT_TRUE(helper.Arm(later));
    EXPECT_EQ(WaitWakeEvent(helper, 3000, later), WakeTimer::Event::Fired);
    // The first arming was already due, so its report would arrive about 400 ms too early and fail
    // here.
    EXPECT_GE(RealtimeNowNs(), later);
}

// The helper ends by itself when Velnaro goes away (its input closes).
TEST_F(WakeHelperTest, EndsWhenItsInputCloses)
{
    QProcess process;
    const auto command = asTestUser(capable);
    QStringList arguments;
    for (size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    process.start(QString::fromStdString(command[0]), arguments);
    ASSERT_TRUE(process.waitForStarted(3000));
    ASSERT_TRUE(process.waitForReadyRead(3000));
    EXPECT_EQ(process.readLine().trimmed(), "ready");
    // The number after "arm" comes back in the "fired" line, which tells one arming's report from
    // another's.
    process.write(QByteArray("arm 7 ") + QByteArray::number(static_cast<qlonglong>(RealtimeNowNs() + 100 * ms)) + "\n");
    ASSERT_TRUE(process.waitForReadyRead(3000));
    EXPECT_EQ(process.readLine().trimmed(), "fired 7");
    // Due in an hour, so the alarm is still pending when the input closes and cannot be what ends
    // the helper within 2 s.
    process.write("arm 8 " + QByteArray::number(static_cast<qlonglong>(RealtimeNowNs() + 3600 * 1000 * ms)) + "\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(2000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
