// Several recordings at once through a real Velnaro: RECORDINGS local live
// streams (ffmpeg to 127.0.0.1, as the tests' LiveStream) and as many
// overlapping tasks on them, recorded by `velnaro --headless` with the real
// VLC (as the unprivileged test user, tools/vlc-as-test-user.sh). Velnaro's
// own figures, read from /proc while the windows run: CPU (share of one core)
// and wake-ups per minute (voluntary context switches of all its threads,
// threads that ended included; the involuntary ones, a busy machine's
// preemptions, are told apart), in all, per thread and per recording
// (target: <= 12 a minute per recording); then each task's outcome, its start
// against its window and its file's length against its window (ffprobe), and
// how many recorded at once. MaxRecordings is written to the settings file,
// which Velnaro reads; a scheduler that records one at a time shows the
// recordings one after another, each starting when the one before ends.
//
// A fourth argument N makes every channel lose one datagram in N (the
// player then reports each loss in its messages); BENCH_VELNARO names
// another build of the program to measure (an earlier one, to compare).
//
// bench_multi_record [RECORDINGS (default 8)] [WINDOW seconds (default 30)] [MaxRecordings (default RECORDINGS)]
//                    [LOSS: one datagram in N lost (default 0: none)]
#include "../tests/mock/LiveStream.h"
#include "../tests/mock/MediaProbe.h"
#include "../tests/mock/TestTasks.h"
#include "PrivateFolders.h"

#include "core/Journal.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/DataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const std::string program = std::getenv("BENCH_VELNARO") ? std::getenv("BENCH_VELNARO") : VELNARO_BINARY_DIR "/velnaro";

struct Usage {
    long long ticks = 0; // utime + stime of the whole process, threads that ended included
    // Voluntary context switches, the last count seen of every thread: each is a sleep that a wake-up ends.
    std::map<std::string, long long> switchesByThread;
    // Involuntary ones (preempted while it ran, on a busy machine): told apart, not wake-ups of its own.
    std::map<std::string, long long> preemptedByThread;
    std::map<std::string, long long> cpuNsByThread; // time on a processor (schedstat), the last seen of every thread
    std::map<std::string, std::string> nameOfThread; // its name (comm), to tell which thread wakes
    static long long sum(const std::map<std::string, long long>& counts)
    {
        long long total = 0;
        for (const auto& [thread, count] : counts)
            total += count;
        return total;
    }
    long long switches() const { return sum(switchesByThread); }
    long long preempted() const { return sum(preemptedByThread); }
    long long cpuNs() const { return sum(cpuNsByThread); }
};

long long processTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold blanks: the fields count from after its ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// Adds the context switches of every thread that runs now; a thread's count only grows, so the last one seen of
// a thread that has ended stays.
void sample(pid_t pid, Usage& usage)
{
    usage.ticks = std::max(usage.ticks, processTicks(pid));
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        long long count = 0;
        long long preempted = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                count = std::stoll(line.substr(line.find(':') + 1));
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                preempted = std::stoll(line.substr(line.find(':') + 1));
        }
        long long& known = usage.switchesByThread[entry->d_name];
        known = std::max(known, count);
        long long& knownPreempted = usage.preemptedByThread[entry->d_name];
        knownPreempted = std::max(knownPreempted, preempted);
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            usage.nameOfThread[entry->d_name] = name;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (schedstat >> ns) {
            long long& cpu = usage.cpuNsByThread[entry->d_name];
            cpu = std::max(cpu, ns);
        }
    }
    if (dir)
        ::closedir(dir);
}

