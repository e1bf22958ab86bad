// Start-up benchmark: the time from process start to the main window shown,
// and the resident memory once the program idles. Starts build/velnaro
// offscreen with private XDG folders, a configured profile, 20 tasks and a
// 100-channel list; the program reports its first paint (CLOCK_MONOTONIC) to
// the file named by VELNARO_REPORT_SHOWN. Targets: under 300 ms, under 40 MB.
#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int rounds = 10;
constexpr double targetMs = 300.0;
constexpr double targetMb = 40.0;

long long monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

void prepareProfile(const QString& root)
{
    QByteArray list = "#EXTM3U\n";
    for (int i = 1; i <= 100; ++i)
        list += "#EXTINF:-1," + QByteArray("Channel ") + QByteArray::number(i) + "\nudp://@239.0.0."
            + QByteArray::number(i) + ":1234\n";
    writeFile(root + QStringLiteral("/list.m3u"), list);
    writeFile(root + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + root.toUtf8() + "/list.m3u\nGUILng=SLV\n");

    QByteArray tasks(308, '\0');
    tasks[0] = 9;
    tasks.replace(1, 9, "VELNARO15");
    for (int i = 1; i <= 20; ++i) {
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign("/home/user/Videos/Recording " + std::to_string(i) + ".ts");
        task.FileType = 2;
        task.Channel = i;
        task.AudioTrack = 1;
        task.StartTime = 80000.0 + i; // in the future, so the scheduler arms a wake
        task.EndTime = 80000.0 + i + 0.05;
        tasks.append(reinterpret_cast<const char*>(&task), sizeof task);
    }
    writeFile(root + QStringLiteral("/data/Velnaro/velnaro.dat"), tasks);
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(
        root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A figure of /proc/PID/status in kB, such as "VmRSS" (all resident pages,
// the shared libraries' included) or "RssAnon" (the program's own memory).
long statusKb(pid_t pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

struct Result {
    double shownMs = -1;
    double residentMb = -1;
    double anonymousMb = -1;
};

Result runOnce(const std::string& program)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    prepareProfile(root);
    const QString reportPath = root + QStringLiteral("/shown");

    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("XDG_", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0
            || text.rfind("VELNARO_REPORT_SHOWN=", 0) == 0)
            continue;
        variables.push_back(text);
    }
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back("XDG_CONFIG_HOME=" + (root + QStringLiteral("/config")).toStdString());
    variables.push_back("XDG_DATA_HOME=" + (root + QStringLiteral("/data")).toStdString());
    variables.push_back("XDG_RUNTIME_DIR=" + (root + QStringLiteral("/runtime")).toStdString());
    variables.push_back("VELNARO_REPORT_SHOWN=" + reportPath.toStdString());
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string argument0 = program;
    char* argv[] = { argument0.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    Result result;
    pid_t pid = 0;
    const long long started = monotonicNs();
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(failed));
        return result;
    }

    // Wait for the report (at most 10 s); the figure is the program's own
    // time stamp, so the polling interval does not enter it.
    long long shownAt = 0;
    for (int i = 0; i < 10000 && shownAt == 0; ++i) {
        QFile report(reportPath);
        if (report.open(QIODevice::ReadOnly)) {
            const QByteArray line = report.readLine().trimmed();
            if (line.startsWith("shown "))
                shownAt = line.mid(6).toLongLong();
        }
        if (shownAt == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (shownAt != 0) {
        result.shownMs = static_cast<double>(shownAt - started) / 1e6;
        // Idle: the start-up is over and the event loop waits.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        result.residentMb = static_cast<double>(statusKb(pid, "VmRSS")) / 1024.0;
        result.anonymousMb = static_cast<double>(statusKb(pid, "RssAnon")) / 1024.0;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : VELNARO_BINARY_DIR "/velnaro";
    std::vector<double> shown;
    std::vector<double> resident;
    std::printf("velnaro start-up, %d runs (offscreen, 20 tasks, 100 channels)\n", rounds);
    for (int round = 1; round <= rounds; ++round) {
        const Result result = runOnce(program);
        std::printf("  run %2d: window shown after %7.1f ms, resident %6.1f MB when idle (%.1f MB anonymous)\n", round,
            result.shownMs, result.residentMb, result.anonymousMb);
        if (result.shownMs < 0)
            return 1;
        shown.push_back(result.shownMs);
        resident.push_back(result.residentMb);
    }
    const double shownMedian = median(shown);
    const double residentMedian = median(resident);
    std::printf("start to window shown: median %.1f ms, min %.1f ms, max %.1f ms (target < %.0f ms)\n", shownMedian,
        *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()), targetMs);
    std::printf("resident memory idle:  median %.1f MB, max %.1f MB (target < %.0f MB)\n", residentMedian,
        *std::max_element(resident.begin(), resident.end()), targetMb);
    return 0;
}
