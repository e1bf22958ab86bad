// What making the dialogs on first use costs: the time from the first click
// on "Add" (or "Settings") until the task editor (or the settings dialog) has
// painted, in a fresh process each round (the cold case a user meets once
// per run), beside the second opening of the same dialog (made already).
//
// bench_dialogs [ROUNDS (default 7)]
#include "PaintSeen.h"
#include "PrivateFolders.h"
#include "core/Settings.h"
#include "ui/DialogsOnDemand.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Milliseconds from now until the dialog has painted itself once, shown
// without its modal loop (the loop adds nothing to the figure).
double openUntilPainted(QDialog& dialog, QElapsedTimer& timer)
{
    PaintSeen watch;
    dialog.installEventFilter(&watch);
    dialog.show();
    while (!watch.seen && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    dialog.removeEventFilter(&watch);
    dialog.hide();
    return ms;
}

int measureOnce(int argc, char** argv)
{
    QApplication app(argc, argv);
    VLCLocation = "/usr/bin/vlc";
    ChannelFile = "/nonexistent.m3u";
    TForm1 form;
    form.show();
    QApplication::processEvents();
    double figures[4] = {};
    for (int time = 0; time < 2; ++time) {
        QElapsedTimer timer;
        timer.start();
        figures[time * 2] = openUntilPainted(TaskEditor(), timer);
        timer.restart();
        figures[time * 2 + 1] = openUntilPainted(SettingsDialog(), timer);
    }
    std::printf("%.3f %.3f %.3f %.3f\n", figures[0], figures[1], figures[2], figures[3]);
    delete Form3;
    delete Form2;
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--once")
        return measureOnce(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir root;
    UsePrivateFolders(root.path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> figures[4];
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(QString::fromLocal8Bit(argv[0]), { QStringLiteral("--once") });
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "a measuring round failed\n");
            return 1;
        }
        double values[4] = {};
        if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &values[0], &values[1],
                &values[2], &values[3])
            != 4) {
            std::fprintf(stderr, "a measuring round printed no figures\n");
            return 1;
        }
        for (int i = 0; i < 4; ++i)
            figures[i].push_back(values[i]);
    }
    auto line = [&](const char* what, int index) {
        const auto [low, high] = std::minmax_element(figures[index].begin(), figures[index].end());
        std::printf("  %-44s median %7.2f ms  (min %7.2f, max %7.2f)\n", what, median(figures[index]), *low, *high);
    };
    std::printf("dialogs made on first use, %d fresh processes (offscreen), click until painted\n", rounds);
    line("task editor, first opening (made now)", 0);
    line("settings dialog, first opening (made now)", 1);
    line("task editor, second opening", 2);
    line("settings dialog, second opening", 3);
    return 0;
}
