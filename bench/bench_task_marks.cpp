// Prints the time the task list's marks take for 999 tasks (the check of the
// whole list, then the icons and tooltips of every row and the tray tooltip):
// the work that follows each change of the list, once per pass of the event
// loop. Offscreen.
#include "core/ChannelList.h"
#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "ui/TaskMarks.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    Form1 = new TForm1;
    ChannelCount = 50;
    for (int c = 1; c <= ChannelCount; ++c)
        ChannelTable[static_cast<size_t>(c)] = { "Channel " + std::to_string(c), "udp://@239.1.1.1:1234" };
    VLCLocation = "/bin/true";
    EndLate = 300;
    TaskCount = MaxTasks;
    const TDateTime base = OleNow() + 1;
    for (int i = 1; i <= MaxTasks; ++i) {
        TTaskRecord& t = TaskTable[static_cast<size_t>(i)];
        t = EmptyTaskRecord();
        t.FileName.assign((dir.path() + QStringLiteral("/task %1.ts").arg(i)).toStdString());
        t.FileType = 1 + i % 11;
        t.Channel = 1 + i % 50;
        t.StartTime = base + (i * 43 % 999) / 33.0;
        t.EndTime = t.StartTime + (30 + i % 90) / 1440.0;
        t.AudioCodec = i % 11;
        if (i % 10 == 0)
            SetRepeatMask(t, RepeatDaily);
    }
    Form1->SetGridRowCount(TaskCount + 1);
    for (int i = 1; i <= TaskCount; ++i)
        Form1->FillTaskRow(i);
    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        RefreshTaskMarks(Form1);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("marks of 999 tasks: slowest %7.2f ms, median %7.2f ms, best %7.2f ms\n", times.back(),
        times[times.size() / 2], times.front());
    delete Form1;
    Form1 = nullptr;
    return 0;
}
