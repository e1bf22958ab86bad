#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include "app/VistaFuncs.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/Texts.h"
#include "platform/DataFolder.h"
#include "platform/TerminationSignals.h"
#include "platform/TrayKind.h"
#include "sched/OutcomeJudge.h"
#include "sched/RecordingRun.h"
#include "sched/SchedulerState.h"
#include "ui/ErrorBox.h"
#include "ui/GuiResources.h"
#include "ui/GuideWindow.h"
#include "ui/QtTranslations.h"
#include "ui/RecordingsWindow.h"
#include "ui/RulesDialog.h"
#include "ui/StatusOutcomes.h"
#include "ui/TagCaptions.h"
#include "ui/TaskMarks.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <cstdio>

#include <algorithm>

TForm1* Form1 = nullptr;

namespace {

constexpr int gridColumns = 6;
const int columnWidths[gridColumns] = { 160, 64, 64, 64, 64, 160 };

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // CustomizeWindowHint: only the buttons named here (no maximize box), also on X11.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The whole program's icon: the dialogs and boxes take it from the application.
    const QIcon icon = VelnaroIcon();
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);

    QTableWidget* grid = ui->StringGrid1;
    for (int column = 0; column < gridColumns; ++column)
        grid->setColumnWidth(column, columnWidths[column]);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setFixedHeight(18);
    grid->verticalHeader()->setMinimumSectionSize(16);
    grid->verticalHeader()->setDefaultSectionSize(16);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setHorizontalHeaderItem(5, new QTableWidgetItem(QString()));
    grid->installEventFilter(this);

    CreateRecordingComponents();
    ConnectHandlers();
    InstallTaskMarks(this);
}

TForm1::~TForm1()
{
    // The dialogs are this window's children only to be transient for it:
    // they are not owned here, whoever made them deletes them.
    for (QDialog* dialog : { static_cast<QDialog*>(Form2), static_cast<QDialog*>(Form3) })
        if (dialog && dialog->parent() == this)
            dialog->setParent(nullptr);
}

void TForm1::FitColumnsToTexts()
{
    // The widths suit day-first dates, 24-hour times and the English status
    // words. Where the user's formats are longer ("23/12/2026", "10:45:00 PM")
    // or a status word of the interface language is ("Propušteno"), those
    // columns grow to show them whole, and the name column gives the room.
    QTableWidget* grid = ui->StringGrid1;
    const QFontMetrics metrics(grid->font());
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
    const TDateTime widest = ToOleDate(QDateTime(QDate(2028, 12, 28), QTime(22, 58, 58)));
    const int date = std::max(columnWidths[1], metrics.horizontalAdvance(FormatShortDate(widest)) + padding);
    const int time = std::max(columnWidths[2], metrics.horizontalAdvance(FormatLongTime(widest)) + padding);
    int status = columnWidths[4];
    for (const std::string& word :
        { std::string(StatusRecording), std::string(StatusDone), OutcomeStatusText(Outcome::Short),
            OutcomeStatusText(Outcome::Failed), OutcomeStatusText(Outcome::Missed) })
        status = std::max(status, metrics.horizontalAdvance(QString::fromStdString(word)) + padding);
    grid->setColumnWidth(1, date);
    grid->setColumnWidth(2, time);
    grid->setColumnWidth(3, time);
    grid->setColumnWidth(4, status);
    const int grown = date - columnWidths[1] + 2 * (time - columnWidths[2]) + status - columnWidths[4];
    grid->setColumnWidth(0, std::max(columnWidths[0] - grown, 96));
}

void TForm1::ConnectHandlers()
{
    connect(ui->Add, &QPushButton::clicked, this, Guarded(this, &TForm1::AddClick));
    connect(ui->Button4, &QPushButton::clicked, this, Guarded(this, &TForm1::Button4Click));
    connect(ui->Remove, &QPushButton::clicked, this, Guarded(this, &TForm1::RemoveClick));
    connect(ui->Button5, &QPushButton::clicked, this, Guarded(this, &TForm1::Button5Click));
    connect(ui->Button6, &QPushButton::clicked, this, Guarded(this, &TForm1::Button6Click));
    connect(ui->Button3, &QPushButton::clicked, this, Guarded(this, &TForm1::Button3Click));
    connect(ui->Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, Guarded(this, &TForm1::Button2Click));
    connect(ui->StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { RunHandler(this, [&] { StringGrid1HeaderClicked(column); }); });
}

