// The time from a command to its answer: `velnaro --list` against a running
// copy (headless, and the window offscreen), median over ROUNDS calls, with
// the whole client process counted (start, connect, answer, exit). Beside it:
// the socket's round trip alone (a request line and its answer, from this
// process), and --list with no copy running (the command reads the files).
// The anchor: a plain C client (bench/anchor/plain_command_client.c) doing
// the same socket exchange as a process of its own, counted the same way.
// The target is the whole command at most twice the anchor.
//
// bench_commands [ROUNDS (default 100)] [TASKS (default 50)]
#include "ChildProcess.h"
#include "core/TaskFile.h"
#include "platform/ControlSocket.h"
#include "sched/ControlRequests.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The macro is joined to the literal at compile time, so it has to expand to a quoted string. Both
// programs come from the build folder, and an installed copy on PATH is not picked up.
const std::string program = VELNARO_BINARY_DIR "/velnaro";
const std::string anchor = VELNARO_BINARY_DIR "/anchor-command-client";

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median;
    double p90;
    double max;
};

// Takes its own copy to sort, so the caller's order is kept. It needs at least one sample: back()
// and the indexes have nothing to read in an empty vector. With 100 samples the median is element
// 50 and p90 element 90 of the sorted list; with one sample all three figures are that sample.
Figures figuresOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back() };
}

void print(const char* what, const Figures& f)
{
    std::printf("%-46s median %7.2f ms   p90 %7.2f ms   max %7.2f ms\n", what, f.median, f.p90, f.max);
}

// Runs the command one process at a time and times each from before the spawn until its exit has
// been collected. One nonzero exit ends the benchmark, since the time of a failed call would
// distort the figures.
Figures calls(const std::vector<std::string>& command, int rounds)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const pid_t pid = SpawnChild(command, "/dev/null", {});
        if (WaitExit(pid) != 0) {
            std::fprintf(stderr, "%s failed\n", command.front().c_str());
            std::exit(1);
        }
        samples.push_back(msSince(start));
    }
    return figuresOf(samples);
}

Figures listCalls(int rounds)
{
    return calls({ program, "--list" }, rounds);
}

Figures anchorCalls(int rounds)
{
    // The request is encoded here, before the first sample, so building it is not counted in the
    // anchor's time.
    return calls({ anchor, ControlSocketPath(), CommandRequest({ "--list" }).toStdString() }, rounds);
}

// Sends the same request as the whole command but from this process, so comparing the two figures
// shows what starting and ending a client adds.
Figures socketRoundTrips(int rounds)
{
    std::vector<double> samples;
    const QByteArray request = CommandRequest({ "--list" });
    for (int i = 0; i < rounds; ++i) {
        QByteArray answer;
        const auto start = Clock::now();
        if (SendControlRequest(request, answer, 10000) != ControlStatus::Answered) {
            std::fprintf(stderr, "no answer\n");
            std::exit(1);
        }
        samples.push_back(msSince(start));
    }
    return figuresOf(samples);
}

} // namespace

int main(int argc, char* argv[])
{
    // atoi gives 0 for text that is not a number. Rounds are raised to at least 1 because
    // figuresOf needs a sample, while 0 tasks is a valid case.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int tasks = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // Child processes inherit this environment, so the folders and variables must be in place
    // before the task file is saved or anything is spawned. The XDG specification wants the
    // runtime folder open to its owner alone, hence mode 0700.
    for (const char* folder : { "/config/Velnaro", "/data", "/runtime" })
        QDir().mkpath(QString::fromStdString(root + folder));
    ::chmod((root + "/runtime").c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        // The enclosing block matters: both files are flushed and closed at its end, before a
        // velnaro process reads them.
        QFile list(QString::fromStdString(root + "/list.m3u"));
        list.open(QIODevice::WriteOnly);
        list.write("#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
        QFile settings(QString::fromStdString(root + "/config/Velnaro/Velnaro.conf"));
        settings.open(QIODevice::WriteOnly);
        settings.write(
            ("[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + root + "/list.m3u\n").c_str());
    }
    TaskCount = tasks;
    // Tasks fill slots 1 to TaskCount; slot 0 is left alone.
    for (int i = 1; i <= tasks; ++i) {
        TaskTable[static_cast<size_t>(i)] = EmptyTaskRecord();
        TaskTable[static_cast<size_t>(i)].FileName.assign("/video/task" + std::to_string(i) + ".ts");
        TaskTable[static_cast<size_t>(i)].FileType = 2;
        TaskTable[static_cast<size_t>(i)].Channel = 1;
        // Start times are one apart and each task lasts 0.04, so none overlap: task 1 runs from
        // 60001.0 to 60001.04 and task 2 begins at 60002.0.
        TaskTable[static_cast<size_t>(i)].StartTime = 60000.0 + i;
        TaskTable[static_cast<size_t>(i)].EndTime = 60000.04 + i;
    }
    // The spawned processes do not share this table, so it has to be on disk before the first
    // call.
    SaveTaskFile();

    std::printf("velnaro --list, %d calls, %d tasks\n", rounds, tasks);
    // This has to come before the loop, while nothing listens on the socket.
    print("no copy running (the command reads the files)", listCalls(rounds));
    for (const bool window : { false, true }) {
        // The display variables were removed above, so the window copy needs Qt's offscreen
        // platform to start. The headless pass clears the variable in case the caller had set it.
        if (window)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else
            ::unsetenv("QT_QPA_PLATFORM");
        const pid_t copy = window ? SpawnChild({ program }, "/dev/null", "/dev/null")
                                  : SpawnChild({ program, "--headless" }, "/dev/null", "/dev/null");
        // Timing starts only once the socket path exists; a call made earlier could find no copy
        // and measure the file-reading case instead.
        if (!WaitForPath(ControlSocketPath(), 20000)) {
            std::fprintf(stderr, "the copy does not listen\n");
            return 1;
        }
        const Figures whole = listCalls(rounds);
        const Figures plain = anchorCalls(rounds);
        print(window ? "window copy: whole command" : "headless copy: whole command", whole);
        print(window ? "window copy: plain C client (anchor)" : "headless copy: plain C client (anchor)", plain);
        std::printf("%-46s %.2fx the anchor (target at most 2x)\n", "", whole.median / plain.median);
        print(window ? "window copy: socket round trip" : "headless copy: socket round trip", socketRoundTrips(rounds));
        ::kill(copy, SIGTERM);
        // The old copy must have ended and its socket path be gone before the next pass, or
        // WaitForPath could return at once on the leftover file.
        WaitExit(copy);
        ::unlink(ControlSocketPath().c_str());
    }
    return 0;
}
