// TForm1: recording, live view, suspend and the keep-awake timer. The logic
// lives in sched/Scheduler; these handlers connect it to the window.
#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include "components/AppRun.h"
#include "core/PlainTextTip.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/WakeTimer.h"
#include "sched/RunningRecordings.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"
#include "ui/ErrorBox.h"
#include "ui/NoticeBox.h"
#include "ui/StatusOutcomes.h"
#include "ui/TagCaptions.h"
#include "ui/TaskMarks.h"
#include "ui/Unit3.h"

#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

void TForm1::CreateRecordingComponents()
{
    AppRunner1 = new TAppRunner(this);
    AppRunner1->setObjectName(QStringLiteral("AppRunner1"));
    AppRunner1->OnTerminated = [this](TAppRunner*) { RunHandler(this, [this] { AppRunner1Terminated(); }); };
    AppRunner2 = new TAppRunner(this);
    AppRunner2->setObjectName(QStringLiteral("AppRunner2"));
    AppRunner2->OnTerminated = [this](TAppRunner*) { RunHandler(this, [this] { AppRunner2Terminated(); }); };

    // The keep-awake timer runs from creation, in every scheduler state.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler(this, [this] { Timer1Timer(); }); });
    Timer1->start();

    // A window destroyed without its close sequence (tests) must not stay the
    // scheduler's view: let go of the scheduler with the runner.
    connect(AppRunner1, &QObject::destroyed, AppRunner1,
        [view = static_cast<SchedulerView*>(this)] { DetachScheduler(view); });

    // With several recordings at once the Record button acts on the selected row.
    connect(ui->StringGrid1, &QTableWidget::currentCellChanged, this, [this] { UpdateRecordButton(); });
}

bool TForm1::SeveralRecordingsAtOnce()
{
    return MaxRecordings > 1;
}

void TForm1::UpdateRecordButton()
{
    if (!SeveralRecordingsAtOnce())
        return;
    const int row = GridRow();
    bool records = false;
    for (const RunningRecording& recording : RunningRecordings())
        records = records || (row >= 1 && recording.task == row);
    ui->Button2->setText(LangCaption(records ? 80 : TagOf(ui->Button2)));
}

void TForm1::StartScheduler()
{
    AttachScheduler(this, AppRunner1, AppRunner2);
    // The alarm timer costs nothing to try. The wake helper, a process to
    // start and ask, is tried only after the first frame
    // (CompleteStartAfterFirstFrame): until then a plain timer holds the next
    // wake. The keep-awake lock is taken then too.
    std::unique_ptr<WakeTimer> timer = CreateAlarmWakeTimer();
    m_wakeTimerComplete = timer != nullptr;
    if (!timer)
        timer = CreatePlainWakeTimer();
    CreateSchedulerWakeTimer(std::move(timer));
    // Outcomes from the journal and the windows missed meanwhile come first.
    ReportWindowsAtStart();
    ScheduleNextTask();
}

void TForm1::CompleteStartAfterFirstFrame()
{
    if (HasClosed())
        return;
    KeepAwakeTick();
    if (m_wakeTimerComplete)
        return;
    m_wakeTimerComplete = true;
    // All three steps now; the user is told once when none can wake the computer.
    CreateSchedulerWakeTimer();
}

void TForm1::StopPlayersForClose()
{
    ::StopPlayersForClose();
}

void TForm1::ReleaseScheduler()
{
    Timer1->stop();
    ::ReleaseScheduler();
}

void TForm1::Button1Click()
{
    ViewButtonPressed(GridRow());
}

void TForm1::Button2Click()
{
    RecordButtonPressed(GridRow());
}

void TForm1::Button6Click()
{
    SuspendButtonPressed();
}

void TForm1::AppRunner1Terminated()
{
    RecorderTerminated();
}

void TForm1::AppRunner2Terminated()
{
    ViewerTerminated();
}

void TForm1::Timer1Timer()
{
    KeepAwakeTick();
    // The marks and the tray's next event follow the clock: looked at in the
    // same wake-up, not on a minute timer of their own.
    RefreshTaskMarks(this);
}

void TForm1::ShowTaskStatus(int row, const std::string& text)
{
    // The scheduler hands over the text as shown: "Rec" and "Done" as they
    // stand, the other outcomes already in the interface language.
    if (row >= 1 && row < GridRowCount())
        SetGridCell(4, row, QString::fromStdString(text));
}

void TForm1::ShowRecordCaption(const std::string& caption)
{
    // With several at once the caption is the selected row's.
    if (SeveralRecordingsAtOnce())
        UpdateRecordButton();
    else
        ui->Button2->setText(QString::fromStdString(caption));
}

void TForm1::TellUser(const std::string& message)
{
    ShowNoticeBox(this, QString::fromStdString(message));
}

void TForm1::TellUserCommand(const std::string& message, const std::string& command)
{
    const QString text = QString::fromStdString(message);
    const QString line = QString::fromStdString(command);
    // Not under the settings dialog (the first start opens it at once): after it.
    if (Form3 && Form3->isVisible()) {
        connect(
            Form3, &QDialog::finished, this, [this, text, line] { ShowNoticeBox(this, text, line); },
            Qt::SingleShotConnection);
        return;
    }
    ShowNoticeBox(this, text, line);
}

void TForm1::ShowTaskTooltip(int row, const std::string& text)
{
    if (row < 1 || row >= GridRowCount())
        return;
    if (QTableWidgetItem* item = ui->StringGrid1->item(row - 1, 4))
        item->setToolTip(
            PlainTextTip(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
}

void TForm1::ShowTaskOutcome(int row, const TaskOutcome& outcome)
{
    ShowTaskStatus(row, TaskOutcomeStatus(outcome));
    ShowTaskTooltip(row, TaskOutcomeTooltip(outcome));
    if (row >= 1 && row < GridRowCount())
        KeepTaskOutcome(ui->StringGrid1->item(row - 1, 4), outcome);
}

void TForm1::NotifyUser(const std::string& title, const std::string& message)
{
    const QString caption = QString::fromStdString(title);
    const QString text = QString::fromStdString(message);
    if (m_trayMessageHandler) {
        m_trayMessageHandler(caption, text);
        return;
    }
    // Through the tray: freedesktop notifications where the desktop has them.
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(caption, text, QSystemTrayIcon::Warning, 15000);
}

void TForm1::SetTrayMessageHandler(std::function<void(const QString& title, const QString& message)> handler)
{
    m_trayMessageHandler = std::move(handler);
}

void TForm1::ShowError(const std::string& message)
{
    ShowErrorBox(isVisible() ? this : nullptr, QString::fromStdString(message));
}
