#pragma once

// The fixture of the tests that run the real scheduler: the real process
// runner and wake timer, the fake player (its log in the test's folder), one
// channel, a record folder that exists, a power service that remembers its
// calls, and the view of type View. Each test file adds what it needs.

#include "SchedulerTestSupport.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"

#include <QDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

template <typename View = RecordingView> class LiveSchedulerTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        logPath = env.root().toStdString() + "/player.log";
        ::setenv("VELNARO_FAKE_PLAYER_LOG", logPath.c_str(), 1);
        videos = env.root().toStdString() + "/videos";
        // A recording into a folder that is not there fails before the player starts.
        QDir().mkpath(QString::fromStdString(videos));
        VLCLocation = std::string(VELNARO_BINARY_DIR) + "/fake-player";
        DisplayRec = false;
        SetDefaultRecordFolderForTests(videos);
        ChannelCount = 1;
        ChannelTable[1] = { "Test", "udp://@127.0.0.1:1234" };
        recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
        viewer.OnTerminated = [](TAppRunner*) { ViewerTerminated(); };
        auto ownedPower = std::make_unique<RecordingPower>();
        power = ownedPower.get();
        SetPowerService(std::move(ownedPower));
        AttachScheduler(&view, &recorder, &viewer);
        CreateSchedulerWakeTimer(CreateWakeTimer());
    }

    void TearDown() override
    {
        // The scheduler's own runners (recordings beside the first) go with it.
        for (TAppRunner* spare : SpareRecordingRunnersForTests())
            spare->TerminateProcess(0);
        ReleaseScheduler();
        recorder.TerminateProcess(0);
        viewer.TerminateProcess(0);
        WaitUntil([&] { return !recorder.Running() && !viewer.Running(); }, 2000);
        SetPowerService(nullptr);
        SetDefaultRecordFolderForTests({});
        SetMediaProbeEnabledForTests(true);
        ::unsetenv("VELNARO_FAKE_PLAYER_WRITE");
        ::unsetenv("VELNARO_FAKE_PLAYER_LOG");
    }

    // The fake player writes its output as a recorder would, and its files are
    // judged by their growth alone, as without ffprobe.
    static void LetThePlayerWrite()
    {
        ::setenv("VELNARO_FAKE_PLAYER_WRITE", "1", 1);
        SetMediaProbeEnabledForTests(false);
    }

    // A transport-stream task starting startMs from now, lasting durationMs; its row number.
    int addTask(int64_t startMs, int64_t durationMs, const std::string& name)
    {
        const QDateTime now = QDateTime::currentDateTime();
        TaskTable[++TaskCount] = TestTask(
            name + ".ts", ToOleDate(now.addMSecs(startMs)), ToOleDate(now.addMSecs(startMs + durationMs)), 2);
        return TaskCount;
    }

    // A task on a channel, starting startMs from now and lasting durationMs; its row.
    int addTaskOn(int32_t channel, int64_t startMs, int64_t durationMs, const std::string& name)
    {
        const int row = addTask(startMs, durationMs, name);
        TaskTable[static_cast<size_t>(row)].Channel = channel;
        return row;
    }

    std::vector<FakePlayerRun> runs() const { return ReadFakePlayerLog(logPath); }

    // The player run that records this task (its output file carries the name).
    static const FakePlayerRun* runOfTask(const std::vector<FakePlayerRun>& all, const std::string& name)
    {
        for (const auto& r : all)
            if (r.argContains(name + ".ts"))
                return &r;
        return nullptr;
    }

    // This task's line in the journal.
    static const JournalEntry* lineFor(const std::vector<JournalEntry>& journal, const std::string& name)
    {
        for (const auto& e : journal)
            if (e.task == name)
                return &e;
        return nullptr;
    }

    std::string logPath;
    std::string videos;
    View view;
    RecordingPower* power = nullptr;
    TAppRunner recorder;
    TAppRunner viewer;
};