void TForm1::FormCreate(const QStringList& arguments, bool rowsInViewFirst)
{
    SetVistaFont(*this);
    SetVistaFont(*ui->StringGrid1);
    SetNoSelection();

    LoadSettings();
    // Before anything can change the task list, so that a session ending while
    // start-up pumps events (the channel update) is handled once the list is
    // loaded; the handler is installed at once, the request waits in its pipe.
    m_signals = new TerminationSignals(this);
    ResetSchedulerState();
    EditingTask = false;
    TaskCount = 0;
    GUILocalize();
    UpdateSuspendButton();

    // A step that fails must not keep the window or the icon from coming up.
    QStringList problems;
    if (!LastSettingsWarning().empty())
        problems << QString::fromStdString(
            Text("ui.settings_wrong_type", { SettingsFilePath(), LastSettingsWarning() }));
    // The session may end while the channel update waits (its question, a
    // slow server): the question is answered No, the update cancelled, and
    // the program closes as usual once the task list is loaded.
    bool endRequested = false;
    const auto duringUpdate
        = connect(m_signals, &TerminationSignals::terminationRequested, this, [this, &endRequested] {
              endRequested = true;
              // Ended, not cancelled: the wait lets go at once (a transfer
              // that sends nothing would keep a cancel waiting 3 s).
              RequestChannelUpdateEnd();
              AnswerChannelUpdateQuestionNo();
          });
    m_signals->startDelivery();
    try {
        SettleChannelList(UpdatePlaylist, true);
    } catch (const std::exception& error) {
        problems << QString::fromStdString(error.what());
    }
    m_signals->pauseDelivery();
    disconnect(duringUpdate);

    LoadTaskFile();
    if (!LastTaskFileWarning().empty())
        problems << QString::fromStdString(LastTaskFileWarning());
    // The rows are filled while the grid does not draw: one layout and one
    // paint for the whole list. The list opens at its top row.
    QTableWidget* grid = ui->StringGrid1;
    grid->setUpdatesEnabled(false);
    SetGridRowCount(TaskCount + 1);
    const int rowsInView = grid->height() / grid->verticalHeader()->defaultSectionSize() + 1;
    const int filled = rowsInViewFirst ? std::min(TaskCount, rowsInView) : TaskCount;
    for (int i = 1; i <= filled; ++i)
        FillTaskRow(i);
    grid->setUpdatesEnabled(true);
    if (TaskCount == 0)
        SetNoSelection();
    else
        SetGridRow(1);

    try {
        StartScheduler();
    } catch (const std::exception& error) {
        problems << QString::fromStdString(error.what());
    }

    // Qt picks the kind of tray icon once, when the first one is made; the
    // program's own start asks the bus the same once its window is drawn.
    if (!rowsInViewFirst)
        SettleTrayKind();
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(QStringLiteral("Velnaro"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) { TrayActivated(static_cast<int>(reason)); });
    InstallRecordingsEntry(this, m_tray);
    InstallGuideEntry(this, m_tray);
    InstallRulesEntry(this, m_tray);
    // Shown even when no tray is there yet: started with the session, Velnaro
    // often comes up before the panel, and Qt puts the icon in when it does.
    m_tray->show();

    // The end of the session (SIGTERM, SIGHUP) or Ctrl+C closes like the close
    // box, but is not held up: a box still open (a failed save's) goes first,
    // and a save that fails is told on standard error instead of in a box.
    connect(m_signals, &TerminationSignals::terminationRequested, this, [this] { EndSession(); });
    m_signals->startDelivery();
    emit startedUp();

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    if (endRequested) {
        close();
        return;
    }

    const bool startHidden = !arguments.isEmpty() && arguments.first().toUpper() == QLatin1String("/MIN");
    if (startHidden)
        AppMinimize();
    else
        show();

    if (!problems.isEmpty()) {
        // The message may stay open long: the whole list is there meanwhile.
        FillTaskRows();
        ShowErrorBox(this, problems.join(QStringLiteral("\n\n")));
    }
}

void TForm1::SettleTrayKind()
{
    m_statusNotifierTray = StatusNotifierTrayInUse(QGuiApplication::platformName());
    m_trayKindSettled = true;
}

void TForm1::GUILocalize()
{
    ApplyLanguageSetting();
    ApplyQtTranslations(LanguageBase);
    TitleByTag(this);
    CaptionTagged<QPushButton>(this);
    CaptionTagged<QLabel>(this);
    // Labels fit their caption, keeping their top left corner.
    for (QLabel* label : findChildren<QLabel*>())
        if (TagOf(label) != 0)
            label->adjustSize();
    // While a recording runs the record button keeps reading "Stop" (with
    // several at once: while the selected row records).
    if (SeveralRecordingsAtOnce())
        UpdateRecordButton();
    else if (Recording)
        ui->Button2->setText(LangCaption(80));
    for (int column = 0; column <= 4; ++column)
        ui->StringGrid1->setHorizontalHeaderItem(
            column, new QTableWidgetItem(LangCaption(TagOf(ui->StringGrid1) + column)));
    FitColumnsToTexts();
    // Everything the scheduler said in the old language: the outcomes, the running recording's tooltip.
    RestateTaskOutcomes(ui->StringGrid1);
    if (Recording)
        RestateRecordingTooltip();
    // The reasons in the new language, and the padding and channels the settings may have changed.
    RequestTaskMarks(this);
    LocalizeRecordingsEntry(this);
    LocalizeGuideEntry(this);
}

