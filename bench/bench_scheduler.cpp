// Scheduler figures on the fake player:
//  - delay from a task's due time to the player's start (median, 99th percentile),
//  - delay from the player's end to the end report (AppRunner1Terminated),
//  - wake-ups per minute of all Velnaro's threads (voluntary context switches
//    summed over /proc/self/task/*/status) while idle and while recording.
// Targets: p99 start delay < 10 ms, end report < 10 ms, <= 2 wake-ups a minute;
// the median start delay at most 1.5x the anchor measured first in the same
// run: a bare CLOCK_REALTIME timerfd and posix_spawn of the same fake player.
//
// bench_scheduler [TASKS (default 24)] [SECONDS per wake-up phase (default 60)]
#include "../tests/unit/SchedulerTestSupport.h"
#include "PrivateFolders.h"

#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/WakeTimer.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/timerfd.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";

class QuietView : public SchedulerView {
public:
    void ShowTaskStatus(int, const std::string&) override { }
    void ShowRecordCaption(const std::string&) override { }
    void TellUser(const std::string& message) override { std::fprintf(stderr, "message: %s\n", message.c_str()); }
};

int64_t realtimeNs()
{
    return RealtimeNowNs();
}

int threadCount()
{
    int n = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* entry = dir ? ::readdir(dir) : nullptr)
        n += entry->d_name[0] != '.';
    if (dir)
        ::closedir(dir);
    return n;
}

// Voluntary context switches per thread (id and name).
std::map<std::string, long long> switchesByThread();

// All threads' voluntary context switches: /proc/PID/status counts one thread.
long long contextSwitches()
{
    long long total = 0;
    for (const auto& [thread, count] : switchesByThread())
        total += count;
    return total;
}

std::map<std::string, long long> switchesByThread()
{
    std::map<std::string, long long> result;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        std::string name;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(6);
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                result[std::string(entry->d_name) + " " + name] = std::stoll(line.substr(24));
        }
    }
    if (dir)
        ::closedir(dir);
    return result;
}

