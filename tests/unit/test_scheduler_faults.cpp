// The scheduler against players that misbehave and a disk that refuses the
// save: the real runner, the fake player, the real wake timer.
#include "LiveSchedulerTest.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"

#include <QDir>
#include <cstdlib>

namespace {

// The view of the tests, which also tells error boxes from warnings.
class FaultView : public RecordingView {
public:
    std::vector<std::string> errors;
    void ShowError(const std::string& message) override { errors.push_back(message); }
};

class SchedulerFaultTest : public LiveSchedulerTest<FaultView> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        LetThePlayerWrite();
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 1;
    }
    void TearDown() override
    {
        LiveSchedulerTest::TearDown();
        SetRecorderFinishBoundForTests(0);
        for (const char* name : { "VELNARO_FAKE_PLAYER_IGNORE_TERM", "VELNARO_FAKE_PLAYER_WRITE_FOR_MS" })
            ::unsetenv(name);
        QDir(QString::fromStdString(env.dataFolder())).removeRecursively();
    }

    bool told(const std::string& part) const
    {
        for (const auto& m : view.messages)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// Regression test: Stop did nothing after the recorded row was deleted (the
// list empty, or the current row another task's): the recorder ran on.
TEST_F(SchedulerFaultTest, StopStopsTheRecordingAfterItsRowWasDeleted)
{
    for (bool otherRowLeft : { false, true }) {
        SCOPED_TRACE(otherRowLeft ? "another row left" : "list empty");
        TaskCount = 0;
        if (otherRowLeft)
            addTask(3600000, 1000, "other");
        const int task = addTask(3600000, 1000, "recorded");
        const size_t before = runs().size();
        RecordButtonPressed(task);
        ASSERT_TRUE(WaitUntil([&] { return runs().size() == before + 1; }, 3000));
        // The recorded row is deleted.
        TaskCount = task - 1;
        TaskRowsMoved({ 0, 1, 0 });
        ScheduleNextTask();
        RecordButtonPressed(otherRowLeft ? 1 : -1);
        ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000)) << "the recorder was not stopped";
        EXPECT_EQ(view.captions.back(), "Record");
        EXPECT_NE(runs().back().termNs, 0);
        EXPECT_EQ(runs().size(), before + 1) << "a second recording started";
    }
}

// Regression test: a recorder that ignores SIGTERM held off the power action
// for ever. After the bound the user is told; the power action follows only
// when one is set and the recorder has written nothing since the request.
TEST_F(SchedulerFaultTest, ARecorderThatIgnoresTheStopRequest)
{
    struct Case {
        const char* name;
        int suspendMode;
        bool writing;
        bool powerAction;
        const char* says;
    };
    const Case cases[] = {
        { "hung, standby set", 1, false, true, "is carried out now" },
        { "still writing, standby set", 1, true, false, "is still writing" },
        { "hung, no power action set", 0, false, false, "No power action is set" },
    };
    ::setenv("VELNARO_FAKE_PLAYER_IGNORE_TERM", "1", 1);
    SetRecorderFinishBoundForTests(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuspendMode = c.suspendMode;
        power->calls.clear();
        view.messages.clear();
        // A hung recorder wrote its file until shortly before the stop request.
        if (c.writing)
            ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
        else
            ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "200", 1);
        TaskCount = 0;
        addTask(800, 500, "stubborn");
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return told("asked to stop"); }, 15000)) << "the user was not told";
        EXPECT_TRUE(told(c.says)) << view.messages.back();
        EXPECT_TRUE(told("\"stubborn\"")) << view.messages.back();
        EXPECT_EQ(power->calls.size(), c.powerAction ? 1u : 0u);
        EXPECT_TRUE(Recording);
        recorder.TerminateProcess(0);
        ASSERT_TRUE(WaitUntil([&] { return !Recording; }, 3000));
    }
}

// Regression test: a save that failed before a timed power action was shown
// as a warning. It is shown in the error box, and no power action follows.
TEST_F(SchedulerFaultTest, AFailedSaveBeforeATimedPowerActionIsAnError)
{
    // A folder in the task file's place: the save fails even for root.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(TaskFilePath())));
    addTask(800, 300, "timed");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !view.errors.empty(); }, 15000)) << "no error box";
    EXPECT_NE(view.errors.front().find("velnaro.dat"), std::string::npos) << view.errors.front();
    EXPECT_TRUE(view.messages.empty()) << view.messages.front();
    EXPECT_TRUE(power->calls.empty());
}
