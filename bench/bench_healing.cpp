// Healing figures on the fake player, with the real watch timings:
//  - a player that ends by itself: its end -> the next player's start;
//  - a stream that stops (the player runs on, writing nothing): its last
//    write -> the stall seen (SIGTERM) -> the next player's start;
//  - Velnaro's wake-ups per minute while a recording runs and its file grows
//    (voluntary context switches of all its threads; the fake player's own
//    are not ours). Target: at most 12 a minute.
//
// bench_healing [SECONDS of the wake-up phase (default 60)]
#include "../tests/mock/TestTasks.h"
#include "../tests/unit/SchedulerTestSupport.h"
#include "PrivateFolders.h"

#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/WakeTimer.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <dirent.h>
#include <fstream>

namespace {

class QuietView : public SchedulerView {
public:
    void ShowTaskStatus(int, const std::string&) override { }
    void ShowRecordCaption(const std::string&) override { }
    void TellUser(const std::string& message) override { std::fprintf(stderr, "message: %s\n", message.c_str()); }
};

long long contextSwitches()
{
    long long total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(24));
    }
    if (dir)
        ::closedir(dir);
    return total;
}

int addTask(const std::string& name, int64_t startMs, int64_t lengthMs)
{
    const QDateTime now = QDateTime::currentDateTime();
    TaskTable[++TaskCount]
        = TestTask(name + ".ts", ToOleDate(now.addMSecs(startMs)), ToOleDate(now.addMSecs(startMs + lengthMs)), 2);
    return TaskCount;
}

// Runs one recording that heals once; prints the gaps of its first restart.
void healOnce(const char* what, const std::string& log, int64_t windowMs)
{
    ::unlink(log.c_str());
    const int task = addTask(what, 300, windowMs);
    ScheduleNextTask();
    WaitUntil([] { return Recording; }, 3000);
    WaitUntil([&] { return ReadFakePlayerLog(log).size() >= 2; }, static_cast<int>(windowMs) + 5000);
    const auto runs = ReadFakePlayerLog(log);
    if (runs.size() < 2) {
        std::printf("%s: no restart seen\n", what);
    } else if (runs[0].termNs != 0) {
        const double lastWriteMs = 1000; // VELNARO_FAKE_PLAYER_WRITE_FOR_MS
        std::printf("%s: last write -> stall seen %.0f ms; stall -> new player %.0f ms (player's end -> new "
                    "player %.0f ms)\n",
            what, (runs[0].termNs - runs[0].startNs) / 1e6 - lastWriteMs, (runs[1].startNs - runs[0].termNs) / 1e6,
            (runs[1].startNs - runs[0].exitNs) / 1e6);
    } else {
        std::printf("%s: player's end -> new player %.0f ms\n", what, (runs[1].startNs - runs[0].exitNs) / 1e6);
    }
    if (Recording)
        RecordButtonPressed(task);
    WaitUntil([] { return !Recording; }, 5000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int phaseSeconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;

    QTemporaryDir root;
    UsePrivateFolders(root.path());
    const std::string log = root.path().toStdString() + "/player.log";
    ::setenv("VELNARO_FAKE_PLAYER_LOG", log.c_str(), 1);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE", "1", 1);
    SetMediaProbeEnabledForTests(false);

    VLCLocation = std::string(VELNARO_BINARY_DIR) + "/fake-player";
    DisplayRec = false;
    SuspendMode = 0;
    SetDefaultRecordFolderForTests(root.path().toStdString() + "/videos");
    ChannelCount = 1;
    ChannelTable[1] = { "Bench", "udp://@127.0.0.1:1234" };

    QuietView view;
    TAppRunner recorder;
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    AttachScheduler(&view, &recorder, nullptr);
    CreateSchedulerWakeTimer(CreateWakeTimer());

    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "1000", 1);
    healOnce("player ends by itself", log, 8000);
    ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "1000", 1);
    healOnce("stream stops", log, 40000);
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");

    // A recording whose file grows for the whole phase.
    const int task = addTask("long", 300, (phaseSeconds + 30) * 1000LL);
    ScheduleNextTask();
    WaitUntil([] { return Recording; }, 3000);
    RunEventsFor(1000);
    const long long before = contextSwitches();
    QTimer::singleShot(phaseSeconds * 1000, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const long long after = contextSwitches();
    // The single shot that ends the phase wakes the UI thread once: not counted.
    std::printf("recording: %.1f wake-ups a minute over %d s (target <= 12)\n",
        static_cast<double>(after - before - 1) * 60.0 / phaseSeconds, phaseSeconds);
    RecordButtonPressed(task);
    WaitUntil([] { return !Recording; }, 3000);
    ReleaseScheduler();
    return 0;
}
