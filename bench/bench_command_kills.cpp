// Commands given while the running copy is killed (SIGKILL) at a random
// moment: for each round a fresh copy (headless, or the window offscreen),
// three --add commands at once with names of their own, and a kill after a
// random delay of 0-60 ms, which lands anywhere from before the requests to
// after the answers. Then the task file is read: an add reported done (exit
// 0) whose task is missing is lost; a task there more than once is
// duplicated; an add reported "may have been carried out" may be there or
// not; one reported failed in any other way must not be there.
//
// bench_command_kills [HEADLESS_ROUNDS (default 200)] [WINDOW_ROUNDS (default 100)]
#include "ChildProcess.h"
#include "PrivateFolders.h"
#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string program = VELNARO_BINARY_DIR "/velnaro";
constexpr int commandsPerRound = 3;
constexpr size_t recordSize = 308;

std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

struct Tally {
    int rounds = 0;
    int done = 0; // exit 0
    int maybe = 0; // "may have been carried out"
    int maybeThere = 0;
    int failed = 0; // any other failure
    int lost = 0;
    int duplicated = 0;
    int failedButThere = 0;
};

void runRound(const std::string& root, bool window, std::mt19937& random, Tally& tally)
{
    const std::string taskFile = root + "/data/Velnaro/velnaro.dat";
    ::unlink(taskFile.c_str());
    if (window)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
    const pid_t copy = window ? SpawnChild({ program }, "/dev/null", "/dev/null")
                              : SpawnChild({ program, "--headless" }, "/dev/null", "/dev/null");
    if (!WaitForPath(root + "/runtime/Velnaro/control.sock", 20000)) {
        std::fprintf(stderr, "the copy does not listen\n");
        std::exit(1);
    }
    // The window answers "still starting" until its list is loaded.
    if (window)
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::unsetenv("QT_QPA_PLATFORM");

    std::vector<pid_t> clients;
    std::vector<std::string> names;
    for (int i = 0; i < commandsPerRound; ++i) {
        names.push_back("/video/r" + std::to_string(tally.rounds) + "-" + std::to_string(i) + ".ts");
        clients.push_back(SpawnChild({ program, "--add", "--channel", "1", "--start", "2031-03-04 20:15:00",
                                         "--duration", "1:00:00", "--file", names.back() },
            "/dev/null", root + "/client" + std::to_string(i) + ".err"));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
    ::kill(copy, SIGKILL);
    WaitExit(copy);

    std::vector<int> exits;
    for (const pid_t client : clients)
        exits.push_back(WaitExit(client));
    std::map<std::string, int> count;
    const std::string bytes = readAll(taskFile);
    for (size_t at = recordSize; at + recordSize <= bytes.size(); at += recordSize) {
        TTaskRecord task {};
        std::memcpy(&task, bytes.data() + at, recordSize);
        ++count[task.FileName.str()];
    }
    for (int i = 0; i < commandsPerRound; ++i) {
        const int there = count[names[static_cast<size_t>(i)]];
        if (there > 1)
            ++tally.duplicated;
        if (exits[static_cast<size_t>(i)] == 0) {
            ++tally.done;
            if (there == 0)
                ++tally.lost;
        } else if (readAll(root + "/client" + std::to_string(i) + ".err").find("may have been carried out")
            != std::string::npos) {
            ++tally.maybe;
            tally.maybeThere += there > 0;
        } else {
            ++tally.failed;
            tally.failedButThere += there > 0;
        }
    }
    ++tally.rounds;
}

void print(const char* what, const Tally& t)
{
    std::printf("%-9s %4d rounds, %4d adds: %4d done, %3d \"may have been\" (%d of them there), %3d failed; "
                "lost %d, duplicated %d, failed but there %d\n",
        what, t.rounds, t.rounds * commandsPerRound, t.done, t.maybe, t.maybeThere, t.failed, t.lost, t.duplicated,
        t.failedButThere);
}

} // namespace

int main(int argc, char* argv[])
{
    const int headlessRounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 200;
    const int windowRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    UsePrivateFolders(dir.path());
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir().mkpath(QString::fromStdString(root + "/config/Velnaro"));
    {
        QFile list(QString::fromStdString(root + "/list.m3u"));
        list.open(QIODevice::WriteOnly);
        list.write("#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
        QFile settings(QString::fromStdString(root + "/config/Velnaro/Velnaro.conf"));
        settings.open(QIODevice::WriteOnly);
        settings.write(
            ("[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + root + "/list.m3u\n").c_str());
    }
    std::mt19937 random(std::random_device {}());
    Tally headless;
    Tally window;
    for (int i = 0; i < headlessRounds; ++i)
        runRound(root, false, random, headless);
    for (int i = 0; i < windowRounds; ++i)
        runRound(root, true, random, window);
    std::printf("Commands against a copy killed at a random moment (3 adds a round, kill after 0-60 ms)\n");
    print("headless", headless);
    print("window", window);
    return headless.lost + headless.duplicated + window.lost + window.duplicated == 0 ? 0 : 1;
}
