#pragma once

#include "mock/TestTasks.h"

#include "core/TaskFile.h"
#include "sched/Scheduler.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the tasks straight into the task table and the main window's grid (Form1), one row each: the first
// row is current, and an empty list leaves no row selected.
inline void ShowTasks(const std::vector<TTaskRecord>& tasks)
{
    TaskCount = static_cast<int32_t>(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i)
        TaskTable[i + 1] = tasks[i];
    Form1->SetGridRowCount(TaskCount + 1);
    for (int i = 1; i <= TaskCount; ++i)
        Form1->FillTaskRow(i);
    if (TaskCount > 0)
        Form1->SetGridRow(1);
    else
        Form1->SetNoSelection();
}

// Creates the main window and the task editor (Form1, Form2) as the program does at start-up, for the
// tests of one file to share.
inline void CreateMainWindowAndEditor()
{
    Form1 = new TForm1;
    Form1->FormCreate({});
    Form2 = new TForm2;
    Form2->FormCreate();
}

// Ends the scheduler's run (its timer and wake) first, as the program does when it closes, then deletes
// both windows.
inline void DestroyMainWindowAndEditor()
{
    ReleaseScheduler();
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

// The file names of the tasks in the task file on disk, in file order.
inline QStringList TaskNamesOnDisk()
{
    QFile file(QString::fromStdString(TaskFilePath()));
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("(no task file)") };
    const QByteArray bytes = file.readAll();
    QStringList names;
    for (qsizetype offset = 308; offset + 308 <= bytes.size(); offset += 308)
        names << QString::fromUtf8(bytes.mid(offset + 1, static_cast<unsigned char>(bytes[offset])));
    return names;
}
