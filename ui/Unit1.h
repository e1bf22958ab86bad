#pragma once

// The main window: the task list.
//
//   Label1       "Scheduled tasks:"
//   StringGrid1  the tasks, one row each: name, date, start, end, status
//   Add          add a task (the task editor)
//   Button4      edit the current task
//   Remove       delete the current task
//   Button5      delete every task whose start has passed
//   Button6      suspend now (enabled when SuspendMode is not 0)
//   Button3      settings
//   Label2       a fixed text
//   Button1      view the current task's channel live
//   Button2      record / stop (with MaxRecordings above 1: the selected row's)
//
// Grid rows are numbered as the task table: row i (1..TaskCount) shows
// TaskTable[i]; row 0 is the header. The handlers live in the files named
// beside them, one job each.

#include "sched/Scheduler.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class TAppRunner;
class TerminationSignals;

namespace Ui {
class TForm1;
}

// The scheduler reaches the window only through SchedulerView.
class TForm1 : public QWidget, public SchedulerView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up: settings, language, channel list, tasks, scheduler, tray, and
    // the window shown or hidden ("/MIN" as the first argument). With
    // rowsInViewFirst only the rows the grid shows at first are filled before
    // the window is shown (a long list would hold up its first frame), and
    // FillTaskRows fills the others once the window is drawn; a start-up
    // message fills them before it opens. rowsInViewFirst also leaves the
    // question of the tray's kind to SettleTrayKind, once the window is drawn.
    void FormCreate(const QStringList& arguments, bool rowsInViewFirst = false);
    // Whether the tray icon is a StatusNotifierItem, as Qt decided when it
    // made the icon: a question to the session bus.
    void SettleTrayKind();

    // What start-up puts off until after the first frame: the keep-awake lock
    // (a round trip to logind) and the wake timer's last steps (the wake
    // helper); the wake notice, if any, comes then.
    void CompleteStartAfterFirstFrame();

    // The captions of the current language.
    Q_INVOKABLE void GUILocalize();

    // The grid, by task-table row numbers (1-based; 0 is the header).
    QString GridCell(int column, int row) const;
    void SetGridCell(int column, int row, const QString& text);
    int GridRowCount() const; // header included, at least 2
    void SetGridRowCount(int count);
    int GridRow() const; // current row, -1 when none
    void SetGridRow(int row); // selects the whole row
    void SetNoSelection(); // no row highlighted, current row -1
    void FillTaskRow(int i);
    // Every task row from the table (rows already filled stay as they are).
    void FillTaskRows();
    // Widens the date, time and status columns where the user's formats or
    // the interface language's status words need it (at each GUILocalize).
    void FitColumnsToTexts();

    // Enables Button6 exactly when SuspendMode is not 0.
    void UpdateSuspendButton();

    // Hides into the tray (or minimizes where there is no tray).
    void AppMinimize();
    // Shows, restores and raises the window (the tray, a second start).
    void ShowFromTray();
    bool TrayAvailable() const;
    // Tests: decide before FormCreate whether a tray counts as available.
    void OverrideTrayAvailable(bool available);
    // Whether the tray icon is a StatusNotifierItem (decided with the icon).
    bool StatusNotifierTray() const { return m_statusNotifierTray; }
    // True once the close sequence has run to its end (the program ends).
    bool HasClosed() const { return m_closed; }
    // 1 when the task list could not be saved at the close.
    int ExitCode() const { return m_exitCode; }
    // The end of the session: closes even when the save fails (app/ and the signals).
    void EndSession();

    // Channel list settling: ChannelListPath from ChannelFile, the update of a
    // remote list when runUpdate is true (the UI stays live meanwhile), then
    // LoadChannelList. [Unit1Settings.cpp]
    void SettleChannelList(bool runUpdate, bool atStartup = false);
    // Answers an open channel-update question No (the session is ending).
    static void AnswerChannelUpdateQuestionNo();

    // Handlers of the buttons and components.
    void AddClick(); // [Unit1TaskList.cpp]
    void Button4Click();
    void RemoveClick();
    void Button5Click();
    void StringGrid1Exit();
    void StringGrid1HeaderClicked(int column);
    void SortTasksByColumn(int column);
    void DeleteTaskAt(int i);
    // The grid's part of a deletion: the table has already lost row i.
    void RemoveGridRow(int i);
    // Deletes the given rows (ascending) from the table and the grid at once.
    void RemoveTaskRows(const std::vector<int>& rows);
    void Button3Click(); // [Unit1Settings.cpp]
    void Button1Click(); // [Unit1Recording.cpp]
    void Button2Click();
    void Button6Click();
    void AppRunner1Terminated();
    void AppRunner2Terminated();
    void Timer1Timer();
    // With several recordings at once: Button2 reads "Stop" when the selected
    // row records and "Record" otherwise.
    void UpdateRecordButton();
    static bool SeveralRecordingsAtOnce();

    std::unique_ptr<Ui::TForm1> ui;
    TAppRunner* AppRunner1 = nullptr;
    TAppRunner* AppRunner2 = nullptr;
    QTimer* Timer1 = nullptr;

    // SchedulerView [Unit1Recording.cpp]: status cell, Record/Stop caption,
    // and messages that must not block (a non-modal box).
    void ShowTaskStatus(int row, const std::string& text) override;
    void ShowRecordCaption(const std::string& caption) override;
    void TellUser(const std::string& message) override;
    // The status cell's tooltip, and the tray's notification of a recording
    // that did not go as planned.
    void ShowTaskTooltip(int row, const std::string& text) override;
    void ShowTaskOutcome(int row, const TaskOutcome& outcome) override;
    void NotifyUser(const std::string& title, const std::string& message) override;
    // Tests: notifications go here in place of the tray's message.
    void SetTrayMessageHandler(std::function<void(const QString& title, const QString& message)> handler);
    void TellUserCommand(const std::string& message, const std::string& command) override;
    void ShowError(const std::string& message) override; // the error box

signals:
    // Start-up has loaded the task list and armed the scheduler: commands
    // from outside can be served from now on.
    void startedUp();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The close sequence; false when the task file could not be saved.
    bool FormClose();
    void TrayActivated(int reason);
    void ConnectHandlers();
    // TaskTable and the grid's rows := the rows sourceRows name (1-based), in
    // that order; TaskCount := their number. [Unit1TaskList.cpp]
    void ArrangeTaskRows(const std::vector<int>& sourceRows);

    // Recording components and scheduler [Unit1Recording.cpp].
    void CreateRecordingComponents();
    void StartScheduler(); // wake timer, first ScheduleNextTask
    void StopPlayersForClose(); // live view ended, recorder asked to finish
    void ReleaseScheduler(); // wake cancelled, timer released

    QSystemTrayIcon* m_tray = nullptr;
    TerminationSignals* m_signals = nullptr;
    std::optional<bool> m_trayOverride;
    std::function<void(const QString&, const QString&)> m_trayMessageHandler;
    bool m_closed = false;
    bool m_wakeTimerComplete = false;
    bool m_sessionEnding = false;
    bool m_closeFailed = false;
    int m_exitCode = 0;
    bool m_statusNotifierTray = false;
    bool m_trayKindSettled = false;
};

extern TForm1* Form1;

// The order in which an exchange sort over keys leaves them: for i from the
// first to the next-to-last, for each later j, the two are exchanged when the
// key at i is greater than the key at j. order[k] is the 0-based index, before
// the sort, of the element that ends at k. [Unit1TaskList.cpp]
std::vector<int> ExchangeSortOrder(std::vector<int> keys);