QString TForm1::GridCell(int column, int row) const
{
    const QTableWidget* grid = ui->StringGrid1;
    const QTableWidgetItem* item = row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
    return item ? item->text() : QString();
}

void TForm1::SetGridCell(int column, int row, const QString& text)
{
    QTableWidget* grid = ui->StringGrid1;
    if (row == 0) {
        grid->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    QTableWidgetItem* item = grid->item(row - 1, column);
    if (item) {
        // A new status leaves no tooltip or outcome of another recording behind.
        if (item->text() != text) {
            item->setToolTip(QString());
            ForgetTaskOutcome(item);
        }
        item->setText(text);
    } else
        grid->setItem(row - 1, column, new QTableWidgetItem(text));
}

int TForm1::GridRowCount() const
{
    return ui->StringGrid1->rowCount() + 1;
}

void TForm1::SetGridRowCount(int count)
{
    ui->StringGrid1->setRowCount(std::max(count, 2) - 1);
}

int TForm1::GridRow() const
{
    const int row = ui->StringGrid1->currentRow();
    return row < 0 ? -1 : row + 1;
}

void TForm1::SetGridRow(int row)
{
    ui->StringGrid1->setCurrentCell(row - 1, 0);
    ui->StringGrid1->selectRow(row - 1);
}

void TForm1::SetNoSelection()
{
    QTableWidget* grid = ui->StringGrid1;
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
}

void TForm1::FillTaskRow(int i)
{
    const TTaskRecord& task = TaskTable[i];
    SetGridCell(0, i, QString::fromStdString(TaskRowName(task.FileName.str())));
    SetGridCell(1, i, FormatShortDate(task.StartTime));
    SetGridCell(2, i, FormatLongTime(task.StartTime));
    SetGridCell(3, i, FormatLongTime(task.EndTime));
}

void TForm1::FillTaskRows()
{
    for (int i = 1; i <= TaskCount; ++i)
        FillTaskRow(i);
}

void TForm1::UpdateSuspendButton()
{
    ui->Button6->setEnabled(SuspendMode != 0);
}

bool TForm1::TrayAvailable() const
{
    // Asked each time: a tray may come (or go) while the program runs.
    return m_trayOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TForm1::OverrideTrayAvailable(bool available)
{
    m_trayOverride = available;
}

void TForm1::AppMinimize()
{
    // Without a tray a hidden window could not be reached again: stay minimized.
    if (TrayAvailable())
        hide();
    else
        showMinimized();
}

void TForm1::ShowFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void TForm1::TrayActivated(int reason)
{
    // An XEmbed tray reports double clicks; a StatusNotifierItem tray only
    // its primary activation. Single clicks on an XEmbed tray are ignored.
    // A click during start-up (a start-up message open) asks now.
    if (!m_trayKindSettled)
        SettleTrayKind();
    const bool toggle
        = reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Trigger && m_statusNotifierTray);
    if (!toggle)
        return;
    if (isVisible() && !isMinimized())
        AppMinimize();
    else
        ShowFromTray();
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable())
        QMetaObject::invokeMethod(
            this, [this] { AppMinimize(); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->StringGrid1 && event->type() == QEvent::FocusOut)
        RunHandler(this, [&] { StringGrid1Exit(); });
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    m_closed = true;
    // A close can come while a start-up message or the first-run settings
    // dialog is open, before the main loop runs (where quit() does nothing):
    // those dialogs end with it, and main() then does not start the loop.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    qApp->quit();
}

void TForm1::EndSession()
{
    if (m_closed)
        return;
    m_sessionEnding = true;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    // After the nested loop of a box just closed has returned.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

bool TForm1::FormClose()
{
    Closing = true;
    StopPlayersForClose();
    try {
        SaveTaskFile();
    } catch (const std::exception& error) {
        // The session ends whatever the save: what could not be saved is said.
        // So does a close the user repeats after the save failed once: the
        // error is shown again, and the window no longer stays for it.
        if (m_sessionEnding || m_closeFailed) {
            std::fprintf(stderr, "velnaro: %s\n", error.what());
            if (!m_sessionEnding)
                ShowErrorBox(this, QString::fromStdString(error.what()));
            m_exitCode = 1;
            if (m_tray)
                m_tray->hide();
            ReleaseScheduler();
            return true;
        }
        m_closeFailed = true;
        // The window stays open and the program keeps running, so it must go
        // on hearing of its players: the recorder asked to stop reports its
        // end, its row reads "Done" and the next task is armed again.
        Closing = false;
        ShowErrorBox(this, QString::fromStdString(error.what()));
        return false;
    }
    if (m_tray)
        m_tray->hide();
    ReleaseScheduler();
    return true;
}
