#pragma once

// The fixture of the scheduler's tests on the fake player: the player writes
// as a recorder would, Suspend is the power action, and helpers wait for
// ended runs and find a task's run.

#include "LiveSchedulerTest.h"
#include "MockClock.h"
#include "TestEnvironment.h"
#include "TestTasks.h"
#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "platform/WakeTimerHelper.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"
#include "sched/RecordingWatch.h"
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <csignal>
#include <cstdlib>
#include <sys/timerfd.h>
#include <thread>

inline const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";

class SchedulerTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 1;
    }

    void TearDown() override
    {
        LiveSchedulerTest::TearDown();
        ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    }

    // Waits until n players have started and ended.
    bool waitForEndedRuns(size_t n, int timeoutMs)
    {
        return WaitUntil(
            [&] {
                const auto all = runs();
                size_t ended = 0;
                for (const auto& r : all)
                    ended += r.exitNs != 0;
                return ended >= n && !Recording;
            },
            timeoutMs);
    }

    static const FakePlayerRun* runFor(const std::vector<FakePlayerRun>& all, const std::string& name)
    {
        for (const auto& r : all)
            if (r.argContains(name))
                return &r;
        return nullptr;
    }
};

inline int64_t nsToMs(int64_t ns)
{
    return ns / 1000000;
}
