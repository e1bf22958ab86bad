// `velnaro --explain ID` sent to a running copy (headless, and the window
// offscreen) with one rule that matches every programme of the 1 GB guide's
// store, for a programme a day ahead and one six days ahead: the time to the
// answer, and the copy's longest stall meanwhile. The stall is measured from
// outside, as a heartbeat: `--list` requests, each answered on the copy's
// UI thread, sent one after another while the explanation is under way; the
// longest of their round trips is the longest the UI thread was held.
// Target: no stall over a frame or so (50 ms). Beside it the copy's peak
// resident memory (VmHWM) during the explanation. The copy's own start-up
// run of the rules (the store is new to it) is waited out first.
// The store is bench_rules' (build/bench-guide/queries.db): run it first.
//
// bench_guide_explain [PROGRAM (default: build/velnaro)]
#include "ChildProcess.h"
#include "PrivateFolders.h"

#include "core/GuideRule.h"
#include "core/GuideStore.h"
#include "platform/ControlSocket.h"
#include "platform/DataFolder.h"
#include "sched/ControlRequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Round {
    double answerMs = 0, longestStallMs = 0;
    int beats = 0;
    bool answered = false;
    size_t lines = 0;
};

// One --explain, with the heartbeat running beside it.
Round explainWithHeartbeat(const std::string& id)
{
    Round round;
    std::atomic<bool> done { false };
    std::thread heartbeat([&] {
        const QByteArray list = CommandRequest({ "--list" });
        while (!done) {
            QByteArray answer;
            const auto start = Clock::now();
            if (SendControlRequest(list, answer, 60000) != ControlStatus::Answered)
                break;
            round.longestStallMs = std::max(round.longestStallMs, msSince(start));
            ++round.beats;
            // A millisecond between beats: a stall that begins in it is still seen, less at most that.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The heartbeat goes first: the stall it sees is the explanation's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QByteArray answer;
    const auto start = Clock::now();
    round.answered = SendControlRequest(CommandRequest({ "--explain", id }), answer, 60000) == ControlStatus::Answered;
    round.answerMs = msSince(start);
    done = true;
    heartbeat.join();
    const CommandResult result = ParseAnswer(answer);
    round.answered = round.answered && result.exitCode == ExitDone;
    round.lines = static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    return round;
}

// The CPU time a process has used, in clock ticks.
long long cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until the copy is idle: its start-up run of the rules (a store it
// did not build is a new one to it) is done.
void waitIdle(pid_t pid)
{
    long long last = cpuTicks(pid);
    for (int i = 0; i < 120; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long long now = cpuTicks(pid);
        if (now - last <= 1)
            return;
        last = now;
    }
}

// The peak of a process's resident memory starts again from what it holds now.
void resetPeakOf(pid_t pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A process's peak resident memory (VmHWM) or what it holds (VmRSS), in MiB; -1 when unknown.
double memoryOf(pid_t pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::string program = argc > 1 ? argv[1] : VELNARO_BINARY_DIR "/velnaro";
    const QString store = QStringLiteral(VELNARO_BINARY_DIR "/bench-guide/queries.db");
    if (!QFile::exists(store)) {
        std::fprintf(stderr, "no store at %s: run bench_rules first\n", qPrintable(store));
        return 1;
    }
    QTemporaryDir root;
    UsePrivateFolders(root.path());
    ::setenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir().mkpath(QString::fromStdString(GuideCacheFolder()));
    QFile::link(store, QString::fromStdString(GuideStorePath()));
    QDir().mkpath(QString::fromStdString(DataFolderPath()));
    QDir().mkpath(root.path() + QStringLiteral("/config/Velnaro"));
    {
        // No guide address: the copy keeps the store as it is and runs no refresh.
        QFile list(root.path() + QStringLiteral("/list.m3u"));
        list.open(QIODevice::WriteOnly);
        list.write("#EXTM3U\n#EXTINF:0,Bench 1 TV\nudp://@127.0.0.1:1234\n");
        QFile settings(root.path() + QStringLiteral("/config/Velnaro/Velnaro.conf"));
        settings.open(QIODevice::WriteOnly);
        settings.write(("[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile="
            + root.path().toStdString() + "/list.m3u\nMaxRecordings=16\n")
                           .c_str());
    }
    GuideRule every;
    every.id = 1;
    every.title = ".";
    every.match = TitleMatch::Regex;
    SaveRules({ every });

    std::string error;
    auto opened = GuideStore::open(GuideStorePath(), error, GuideRead::Cached);
    if (!opened) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        return 1;
    }
    const int64_t now = std::time(nullptr);
    struct Target {
        const char* label;
        std::string id;
    };
    std::vector<Target> targets;
    for (const auto& [label, ahead] :
        { std::pair { "a programme a day ahead", 86400 }, { "six days ahead", 6 * 86400 } }) {
        const std::vector<GuideEntry> on = opened->onChannelBetween(1000, now + ahead, now + ahead + 3600, false);
        if (on.empty()) {
            std::fprintf(stderr, "the store has nothing %s\n", label);
            return 1;
        }
        targets.push_back({ label, on.back().id });
    }
    opened.reset();

    std::printf("== velnaro --explain ID to a running copy, one rule matching every programme (%s)\n", program.c_str());
    for (const bool window : { false, true }) {
        if (window)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const pid_t copy = window ? SpawnChild({ program }, "/dev/null", "/dev/null")
                                  : SpawnChild({ program, "--headless" }, "/dev/null", "/dev/null");
        // Listening, and past its start (a command is carried out).
        bool ready = WaitForPath(ControlSocketPath(), 20000);
        for (int i = 0; ready && i < 400; ++i) {
            QByteArray answer;
            if (SendControlRequest(CommandRequest({ "--list" }), answer, 5000) == ControlStatus::Answered
                && ParseAnswer(answer).exitCode == ExitDone)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            std::fprintf(stderr, "the copy does not listen\n");
            return 1;
        }
        waitIdle(copy);
        for (const Target& target : targets) {
            const double before = memoryOf(copy, "VmRSS:");
            resetPeakOf(copy);
            const Round round = explainWithHeartbeat(target.id);
            const double peak = memoryOf(copy, "VmHWM:");
            std::printf("%-16s %-24s answer %7.1f ms (%s, %zu lines)  longest stall %6.1f ms over %d beats"
                        "  target <= 50 ms: %s\n",
                window ? "window copy" : "headless copy", target.label, round.answerMs,
                round.answered ? "answered" : "NOT ANSWERED", round.lines, round.longestStallMs, round.beats,
                round.longestStallMs <= 50 ? "met" : "MISSED");
            std::printf("%-41s the copy's peak %.1f MiB resident (+%.1f over the %.1f it held)\n", "", peak,
                peak - before, before);
        }
        ::kill(copy, SIGTERM);
        WaitExit(copy);
        ::unlink(ControlSocketPath().c_str());
    }
    return 0;
}
