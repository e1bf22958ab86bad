// The wake timer backends: the alarm timerfd, the wake helper, the plain timerfd.
#include "TestEnvironment.h"
#include "WakeEvents.h"

#include "platform/WakeTimer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

const std::string helper = std::string(VELNARO_BINARY_DIR) + "/velnaro-wake-helper";
constexpr int64_t ms = 1000000;

struct Backend {
    const char* name;
    std::function<std::unique_ptr<WakeTimer>(std::string*)> create;
};

void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

std::vector<Backend> backends()
{
    return {
        { "alarm", [](std::string* e) { return CreateAlarmWakeTimer(e); } },
        { "helper", [](std::string* e) { return CreateHelperWakeTimer({ helper }, e); } },
        { "plain", [](std::string* e) { return CreatePlainWakeTimer(e); } },
    };
}

class WakeTimerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        std::string error;
        timer = GetParam().create(&error);
        if (!timer)
            GTEST_SKIP() << GetParam().name << " not available here: " << error;
    }
    std::unique_ptr<WakeTimer> timer;
};

} // namespace

TEST_P(WakeTimerTest, FiresAtTheArmedInstant)
{
    const int64_t due = RealtimeNowNs() + 200 * ms;
    ASSERT_TRUE(timer->Arm(due));
    EXPECT_EQ(WaitWakeEvent(*timer, 2000, due), WakeTimer::Event::Fired);
    const int64_t late = RealtimeNowNs() - due;
    EXPECT_GE(late, 0);
    // On time, not early: how close it comes is bench_scheduler's figure;
    // the bound here only has to tell a wrong instant from a loaded machine.
    EXPECT_LT(late, 1000 * ms);
    // Fires once.
    EXPECT_EQ(WaitWakeEvent(*timer, 300), WakeTimer::Event::Nothing);
}

TEST_P(WakeTimerTest, AnInstantInThePastFiresAtOnce)
{
    ASSERT_TRUE(timer->Arm(RealtimeNowNs() - 3600 * 1000 * ms));
    EXPECT_EQ(WaitWakeEvent(*timer, 500), WakeTimer::Event::Fired);
}

TEST_P(WakeTimerTest, DisarmAndRearmDropTheEarlierInstant)
{
    ASSERT_TRUE(timer->Arm(RealtimeNowNs() + 100 * ms));
    timer->Disarm();
    EXPECT_EQ(WaitWakeEvent(*timer, 400), WakeTimer::Event::Nothing);

    ASSERT_TRUE(timer->Arm(RealtimeNowNs() + 100 * ms));
    const int64_t later = RealtimeNowNs() + 500 * ms;
    ASSERT_TRUE(timer->Arm(later));
    EXPECT_EQ(WaitWakeEvent(*timer, 2000, later), WakeTimer::Event::Fired);
    EXPECT_GE(RealtimeNowNs(), later);
}

// Setting the clock (as an NTP step or a resume does) is reported as a
// change, never as the timer firing. Needs CAP_SYS_TIME; sets the clock to
// the time it already has.
TEST_P(WakeTimerTest, ClockSetIsAChangeNotAFiring)
{
    if (!ClockSettingAllowed())
        GTEST_SKIP() << "sets the system clock: only with VELNARO_TEST_SET_CLOCK=1";
    ASSERT_TRUE(timer->Arm(RealtimeNowNs() + 3600 * 1000 * ms));
    // The helper arms once it has read the request.
    EXPECT_EQ(WaitWakeEvent(*timer, 100), WakeTimer::Event::Nothing);
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (clock_settime(CLOCK_REALTIME, &now) != 0)
        GTEST_SKIP() << "cannot set the clock: " << std::strerror(errno);
    EXPECT_EQ(WaitWakeEvent(*timer, 1000), WakeTimer::Event::ClockChanged);
    // Armed again, it fires as before.
    ASSERT_TRUE(timer->Arm(RealtimeNowNs() + 100 * ms));
    EXPECT_EQ(WaitWakeEvent(*timer, 1000), WakeTimer::Event::Fired);
}

INSTANTIATE_TEST_SUITE_P(Backends, WakeTimerTest, ::testing::ValuesIn(backends()),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(WakeTimerFactory, TakesTheAlarmTimerWhereItIsAllowed)
{
    std::string notice;
    auto timer = CreateWakeTimer(&notice);
    ASSERT_TRUE(timer);
    std::string error;
    if (CreateAlarmWakeTimer(&error)) {
        EXPECT_EQ(timer->Kind(), "alarm timer");
        EXPECT_TRUE(timer->WakesSystem());
        EXPECT_TRUE(notice.empty());
    } else {
        EXPECT_NE(timer->Kind(), "alarm timer");
        EXPECT_EQ(notice.empty(), timer->WakesSystem());
    }
}

TEST(WakeTimerHelperProcess, MissingHelperIsNoTimer)
{
    std::string error;
    EXPECT_FALSE(CreateHelperWakeTimer({ "/nonexistent/velnaro-wake-helper" }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CreateHelperWakeTimer({ "/bin/true" }, &error)); // says nothing: not a helper
}
