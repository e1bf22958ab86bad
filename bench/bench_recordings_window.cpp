// Opening the recordings window with a 1 MiB journal (and a full rotated one
// beside it): the time from the request until the window has painted its
// first rows, the first opening (the window made) and the next ones (read
// anew), and how many journal lines that read. The target is at most 100 ms.
//
// bench_recordings_window [ROUNDS (default 7)]
#include "PaintSeen.h"
#include "PrivateFolders.h"
#include "core/Journal.h"
#include "sched/RecordingsModel.h"
#include "ui/RecordingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// About 1 MiB of journal lines of every outcome.
void writeJournal(const std::string& path, const QString& videos)
{
    std::string bytes;
    const char* const outcomes[] = { "done", "done", "short", "failed", "stopped", "missed" };
    const QDateTime start(QDate(2031, 1, 1), QTime(20, 0));
    // The size is tested before each entry is added, so the text ends past 1 MiB by less than one
    // line. The counter also gives each entry its own name and an hour of its own, following
    // straight on from the one before.
    for (int i = 0; bytes.size() < 1024 * 1024; ++i) {
        JournalEntry e;
        e.task = "Dnevnik " + std::to_string(i);
        e.channel = "Šport TV HD";
        e.url = "udp://@239.0.0.1:1234";
        e.scheduledStart = start.addSecs(3600LL * i);
        e.scheduledEnd = start.addSecs(3600LL * i + 3600);
        // The outcomes repeat every six entries, a third of them "done": entry 8 gives 8 % 6 = 2,
        // "short".
        e.outcome = outcomes[i % 6];
        // A missed entry keeps its start, end and file fields as they were constructed.
        if (e.outcome != "missed") {
            e.started = e.scheduledStart;
            e.ended = e.scheduledEnd;
            e.file = (videos + QStringLiteral("/Dnevnik %1.ts").arg(i)).toStdString();
            e.files = { e.file };
            e.bytes = 734003200;
        }
        e.coveredSeconds = 3300;
        e.reason = e.outcome == "done" ? "" : "the stream stopped before the end";
        bytes += FormatJournalEntry(e) + "\n";
    }
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

double openUntilPainted(TRecordingsWindow& window)
{
    PaintSeen painted;
    // Installed before Open, so that a paint during that call is seen too.
    window.Table()->viewport()->installEventFilter(&painted);
    QElapsedTimer timer;
    timer.start();
    window.Open();
    // Without a paint the loop gives up after 5 seconds, and the result is then about 5000 ms
    // rather than an error value.
    while (!painted.seen && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    window.Table()->viewport()->removeEventFilter(&painted);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, which picks its platform then. A platform set
    // by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    UsePrivateFolders(root.path());
    QApplication app(argc, argv);
    // Text that is not a number gives 0 and is raised to 1, so the list of repeat times below is
    // never empty when its median and last value are taken.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    const std::string path = JournalPath();
    writeJournal(path, root.path() + QStringLiteral("/videos"));
    writeJournal(path + ".1", root.path() + QStringLiteral("/videos"));
    const qint64 size = QFile(QString::fromStdString(path)).size();

    QElapsedTimer first;
    // Started before the constructor, so this figure includes making the window, which
    // openUntilPainted leaves out.
    first.start();
    auto* window = new TRecordingsWindow(path);
    PaintSeen painted;
    window->Table()->viewport()->installEventFilter(&painted);
    window->Open();
    while (!painted.seen && first.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
    window->Table()->viewport()->removeEventFilter(&painted);
    // Taken before the repeat openings, so the count belongs to the first one.
    const int linesRead = window->Model()->LinesRead();

    std::vector<double> again;
    for (int round = 0; round < rounds; ++round) {
        window->close();
        // Events left over from closing are handled here, outside the timed part.
        QApplication::processEvents();
        again.push_back(openUntilPainted(*window));
    }
    // Sorted, the slowest is last and the median at size / 2: index 3 of 7 rounds, or the upper
    // middle value of an even number.
    std::sort(again.begin(), again.end());
    std::printf("recordings window, journal of %.2f MiB (+ a rotated one of as much):\n", size / 1048576.0);
    std::printf(
        "  first opening (window made) until painted: %.1f ms, %d of the journal's lines read\n", firstMs, linesRead);
    std::printf("  opening again (read anew) until painted: median %.1f ms, slowest %.1f ms (target <= 100 ms)\n",
        again[again.size() / 2], again.back());
    // The window has to go before the QApplication, which is destroyed when main returns.
    delete window;
    return 0;
}