pid_t startVelnaro(const std::string& log)
{
    // Headless, without a display: the recordings are hidden ones.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0 && std::string(*e).rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::string headless = "--headless";
    char* argv[] = { path.data(), headless.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return from.msecsTo(to) / 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = std::clamp(argc > 1 ? std::atoi(argv[1]) : 8, 1, 16);
    const int windowSeconds = std::max(argc > 2 ? std::atoi(argv[2]) : 30, 5);
    const int limit = std::clamp(argc > 3 ? std::atoi(argv[3]) : count, 1, MaxRecordingsLimit);
    const int loseOneIn = std::max(argc > 4 ? std::atoi(argv[4]) : 0, 0);
    if (::access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no program at %s (make build first)\n", program.c_str());
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    UsePrivateFolders(root.path());
    // The player runs as the test user: it must reach the videos folder and write there.
    OpenFolderToTestPlayer(root.path());
    const QString videos = root.path() + QStringLiteral("/videos");
    OpenFolderToTestPlayer(videos);

    std::vector<std::unique_ptr<LiveStream>> streams;
    QFile list(root.path() + QStringLiteral("/channels.m3u"));
    if (!list.open(QIODevice::WriteOnly))
        return 2;
    list.write("#EXTM3U\n");
    for (int i = 1; i <= count; ++i) {
        auto stream = std::make_unique<LiveStream>();
        if (loseOneIn > 0) {
            stream->enableRelay();
            stream->loseOneIn(loseOneIn);
        }
        if (!stream->start()) {
            std::fprintf(stderr, "cannot start the live stream: %s\n", stream->error().c_str());
            return 2;
        }
        list.write(("#EXTINF:-1,Channel " + std::to_string(i) + "\n" + stream->url() + "\n").c_str());
        streams.push_back(std::move(stream));
    }
    list.close();

    {
        QSettings settings(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
        settings.setValue(QStringLiteral("VLCLocation"), QString::fromStdString(TestPlayerPath()));
        settings.setValue(QStringLiteral("ChannelFile"), list.fileName());
        settings.setValue(QStringLiteral("DisplayRec"), 0);
        settings.setValue(QStringLiteral("GUILng"), QStringLiteral("ENU"));
        settings.setValue(QStringLiteral("MaxRecordings"), limit);
        settings.sync();
    }
    // What Velnaro will read, read back from its file.
    const int stored = QSettings(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat)
                           .value(QStringLiteral("MaxRecordings"))
                           .toInt();

    // Overlapping windows, one a second after the other, from a start that leaves Velnaro time to come up.
    const QDateTime first = QDateTime::currentDateTime().addSecs(8);
    TaskCount = 0;
    for (int i = 1; i <= count; ++i) {
        const QDateTime start = first.addSecs(i - 1);
        TaskTable[static_cast<size_t>(++TaskCount)] = TestTaskLasting(
            (videos + QStringLiteral("/bench %1.ts").arg(i)).toStdString(), start, windowSeconds, 2, i);
    }
    SaveTaskFile();
    const QDateTime lastEnd = first.addSecs(count - 1 + windowSeconds);

    std::this_thread::sleep_for(std::chrono::seconds(1)); // the streams run
    const std::string log = root.path().toStdString() + "/velnaro.log";
    const pid_t velnaro = startVelnaro(log);
    if (velnaro == 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 2;
    }
    std::printf(
        "%d live streams%s, %d tasks of %d s, one a second after the other; MaxRecordings=%d in the settings file\n",
        count, loseOneIn > 0 ? (" losing one datagram in " + std::to_string(loseOneIn)).c_str() : "", count,
        windowSeconds, stored);
    std::fflush(stdout);

    // Figures over the windows: from the first start to the last end; and
    // while all of them record, from 5 s after the last start to 1 s before
    // the first end, without the cost of a start or an end.
    Usage before;
    Usage during;
    bool measuring = false;
    const QDateTime steadyFrom = first.addSecs(count - 1 + 5);
    const QDateTime steadyTo = first.addSecs(windowSeconds - 1);
    std::optional<Usage> steadyStart;
    std::optional<Usage> steadyEnd;
    std::chrono::steady_clock::time_point steadyStartAt;
    std::chrono::steady_clock::time_point steadyEndAt;
    auto clock = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point measureStart;
    std::chrono::steady_clock::time_point measureEnd;
    while (QDateTime::currentDateTime() < lastEnd.addSecs(5)) {
        if (::waitpid(velnaro, nullptr, WNOHANG) == velnaro) {
            std::fprintf(stderr, "velnaro ended early; its log:\n");
            std::system(("cat '" + log + "' >&2").c_str());
            return 1;
        }
        const QDateTime now = QDateTime::currentDateTime();
        if (!measuring && now >= first) {
            sample(velnaro, before);
            during = before;
            measureStart = std::chrono::steady_clock::now();
            measuring = true;
        } else if (measuring && now <= lastEnd) {
            sample(velnaro, during);
            measureEnd = std::chrono::steady_clock::now();
        }
        if (!steadyStart && now >= steadyFrom && steadyFrom < steadyTo) {
            steadyStart = during;
            steadyStartAt = std::chrono::steady_clock::now();
        } else if (steadyStart && now <= steadyTo) {
            steadyEnd = during;
            steadyEndAt = std::chrono::steady_clock::now();
        }
        clock += std::chrono::milliseconds(500);
        std::this_thread::sleep_until(clock);
    }
    const double measured = std::chrono::duration<double>(measureEnd - measureStart).count();
    ::kill(velnaro, SIGTERM);
    int status = 0;
    ::waitpid(velnaro, &status, 0);

    // Time on a processor to the nanosecond where the threads tell it (schedstat), else in clock ticks.
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const double cpuSeconds = during.cpuNs() > 0
        ? static_cast<double>(during.cpuNs() - before.cpuNs()) / 1e9
        : static_cast<double>(during.ticks - before.ticks) / static_cast<double>(ticksPerSecond);
    const double minutes = measured / 60.0;
    const double wakeups = static_cast<double>(during.switches() - before.switches()) / minutes;
    const double preempted = static_cast<double>(during.preempted() - before.preempted()) / minutes;
    std::printf("Velnaro's own, over %.1f s of windows: CPU %.3f %% of one core (%.0f ms); %.0f wake-ups a minute, "
                "%.1f a minute per recording (target <= 12); preempted %.0f times a minute besides\n",
        measured, 100.0 * cpuSeconds / measured, cpuSeconds * 1000, wakeups, wakeups / count, preempted);

    if (steadyStart && steadyEnd && steadyEndAt > steadyStartAt) {
        const double steadyMinutes = std::chrono::duration<double>(steadyEndAt - steadyStartAt).count() / 60.0;
        const double steadyWakeups
            = static_cast<double>(steadyEnd->switches() - steadyStart->switches()) / steadyMinutes;
        std::printf("while all %d record (%.1f s, no start or end): %.0f wake-ups a minute, %.1f a minute per "
                    "recording\n",
            count, steadyMinutes * 60.0, steadyWakeups, steadyWakeups / count);
    }

    // Which of its threads woke: by thread name, the threads of one name together.
    std::map<std::string, long long> byName;
    for (const auto& [thread, count] : during.switchesByThread) {
        const auto earlier = before.switchesByThread.find(thread);
        const long long woke = count - (earlier != before.switchesByThread.end() ? earlier->second : 0);
        const auto name = during.nameOfThread.find(thread);
        byName[name != during.nameOfThread.end() ? name->second : thread] += woke;
    }
    for (const auto& [name, woke] : byName)
        if (woke > 0)
            std::printf("  thread %-16s %6.0f a minute\n", name.c_str(), static_cast<double>(woke) / minutes);

    // Each task: outcome, start against its window, file length / window.
    const std::vector<JournalEntry> journal = ReadJournal();
    std::vector<std::pair<QDateTime, QDateTime>> ran;
    std::printf("%-10s %-8s %10s %12s %10s  %s\n", "task", "outcome", "late (s)", "length (s)", "/ window", "reason");
    for (int i = 1; i <= count; ++i) {
        const std::string name = "bench " + std::to_string(i);
        const auto entry
            = std::find_if(journal.begin(), journal.end(), [&](const JournalEntry& e) { return e.task == name; });
        const std::string file = (videos + QStringLiteral("/bench %1.ts").arg(i)).toStdString();
        const double length = QFile::exists(QString::fromStdString(file)) ? ProbeMedia(file).duration : 0.0;
        if (entry == journal.end()) {
            std::printf("%-10s %-8s %10s %12.1f %9.0f%%  (no journal line)\n", name.c_str(), "-", "-", length,
                100.0 * length / windowSeconds);
            continue;
        }
        const double late
            = entry->started && entry->scheduledStart ? secondsBetween(*entry->scheduledStart, *entry->started) : 0.0;
        if (entry->started && entry->ended)
            ran.push_back({ *entry->started, *entry->ended });
        std::printf("%-10s %-8s %10.1f %12.1f %9.0f%%  %s\n", name.c_str(), entry->outcome.c_str(), late, length,
            100.0 * length / windowSeconds, entry->reason.c_str());
    }

    // How many ran at once: the most started-ended intervals of the journal that overlap.
    std::vector<std::pair<QDateTime, int>> edges;
    for (const auto& [start, end] : ran) {
        edges.push_back({ start, 1 });
        edges.push_back({ end, -1 });
    }
    std::sort(edges.begin(), edges.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
    int atOnce = 0, most = 0;
    for (const auto& edge : edges)
        most = std::max(most, atOnce += edge.second);
    std::printf("recorded at most %d at once (MaxRecordings=%d)", most, stored);
    if (most < std::min(stored, count))
        std::printf(": the scheduler records them one after another, each starting when the one before ends");
    std::printf("\n");
    return 0;
}