// Wake-ups per minute while the event loop runs undisturbed for seconds.
double wakeupsPerMinute(int seconds)
{
    const long long before = contextSwitches();
    const auto threadsBefore = switchesByThread();
    QTimer::singleShot(seconds * 1000, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const long long after = contextSwitches();
    for (const auto& [thread, count] : switchesByThread()) {
        const auto found = threadsBefore.find(thread);
        const long long delta = count - (found == threadsBefore.end() ? 0 : found->second);
        if (delta > 0)
            std::printf("  thread %s: %lld\n", thread.c_str(), delta);
    }
    // The single shot that ends the phase wakes the UI thread once: not counted.
    return static_cast<double>(after - before - 1) * 60.0 / seconds;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// The least a program can do between a due time and a player's start: wait
// on an absolute timerfd, then posix_spawn the player. Delays in ms.
std::vector<double> anchorStartDelays(const std::string& log, int rounds)
{
    std::vector<int64_t> due;
    std::vector<pid_t> pids;
    for (int i = 0; i < rounds; ++i) {
        const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
        const int64_t at = realtimeNs() + 50LL * 1000000;
        itimerspec spec {};
        spec.it_value.tv_sec = at / 1000000000;
        spec.it_value.tv_nsec = at % 1000000000;
        ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
        pollfd p { fd, POLLIN, 0 };
        ::poll(&p, 1, 1000);
        std::string program = fakePlayer;
        std::string name = "anchor" + std::to_string(i) + ".ts";
        char* argv[] = { program.data(), name.data(), nullptr };
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
            due.push_back(at);
            pids.push_back(pid);
        }
        ::close(fd);
    }
    // Each player logs its start before it listens for SIGTERM: let them all
    // come up before they are stopped.
    RunEventsFor(300);
    for (const pid_t pid : pids) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    std::vector<double> delays;
    const auto runs = ReadFakePlayerLog(log);
    for (size_t i = 0; i < pids.size(); ++i)
        for (const auto& run : runs)
            if (run.pid == pids[i])
                delays.push_back(static_cast<double>(run.startNs - due[i]) / 1e6);
    return delays;
}

TTaskRecord task(const std::string& name, int64_t startNs, int durationMs)
{
    TTaskRecord t = EmptyTaskRecord();
    t.FileName.assign(name + ".ts");
    t.FileType = 2;
    t.Channel = 1;
    t.AudioTrack = 1;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startNs / 1000000);
    t.StartTime = ToOleDate(start);
    t.EndTime = ToOleDate(start.addMSecs(durationMs));
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int tasks = argc > 1 ? std::max(20, std::atoi(argv[1])) : 24;
    const int phaseSeconds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 60;

    QTemporaryDir root;
    UsePrivateFolders(root.path());
    const std::string log = root.path().toStdString() + "/player.log";
    ::setenv("VELNARO_FAKE_PLAYER_LOG", log.c_str(), 1);
    // No logind here: the keep-awake tick must cost nothing even so.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);

    VLCLocation = fakePlayer;
    DisplayRec = false;
    SuspendMode = 0;
    SetDefaultRecordFolderForTests(root.path().toStdString() + "/videos");
    ChannelCount = 1;
    ChannelTable[1] = { "Bench", "udp://@127.0.0.1:1234" };

    std::vector<double> anchorDelays = anchorStartDelays(log, tasks);
    std::printf("anchor (timerfd + posix_spawn of the fake player): %zu starts, median %.3f ms, p99 %.3f ms\n",
        anchorDelays.size(), percentile(anchorDelays, 0.5), percentile(anchorDelays, 0.99));
    ::unlink(log.c_str());

    QuietView view;
    TAppRunner recorder;
    TAppRunner viewer;
    std::map<long, int64_t> reportedNs; // pid -> end report time
    recorder.OnTerminated = [&](TAppRunner* runner) {
        reportedNs[runner->ProcessInfo.ProcessId] = realtimeNs();
        RecorderTerminated();
    };
    viewer.OnTerminated = [](TAppRunner*) { ViewerTerminated(); };
    AttachScheduler(&view, &recorder, &viewer);
    std::string notice;
    CreateSchedulerWakeTimer(CreateWakeTimer(&notice));
    std::printf("wake timer: %s%s\n", CurrentWakeTimer()->Kind().c_str(),
        CurrentWakeTimer()->WakesSystem() ? " (wakes the computer)" : "");
    QTimer timer1;
    timer1.setInterval(60000);
    QObject::connect(&timer1, &QTimer::timeout, [] { KeepAwakeTick(); });
    timer1.start();
    KeepAwakeTick();

    // Timed tasks, 700 ms each, one every 2000 ms: a task's end never falls on
    // the moment the task before it writes the task file (its stop pause).
    const int64_t first = realtimeNs() + 1500LL * 1000000;
    TaskCount = 0;
    for (int i = 0; i < tasks; ++i)
        TaskTable[++TaskCount] = task("bench" + std::to_string(i), first + i * 2000LL * 1000000, 700);
    ScheduleNextTask();
    // The real event loop serves the hand-overs; a slow check ends the phase.
    bool finished = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        int ended = 0;
        for (const auto& run : ReadFakePlayerLog(log))
            ended += run.exitNs != 0 && reportedNs.count(run.pid);
        finished = ended >= tasks;
        if (finished || realtimeNs() > first + (tasks * 2000LL + 10000) * 1000000)
            QCoreApplication::exit(0);
    });
    check.start(1000);
    QCoreApplication::exec();
    check.stop();
    const auto runs = ReadFakePlayerLog(log);
    std::vector<double> startDelays;
    std::vector<double> endDelays;
    for (int i = 1; i <= TaskCount; ++i) {
        const std::string name = "bench" + std::to_string(i - 1) + ".ts";
        for (const auto& run : runs)
            if (run.argContains("/" + name)) {
                startDelays.push_back((run.startNs - WakeInstantNs(TaskTable[i].StartTime)) / 1e6);
                if (reportedNs.count(run.pid))
                    endDelays.push_back((reportedNs[run.pid] - run.exitNs) / 1e6);
            }
    }
    std::printf("timed tasks: %d started, %zu recorded%s\n", tasks, startDelays.size(), finished ? "" : " (timed out)");
    std::printf("start delay (due time -> player start): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
        percentile(startDelays, 0.5), percentile(startDelays, 0.99), percentile(startDelays, 1.0));
    // The anchor once more after the scheduler's phase, so that a change of
    // the machine's load during the run weighs on both alike.
    for (const double delay : anchorStartDelays(log, tasks))
        anchorDelays.push_back(delay);
    const double startRatio = percentile(startDelays, 0.5) / percentile(anchorDelays, 0.5);
    std::printf("start delay against the anchor: median %.3f ms / %.3f ms, ratio %.2f (target <= 1.5)%s; spread "
                "(max - min) %.3f ms / %.3f ms\n",
        percentile(startDelays, 0.5), percentile(anchorDelays, 0.5), startRatio, startRatio <= 1.5 ? "" : "  MISSED",
        percentile(startDelays, 1.0) - percentile(startDelays, 0.0),
        percentile(anchorDelays, 1.0) - percentile(anchorDelays, 0.0));
    std::printf("end report (player exit -> AppRunner1Terminated): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
        percentile(endDelays, 0.5), percentile(endDelays, 0.99), percentile(endDelays, 1.0));

    // Let the last stop pauses run out, then measure an idle minute with a
    // task armed far ahead.
    RunEventsFor(3500);
    TaskTable[++TaskCount] = task("far", realtimeNs() + 3600LL * 1000000000, 60000);
    ScheduleNextTask();
    RunEventsFor(200);
    std::printf("idle (armed, %d threads): %.1f wake-ups a minute over %d s\n", threadCount(),
        wakeupsPerMinute(phaseSeconds), phaseSeconds);

    // A timed recording that outlasts the phase.
    TaskTable[++TaskCount] = task("long", realtimeNs() + 500LL * 1000000, (phaseSeconds + 30) * 1000);
    ScheduleNextTask();
    WaitUntil([] { return Recording; }, 3000);
    RunEventsFor(1000);
    std::printf("recording (%d threads): %.1f wake-ups a minute over %d s\n", threadCount(),
        wakeupsPerMinute(phaseSeconds), phaseSeconds);

    RecordButtonPressed(NextTask); // Stop
    WaitUntil([] { return !Recording; }, 3000);
    ReleaseScheduler();
    return finished ? 0 : 1;
}
