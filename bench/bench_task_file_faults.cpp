// Figures for the task file under attack:
//  1. 200 kills (SIGKILL) at random moments while a process edits the task
//     list and saves after every change: how many tasks whose save had been
//     completed were lost, and how many files were left cut or unreadable.
//  2. Saves of 1, 10, 50 and 999 tasks onto a full disk (a real tmpfs with
//     0, 4 KiB and 64 KiB free): how many files were cut or emptied.
// Run as root for part 2 (it mounts a small tmpfs); without root it says so.
#include "../tests/mock/SmallTmpfs.h"

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TTaskRecord numberedTask(long number)
{
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign("/video/task-" + std::to_string(number) + ".ts");
    task.FileType = 2;
    task.Channel = 1;
    task.AudioTrack = 1;
    task.StartTime = 47000.0 + static_cast<double>(number) / 1440.0;
    task.EndTime = task.StartTime + 0.05;
    return task;
}

long numberOf(const TTaskRecord& task)
{
    const std::string name = task.FileName.str();
    const size_t dash = name.rfind('-');
    return dash == std::string::npos ? -1 : std::atol(name.c_str() + dash + 1);
}

// The editing child: loads the list, then for ever adds a task (and drops the
// oldest beyond 300, an edit as well), saves, and reports each completed save.
[[noreturn]] void editForEver(int reportFd)
{
    LoadTaskFile();
    long next = TaskCount > 0 ? numberOf(TaskTable[TaskCount]) + 1 : 1;
    for (;;) {
        if (TaskCount == 300) {
            for (int i = 1; i < TaskCount; ++i)
                TaskTable[i] = TaskTable[i + 1];
            --TaskCount;
        }
        TaskTable[++TaskCount] = numberedTask(next);
        TaskTableChanged();
        // Only now is the task safe: its save has returned.
        [[maybe_unused]] const ssize_t n = ::write(reportFd, &next, sizeof next);
        ++next;
    }
}

void killAttack(int rounds)
{
    QTemporaryDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayUs(200, 40000);
    long lost = 0;
    int unreadable = 0;
    long saves = 0;
    for (int round = 0; round < rounds; ++round) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            editForEver(pipeFds[1]);
        }
        ::close(pipeFds[1]);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        long committed = 0;
        long value = 0;
        while (::read(pipeFds[0], &value, sizeof value) == sizeof value) {
            committed = value;
            ++saves;
        }
        ::close(pipeFds[0]);

        LoadTaskFile();
        if (!LastTaskFileWarning().empty())
            ++unreadable;
        const long newest = TaskCount > 0 ? numberOf(TaskTable[TaskCount]) : 0;
        if (committed > newest)
            lost += committed - newest;
        // Every task between the first and the newest is there, in order.
        for (int i = 2; i <= TaskCount; ++i)
            if (numberOf(TaskTable[i]) != numberOf(TaskTable[i - 1]) + 1)
                ++unreadable;
    }
    // A load writes nothing; the next save (the copy that saves) removes what a killed save left.
    LoadTaskFile();
    SaveTaskFile();
    const int leftOver = QDir(dir.path() + QStringLiteral("/Velnaro"))
                             .entryList(QDir::Files | QDir::Hidden)
                             .filter(QStringLiteral(".tmp-"))
                             .size();
    std::printf("kill attack: %d kills during %ld completed saves after edits; tasks lost: %ld; files cut, "
                "emptied or out of order: %d; unfinished temporary files left after the next save: %d\n",
        rounds, saves, lost, unreadable, leftOver);
}

void fullDisk()
{
    if (::geteuid() != 0) {
        std::printf("full disk: skipped, mounting a tmpfs needs root\n");
        return;
    }
    std::printf("full disk (tmpfs), previous file of 3 tasks, then a save of N tasks:\n");
    std::printf("  %-6s %-9s %-8s %s\n", "tasks", "free", "result", "file afterwards");
    int cut = 0;
    for (int tasks : { 1, 10, 50, 999 }) {
        for (size_t free : { size_t(0), size_t(4096), size_t(65536) }) {
            QTemporaryDir dir;
            const std::string data = dir.path().toStdString() + "/data";
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            QDir().mkpath(QString::fromStdString(data + "/Velnaro"));
            SmallTmpfs disk(data + "/Velnaro", 1024 * 1024);
            if (!disk.available()) {
                std::printf("  %s\n", disk.reason().c_str());
                return;
            }
            TaskCount = 0;
            for (int i = 1; i <= 3; ++i)
                TaskTable[++TaskCount] = numberedTask(i);
            SaveTaskFile();
            disk.fillLeaving(free);
            TaskCount = 0;
            for (int i = 1; i <= tasks; ++i)
                TaskTable[++TaskCount] = numberedTask(100 + i);
            std::string result = "saved";
            try {
                SaveTaskFile();
            } catch (const EInOutError& error) {
                result = "refused";
                const std::string message = error.what();
                const size_t colon = message.rfind(": ");
                result += " (" + message.substr(colon == std::string::npos ? 0 : colon + 2) + ")";
            }
            TaskCount = 0;
            LoadTaskFile();
            std::string after;
            if (!LastTaskFileWarning().empty() || (TaskCount != 3 && TaskCount != tasks)) {
                after = "CUT OR EMPTIED";
                ++cut;
            } else {
                after = std::to_string(TaskCount) + " whole tasks (" + (TaskCount == tasks ? "new" : "previous") + ")";
            }
            std::printf("  %-6d %-9s %-38s %s\n", tasks, (std::to_string(free / 1024) + " KiB").c_str(), result.c_str(),
                after.c_str());
        }
    }
    std::printf("full disk: files cut or emptied: %d of 12\n", cut);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    killAttack(rounds);
    fullDisk();
    return 0;
}
