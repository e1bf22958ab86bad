#pragma once

// The main window (Form1) made from the settings and task file a test writes, for the main window's GUI
// test files.

#include "gui/GuiTestSupport.h"
#include "gui/TestFiles.h"
#include "mock/TestTasks.h"

#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "platform/TrayKind.h"
#include "sched/OutcomeJudge.h"
#include "sched/RecordingRun.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A transport-stream task on the first channel.
inline TTaskRecord task(const std::string& name, TDateTime start, TDateTime end)
{
    return TestTask(name, start, end, 2);
}

// 31 March 2024.
inline constexpr TDateTime day = 45382.0;
inline constexpr TDateTime hour = 1.0 / 24.0;

// What the test files of these windows share: the set-up and clean-up of each test and the helpers
// that reach the windows.
class MainWindowFixture {
protected:
    void setUp();
    void tearDown();

    // Settings that keep the first-run settings dialog away, and the language.
    void writeSettings(const QByteArray& extra = {});
    TForm1* createForm(const QStringList& arguments, std::optional<bool> tray = std::nullopt);

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

inline void MainWindowFixture::setUp()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    ResetSettings();
    ResetSchedulerState();
    TaskCount = 0;
    TaskTable.fill(EmptyTaskRecord());
}

inline void MainWindowFixture::tearDown()
{
    // Close boxes a failing test may have left.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    Form1 = nullptr;
    m_form.reset();
    QLocale::setDefault(QLocale::system());
    m_env.reset();
}

inline void MainWindowFixture::writeSettings(const QByteArray& extra)
{
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + m_env->root().toUtf8() + "/list.m3u\n" + extra);
}

inline TForm1* MainWindowFixture::createForm(const QStringList& arguments, std::optional<bool> tray)
{
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    if (tray)
        m_form->OverrideTrayAvailable(*tray);
    m_form->FormCreate(arguments);
    return m_form.get();
}
