#pragma once

// The set-up and tear-down of the GUI tests that record through a real
// window with the fake player (tools/fake-player.cpp).
#include "gui/GuiTestSupport.h"

#include "components/AppRun.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>

#include <memory>

// Settings and the scheduler's state reset, an empty task list, the fake
// player logging to `log` and writing its output as a recorder would (judged
// by its growth alone), and the environment's videos folder made.
inline void PrepareRecordingTest(const GuiTestEnvironment& env, const QString& log)
{
    ResetSettings();
    ResetSchedulerState();
    TaskCount = 0;
    TaskTable.fill(EmptyTaskRecord());
    qputenv("VELNARO_FAKE_PLAYER_LOG", log.toUtf8());
    qputenv("VELNARO_FAKE_PLAYER_WRITE", "1");
    SetMediaProbeEnabledForTests(false);
    QDir().mkpath(env.root() + QStringLiteral("/videos"));
}

// Every box closed, every player of the window ended, the window and the
// environment gone, the player back to writing nothing.
inline void EndRecordingTest(std::unique_ptr<TForm1>& form, std::unique_ptr<GuiTestEnvironment>& env)
{
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("SchedulerMessage"))
            widget->close();
    if (form) {
        for (TAppRunner* spare : SpareRecordingRunnersForTests())
            spare->TerminateProcess(0);
        form->AppRunner1->TerminateProcess(0);
        form->AppRunner2->TerminateProcess(0);
        QTest::qWait(100);
    }
    Form1 = nullptr;
    form.reset();
    env.reset();
    qunsetenv("VELNARO_FAKE_PLAYER_WRITE");
    SetMediaProbeEnabledForTests(true);
}
