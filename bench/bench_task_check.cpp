// Prints the time to check a full list of 999 tasks (the marks of the task
// list, `velnaro --check`): once tasks spread over a month with some
// overlapping, a share of them repeating, most in one folder, some in others,
// every channel in the list, padding set; and the same for one task in the
// editor (which checks the whole list with the edited task in its place).
#include "core/ChannelList.h"
#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"
#include "core/TaskWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

void Fill(const QString& root, int repeatingEvery)
{
    TaskCount = MaxTasks;
    const TDateTime base = OleNow() + 0.25;
    for (int i = 1; i <= MaxTasks; ++i) {
        TTaskRecord& t = TaskTable[static_cast<size_t>(i)];
        t = EmptyTaskRecord();
        const QString folder = root + QStringLiteral("/f%1").arg(i % 7);
        t.FileName.assign((folder + QStringLiteral("/task %1.ts").arg(i)).toStdString());
        t.FileType = 1 + i % 11;
        t.Channel = 1 + i % 50;
        t.AudioTrack = 1;
        t.StartTime = base + (i * 43 % 999) / 33.0; // ~30 a day over a month, many overlaps
        t.EndTime = t.StartTime + (30 + i % 90) / 1440.0;
        t.VideoCodec = i % 15;
        t.AudioCodec = i % 11;
        t.VideoBitrate = 4096;
        t.AudioBitrate = 192;
        t.AudioChannels = 2;
        if (repeatingEvery > 0 && i % repeatingEvery == 0)
            SetRepeatMask(t, i % 2 ? RepeatDaily : RepeatMondayToFriday);
    }
}

double MedianMs(const std::function<void()>& run, int rounds = 21)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (int f = 0; f < 7; f += 2) // some folders exist, others do not
        QDir(dir.path()).mkdir(QStringLiteral("f%1").arg(f));
    ChannelCount = 50;
    for (int c = 1; c <= ChannelCount; ++c)
        ChannelTable[static_cast<size_t>(c)]
            = { "Channel " + std::to_string(c), "udp://@239.1.1." + std::to_string(c) + ":1234" };
    VLCLocation = "/bin/true";
    StartEarly = 120;
    EndLate = 300;
    TaskCheckOptions options;
    options.wakeAvailable = true;
    struct Case {
        const char* label;
        int repeatingEvery;
    } cases[]
        = { { "999 once tasks", 0 }, { "999 tasks, every 10th repeating", 10 }, { "999 tasks, all repeating", 1 } };
    for (const Case& c : cases) {
        Fill(dir.path(), c.repeatingEvery);
        size_t problems = 0;
        const double whole = MedianMs([&] {
            const auto findings = CheckTasks(TaskTable.data(), TaskCount, options);
            problems = 0;
            for (const auto& f : findings)
                problems += f.size();
        });
        const double report = MedianMs([&] { CheckStoredTaskList(options); });
        std::printf("%-36s whole list median %7.2f ms  --check lines %7.2f ms  (%zu findings)\n", c.label, whole,
            report, problems);
    }
    std::printf("target: the whole list of 999 tasks under 20 ms\n");
    return 0;
}
