// Task list operations on a full list (999 tasks), offscreen:
//  - sorting by each column (a header click: SortTasksByColumn + ScheduleNextTask),
//  - "Delete old" (Button5Click) with every task in the past,
// beside two anchors measured in the same run on the same texts:
// QTableWidget::sortItems on a 999 x 6 table, and std::stable_sort of the
// rows with the same case-insensitive QCollator. Each figure includes what
// follows in the same pass of the event loop (the task marks' fresh look, the
// repaint); the handler alone is shown beside it. Target: at most 16 ms each.
//
// bench_task_list [ROUNDS (default 7)] [TASKS (default 999)]
#include "PrivateFolders.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Figures {
    std::vector<double> values;
    void add(double ms) { values.push_back(ms); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? -1 : v[v.size() / 2];
    }
    double min() const { return values.empty() ? -1 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? -1 : *std::max_element(values.begin(), values.end()); }
};

void print(const char* what, const Figures& f, const Figures* anchor = nullptr)
{
    std::printf("  %-44s median %8.2f ms  (min %8.2f, max %8.2f)", what, f.median(), f.min(), f.max());
    if (anchor && anchor->median() > 0)
        std::printf("  ratio %.1f", f.median() / anchor->median());
    std::printf("\n");
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Tasks with names that repeat (equal keys) and dates spread over months.
void fillTable(int tasks, std::mt19937& random, double base)
{
    static const char* const names[] = { "News", "news", "Film", "Šport", "čaj", "Alpha", "beta", "Zoo" };
    TaskCount = 0;
    for (int i = 1; i <= tasks; ++i) {
        TTaskRecord task = EmptyTaskRecord();
        const std::string name = std::string(names[random() % 8]) + " " + std::to_string(random() % 40);
        task.FileName.assign("/home/user/Videos/" + name + ".ts");
        task.FileType = 2;
        task.Channel = 1;
        task.AudioTrack = 1;
        task.StartTime = base + static_cast<double>(random() % 90) + static_cast<double>(random() % 48) / 48.0;
        task.EndTime = task.StartTime + 0.05;
        TaskTable[static_cast<size_t>(++TaskCount)] = task;
    }
}

void fillGrid(TForm1& form)
{
    form.SetGridRowCount(TaskCount + 1);
    for (int i = 1; i <= TaskCount; ++i) {
        form.FillTaskRow(i);
        form.SetGridCell(4, i, i % 7 == 0 ? QStringLiteral("Done") : QString());
    }
    form.SetGridRow(1);
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir root;
    UsePrivateFolders(root.path());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int tasks = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 999) : 999;

    TForm1 form;
    form.show();
    QApplication::processEvents();
    std::mt19937 random(15);
    const double future = OleNow() + 30;
    const double past = OleNow() - 200;

    Figures sortColumn[6];
    Figures sortHandler[6];
    Figures sortItems;
    Figures stableSort;
    Figures deleteOld;
    Figures deleteOldHandler;
    for (int round = 0; round < rounds; ++round) {
        for (int column = 0; column < 6; ++column) {
            fillTable(tasks, random, future);
            fillGrid(form);
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            form.StringGrid1HeaderClicked(column);
            sortHandler[column].add(msSince(timer));
            QApplication::processEvents(); // the task marks' fresh look and the repaint that follow
            sortColumn[column].add(msSince(timer));
        }

        // Anchor 1: Qt's own sort of a table of the same texts.
        fillTable(tasks, random, future);
        fillGrid(form);
        {
            QTableWidget table(tasks, 6);
            for (int i = 1; i <= tasks; ++i)
                for (int c = 0; c < 6; ++c)
                    table.setItem(i - 1, c, new QTableWidgetItem(form.GridCell(c, i)));
            table.show();
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            table.sortItems(0);
            QApplication::processEvents();
            sortItems.add(msSince(timer));
        }
        // Anchor 2: a stable sort of the rows' texts with the same collation.
        {
            std::vector<QString> keys;
            for (int i = 1; i <= tasks; ++i)
                keys.push_back(form.GridCell(0, i));
            QElapsedTimer timer;
            timer.start();
            QCollator collator { QLocale() };
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<int> order(static_cast<size_t>(tasks));
            for (int i = 0; i < tasks; ++i)
                order[static_cast<size_t>(i)] = i;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return collator.compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
            });
            stableSort.add(msSince(timer));
        }

        fillTable(tasks, random, past);
        fillGrid(form);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        form.Button5Click();
        deleteOldHandler.add(msSince(timer));
        QApplication::processEvents();
        deleteOld.add(msSince(timer));
        if (TaskCount != 0) {
            std::fprintf(stderr, "Delete old left %d tasks\n", TaskCount);
            return 1;
        }
    }

    std::printf("task list, %d tasks, %d rounds (offscreen); target <= 16 ms each\n", tasks, rounds);
    static const char* const headers[] = { "name", "date", "start", "end", "status", "empty" };
    for (int column = 0; column < 6; ++column) {
        const std::string what = std::string("sort by column ") + std::to_string(column) + " (" + headers[column] + ")";
        print(what.c_str(), sortColumn[column], &sortItems);
        print("  of which the sort itself", sortHandler[column]);
    }
    print("Delete old, every task past", deleteOld);
    print("  of which Delete old itself", deleteOldHandler);
    print("anchor: QTableWidget::sortItems", sortItems);
    print("anchor: std::stable_sort with QCollator", stableSort);
    return 0;
}
