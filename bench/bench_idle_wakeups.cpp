// Idle wake-ups: how often Velnaro's threads wake up while nothing happens,
// started hidden ("/MIN", offscreen) and headless, beside the minimal Qt tray
// program (bench/anchor/minimal_tray.cpp), all three at once with the same
// 20 future tasks. A wake-up is a thread put to sleep again after running:
// the voluntary context switches of all its threads, read
// from /proc (reading them does not wake the process). Measured after a
// settling time; target: at most 1 a minute for the hidden window.
// Only the voluntary switches count: a thread preempted while it runs (the
// machine is busy) was not woken for it.
//
// bench_idle_wakeups [SECONDS (default 185)] [VELNARO (default build/velnaro)]
#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Start-up leaves one timer of its own that fires once, half a minute on.
constexpr int settleSeconds = 40;

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// One XDG world per program: settings, a channel list and 20 tasks of the coming weeks.
void prepare(const QString& root)
{
    QByteArray list = "#EXTM3U\n";
    for (int i = 1; i <= 100; ++i)
        list += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nudp://@239.0.0." + QByteArray::number(i) + ":1234\n";
    writeFile(root + QStringLiteral("/list.m3u"), list);
    writeFile(root + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + root.toUtf8() + "/list.m3u\n");
    QByteArray tasks(308, '\0');
    tasks[0] = 9;
    tasks.replace(1, 9, "VELNARO15");
    const double now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    for (int i = 1; i <= 20; ++i) {
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign("/home/user/Videos/Recording " + std::to_string(i) + ".ts");
        task.FileType = 2;
        task.Channel = i;
        task.AudioTrack = 1;
        task.StartTime = now + 7 + i;
        task.EndTime = task.StartTime + 0.05;
        tasks.append(reinterpret_cast<const char*>(&task), sizeof task);
    }
    writeFile(root + QStringLiteral("/data/Velnaro/velnaro.dat"), tasks);
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const QString& root)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("XDG_", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0
            || text.rfind("WAYLAND_DISPLAY=", 0) == 0)
            continue;
        variables.push_back(text);
    }
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    for (const char* name : { "CONFIG", "DATA" })
        variables.push_back(std::string("XDG_") + name + "_HOME=" + (root + QLatin1Char('/')).toStdString()
            + (std::strcmp(name, "CONFIG") == 0 ? "config" : "data"));
    variables.push_back("XDG_RUNTIME_DIR=" + (root + QStringLiteral("/runtime")).toStdString());
    variables.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent");
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The voluntary context switches of all threads of a process so far: one for each sleep after a wake-up.
long long switches(pid_t pid)
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(id) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

struct Measured {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    QTemporaryDir dir;
    pid_t pid = -1;
    long long before = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::max(30, std::atoi(argv[1])) : 185;
    const std::string velnaro = argc > 2 ? argv[2] : VELNARO_BINARY_DIR "/velnaro";
    Measured runs[] = {
        { "velnaro /MIN (hidden window)", velnaro, { "/MIN" }, {}, -1, 0 },
        { "velnaro --headless", velnaro, { "--headless" }, {}, -1, 0 },
        { "anchor (minimal Qt tray program)", VELNARO_BINARY_DIR "/anchor-minimal-tray", { "/MIN" }, {}, -1, 0 },
    };
    for (Measured& run : runs) {
        const QString root = run.dir.path();
        prepare(root);
        QDir(root).mkpath(QStringLiteral("runtime"));
        ::chmod((root + QStringLiteral("/runtime")).toLocal8Bit().constData(), 0700);
        run.pid = spawn(run.program, run.arguments, root);
        if (run.pid < 0) {
            std::fprintf(stderr, "cannot start %s\n", run.program.c_str());
            return 1;
        }
    }
    std::printf("idle wake-ups over %d s, after %d s to settle\n", seconds, settleSeconds);
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
    for (Measured& run : runs)
        run.before = switches(run.pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double hidden = 0;
    for (Measured& run : runs) {
        const long long count = switches(run.pid) - run.before;
        const double perMinute = static_cast<double>(count) * 60.0 / seconds;
        if (&run == &runs[0])
            hidden = perMinute;
        std::printf("  %-36s %5lld wake-ups, %6.2f a minute\n", run.name, count, perMinute);
        ::kill(run.pid, SIGTERM);
        int status = 0;
        ::waitpid(run.pid, &status, 0);
    }
    std::printf("  hidden window: %.2f a minute (target <= 1)%s\n", hidden, hidden <= 1.0 ? "" : "  MISSED");
    return 0;
}
