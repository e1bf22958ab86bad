/*
 * Shows in a table what the channels have at one moment, beside it one channel's day or the hits
 * of a title search, and records the programme picked. Both views feed Select, which keeps the
 * pick in m_selected for the details pane, the record button and RecordClick. Reload is the common
 * path after a change of moment, language or store: it loads the model, restores the channel in
 * m_channelShown and fills the list. m_atNow decides whether the moment follows the clock or the
 * day and hour boxes. Text in the search box takes the list over until it is emptied.
 */
#include "ui/GuideWindow.h"

#include "core/Clock.h"
#include "core/Language.h"
#include "core/PlainTextTip.h"
#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/GuidePlanMarks.h"
#include "sched/GuideRefresh.h"
#include "sched/TaskCheckContext.h"
#include "ui/GuideNowModel.h"
#include "ui/GuideProgrammeList.h"
#include "ui/GuideRecord.h"
#include "ui/GuideShared.h"
#include "ui/QtTranslations.h"
#include "ui/RulesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

constexpr int daysShown = 8; // today and the next seven
constexpr int searchDelayMs = 150; // a pause in typing
// The most hits asked of the store; reaching it tells SearchNow that there may be more.
constexpr size_t shownResults = 300;

// Read from Clock, as DayStart and FillDayChoice do, so that "now" and "today" agree.
int64_t nowSeconds()
{
    return Clock::currentDateTime().toSecsSinceEpoch();
}

bool shiftHeld()
{
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

TGuideWindow::TGuideWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("GuideWindow"));
    m_model = new GuideNowModel(this);

    m_dayLabel = new QLabel(this);
    m_day = new QComboBox(this);
    m_day->setObjectName(QStringLiteral("DayChoice"));
    m_day->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_dayLabel->setBuddy(m_day);
    m_hourLabel = new QLabel(this);
    m_hour = new QComboBox(this);
    m_hour->setObjectName(QStringLiteral("HourChoice"));
    // An item's index is its hour (index 5 reads 05:00), so Reload can use currentIndex() as the
    // hour. Keep the order and the full 24 items.
    for (int hour = 0; hour < 24; ++hour)
        m_hour->addItem(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    m_hourLabel->setBuddy(m_hour);
    m_now = new QPushButton(this);
    m_now->setObjectName(QStringLiteral("NowButton"));
    m_searchLabel = new QLabel(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchBox"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
    m_searchLabel->setBuddy(m_search);
    m_search->installEventFilter(this);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("GuideTable"));
    // Must come before the connection to selectionModel() further down: setModel gives the view a
    // new selection model, and a connection to an earlier one would hear nothing.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    const int charWidth = fontMetrics().averageCharWidth();
    m_table->setColumnWidth(GuideNowModel::Channel, charWidth * 20);
    m_table->setColumnWidth(GuideNowModel::Now, charWidth * 34);
    m_table->installEventFilter(this);

    m_listLabel = new QLabel(this);
    m_listLabel->setObjectName(QStringLiteral("ListCaption"));
    m_listLabel->setTextFormat(Qt::PlainText);
    m_list = new GuideProgrammeList(this);
    m_list->setObjectName(QStringLiteral("ProgrammeList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("DetailsPane"));
    m_details->setReadOnly(true);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusText"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_update = new QPushButton(this);
    m_update->setObjectName(QStringLiteral("UpdateButton"));
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("RecordButton"));
    m_rules = new QPushButton(this);
    m_rules->setObjectName(QStringLiteral("RulesButton"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    for (QPushButton* button : { m_now, m_update, m_record, m_rules, m_close })
        button->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(m_dayLabel);
    top->addWidget(m_day);
    top->addSpacing(8);
    top->addWidget(m_hourLabel);
    top->addWidget(m_hour);
    top->addWidget(m_now);
    top->addStretch(1);
    top->addWidget(m_searchLabel);
    top->addWidget(m_search, 1);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_listLabel);
    sideLayout->addWidget(m_list, 3);
    sideLayout->addWidget(m_details, 2);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_table);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_update);
    bottom->addWidget(m_record);
    bottom->addWidget(m_rules);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    // Sized by the font, about 150 characters wide and 30 table rows high, so that it suits large
    // and small text alike. The splitter then gives the table three fifths, the same ratio as its
    // stretch factors.
    resize(charWidth * 150, (fontMetrics().height() + 6) * 30);
    split->setSizes({ width() * 3 / 5, width() * 2 / 5 });

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMs);
    m_minute = new QTimer(this);
    m_minute->setInterval(60 * 1000);

    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex. ShowNow
    // and ShowMoment can therefore set the boxes without a second reload and without m_atNow being
    // switched off.
    connect(m_day, &QComboBox::activated, this, [this] { ShowMoment(m_day->currentIndex(), m_hour->currentIndex()); });
    connect(m_hour, &QComboBox::activated, this, [this] { ShowMoment(m_day->currentIndex(), m_hour->currentIndex()); });
    connect(m_now, &QPushButton::clicked, this, &TGuideWindow::ShowNow);
    // Each change of the text starts the single-shot timer again, so typing a word quickly gives
    // one search, 150 ms after its last letter.
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, &TGuideWindow::SearchNow);
    // At "now" the passing minute moves the moment on, so the table is loaded again. At a chosen
    // moment the programmes stay the same and only marks and details are brought up to date.
    connect(m_minute, &QTimer::timeout, this, [this] {
        if (m_atNow)
            Reload();
        else
            TaskTableChanged();
    });
    // Select comes first because ShowChannelDay highlights the line of m_selected. During a search
    // the list keeps its hits, and the channel is only remembered for when the box is emptied.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const GuideEntry* programme = m_model->Programme(index);
        Select(programme ? std::optional<GuideEntry>(*programme) : std::nullopt);
        if (m_search->text().trimmed().isEmpty())
            ShowChannelDay(m_model->ListRow(index.row()));
        else
            m_channelShown = m_model->ListRow(index.row());
    });
    connect(m_table, &QTableView::doubleClicked, this, [this] { RecordClick(shiftHeld()); });
    connect(m_table, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { ContextMenu(m_table->viewport(), at); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (const GuideEntry* programme = m_list->CurrentProgramme())
            Select(*programme);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { RecordClick(shiftHeld()); });
    connect(m_list, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { ContextMenu(m_list->viewport(), at); });
    connect(m_record, &QPushButton::clicked, this, [this] { RecordClick(shiftHeld()); });
    connect(m_rules, &QPushButton::clicked, this, [this] { OpenRulesDialog(this); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (GuideRefresh* refresh = CurrentGuideRefresh())
            refresh->updateNow({});
        ShowStoreState();
    });
    if (GuideRefresh* refresh = CurrentGuideRefresh()) {
        connect(refresh, &GuideRefresh::statusChanged, this, [this] { ShowStoreState(); });
        // A hidden window needs no reload here, as showEvent loads the guide when it is next
        // shown.
        connect(refresh, &GuideRefresh::finished, this, [this] {
            if (isVisible())
                Reload();
        });
    }
    // Comes last because it writes to the widgets made above and fills the day box.
    Localize();
}

TGuideWindow::~TGuideWindow() = default;

// A hidden window starts afresh at the present, with no search text and no message from the last
// recording; a visible one keeps its state and just comes to the front. The state must be set
// before show(), because showEvent reads m_atNow to choose between ShowNow and Reload.
void TGuideWindow::Open()
{
    if (!isVisible()) {
        m_atNow = true;
        m_search->clear();
        m_outcome.clear();
    }
    show();
    raise();
    activateWindow();
}

void TGuideWindow::Localize()
{
    setWindowTitle(text("guidewin.title"));
    m_dayLabel->setText(text("guidewin.day"));
    m_hourLabel->setText(text("guidewin.hour"));
    m_now->setText(text("guidewin.now"));
    m_searchLabel->setText(text("guidewin.search"));
    m_search->setPlaceholderText(text("guidewin.search.hint"));
    m_update->setText(text("guidewin.update"));
    m_record->setText(text("guidewin.record"));
    m_record->setToolTip(text("guidewin.record.tip"));
    m_rules->setText(text("guidewin.rules"));
    m_close->setText(text("guidewin.close"));
    FillDayChoice();
    // The column headings come from the model, not from a widget set here; this signal makes the
    // table ask for them again.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, GuideNowModel::ColumnCount - 1);
    if (isVisible())
        Reload();
}

void TGuideWindow::FillDayChoice()
{
    // Read before clear(), which sets the index to -1; on the first fill it is -1 already and
    // becomes 0, today. The position is kept, not the date: after midnight, position 1 stands for
    // the new tomorrow.
    const int chosen = std::max(0, m_day->currentIndex());
    const QDate today = Clock::currentDateTime().date();
    m_day->clear();
    for (int day = 0; day < daysShown; ++day) {
        const QString name = ShortDay(today.addDays(day));
        m_day->addItem(day == 0 ? text("guidewin.today", { name.toStdString() })
                : day == 1      ? text("guidewin.tomorrow", { name.toStdString() })
                                : name);
    }
    m_day->setCurrentIndex(chosen);
}

// Local midnight of the chosen day, counted from today: position 2 is the day after tomorrow. A
// box without a choice counts as today.
int64_t TGuideWindow::DayStart() const
{
    const QDate date = Clock::currentDateTime().date().addDays(std::max(0, m_day->currentIndex()));
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

void TGuideWindow::ShowNow()
{
    m_atNow = true;
    // Midnight may have passed since the day names were written, so they are made again before
    // today is chosen.
    FillDayChoice();
    m_day->setCurrentIndex(0);
    m_hour->setCurrentIndex(Clock::currentDateTime().time().hour());
    Reload();
}

// m_atNow must be off before Reload, which otherwise takes the clock's time and ignores the boxes.
// Values out of range go to the nearest choice: day 9 becomes 7, hour -1 becomes 0.
void TGuideWindow::ShowMoment(int day, int hour)
{
    m_atNow = false;
    m_day->setCurrentIndex(std::clamp(day, 0, daysShown - 1));
    m_hour->setCurrentIndex(std::clamp(hour, 0, 23));
    Reload();
}

void TGuideWindow::Reload()
{
    std::string error;
    GuideStore* store = SharedGuideStore(&error);
    // Day position 1 and hour 20 give tomorrow at 20:00. The moment is built from a date and a
    // time, not by adding 20 hours to midnight, so the hour is still right on a day when the
    // clocks change.
    const int64_t moment = m_atNow
        ? nowSeconds()
        : QDateTime(QDateTime::fromSecsSinceEpoch(DayStart()).date(), QTime(m_hour->currentIndex(), 0))
              .toSecsSinceEpoch();
    // Taken before Load, so that the user's column is known whatever loading does to the table's
    // current cell. Without a current cell the Now column is used.
    const QModelIndex current = m_table->currentIndex();
    const int column = current.isValid() ? current.column() : GuideNowModel::Now;
    m_model->Load(store, moment, m_atNow);
    ShowStoreState();
    if (!store) {
        // Without a store the list, its caption and the pick are emptied, so that no programme
        // from before stays on offer for recording.
        m_list->SetProgrammes({}, false, moment);
        m_listLabel->clear();
        Select(std::nullopt);
        return;
    }
    // The same channel stays selected; the first one at the first opening.
    int row = m_model->TableRowOf(m_channelShown);
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        m_table->setCurrentIndex(m_model->index(row, column));
        m_table->scrollTo(m_model->index(row, column));
        // Called outright, not left to currentChanged: setCurrentIndex sends no signal when the
        // cell is the same as before, yet after a load that cell may hold another programme.
        ShowChannelDay(m_model->ListRow(row));
        const GuideEntry* programme = m_model->Programme(m_model->index(row, column));
        Select(programme ? std::optional<GuideEntry>(*programme) : std::nullopt);
    }
    // ShowChannelDay leaves the list alone during a search, so the hits are brought up to date
    // here.
    if (!m_search->text().trimmed().isEmpty())
        SearchNow();
}

void TGuideWindow::ShowStoreState()
{
    std::string error;
    const bool have = SharedGuideStore(&error) != nullptr;
    const GuideRefresh* refresh = CurrentGuideRefresh();
    // The button is offered only while there is no store to show, and can be pressed only when a
    // refresh exists and is not already running.
    m_update->setVisible(!have);
    m_update->setEnabled(refresh && !refresh->running());
    m_record->setEnabled(have && m_selected.has_value());
    if (!have) {
        QString state = text("guidewin.no-store", { error });
        if (refresh && refresh->running())
            state += QLatin1Char('\n') + refresh->statusText();
        m_status->setText(state);
    } else {
        // Select comes through here each time, so the last recording's message is written again
        // from m_outcome; a text set only on the label would be lost with the next error or pick.
        m_status->setText(m_outcome);
    }
}

void TGuideWindow::ShowChannelDay(int listRow)
{
    // Stored even when a search holds the list, so that emptying the search box brings back this
    // channel's day.
    m_channelShown = listRow;
    if (!m_search->text().trimmed().isEmpty())
        return;
    GuideStore* store = SharedGuideStore();
    const int64_t day = DayStart();
    std::vector<GuideEntry> programmes;
    if (store && listRow > 0)
        programmes = store->onChannelBetween(listRow, day, day + 24 * 3600, false);
    const int tableRow = m_model->TableRowOf(listRow);
    const QString channel
        = tableRow >= 0 ? m_model->index(tableRow, GuideNowModel::Channel).data().toString() : QString();
    m_listLabel->setText(text("guidewin.list.day", { channel.toStdString(), m_day->currentText().toStdString() }));
    // Filling the list and setting its line would otherwise send currentRowChanged, and its
    // handler would call Select and replace the pick made in the table.
    const QSignalBlocker quiet(m_list);
    m_list->SetProgrammes(std::move(programmes), false, day);
    if (m_selected)
        for (int line = 0; line < m_list->count(); ++line)
            if (m_list->Programmes()[static_cast<size_t>(line)].id == m_selected->id) {
                m_list->setCurrentRow(line);
                // In the middle: what comes before and after it shows too.
                m_list->scrollToItem(m_list->item(line), QAbstractItemView::PositionAtCenter);
            }
}

void TGuideWindow::SearchNow()
{
    // Reload calls this directly as well; a search still waiting on the timer would only repeat
    // this one.
    m_searchDelay->stop();
    const std::string typed = m_search->text().trimmed().toStdString();
    if (typed.empty()) {
        ShowChannelDay(m_channelShown);
        return;
    }
    GuideStore* store = SharedGuideStore();
    if (!store)
        return;
    const int64_t now = nowSeconds();
    std::vector<GuideEntry> found = store->searchTitles(typed, now, shownResults);
    // Counted before the move below hands the entries over to the list.
    const size_t count = found.size();
    const QSignalBlocker quiet(m_list);
    m_list->SetProgrammes(std::move(found), true, now);
    // 299 hits are reported as found; 300 means the limit was reached, so the caption says there
    // are many.
    m_listLabel->setText(count == 0 ? text("guidewin.search.none")
            : count >= shownResults ? text("guidewin.search.many", { std::to_string(count) })
                                    : text("guidewin.search.found", { std::to_string(count) }));
}

// If the store cannot be opened or has no programme with this id, the entry as given stays the
// pick. ShowStoreState follows the change because the record button is enabled by m_selected.
void TGuideWindow::Select(const std::optional<GuideEntry>& programme)
{
    m_selected = programme;
    // The table's and the lists' rows carry no details: the store has them.
    if (m_selected)
        if (GuideStore* store = SharedGuideStore())
            if (std::optional<GuideEntry> full = store->programmeById(m_selected->id))
                m_selected = std::move(full);
    ShowDetails();
    ShowStoreState();
}

void TGuideWindow::ShowDetails()
{
    if (!m_selected) {
        m_details->clear();
        return;
    }
    QString details = ProgrammeDetails(*m_selected);
    const GuidePlanMarks marks;
    // A programme with a task shows the task's row, file name and the problems its check finds.
    // The warning about the limit is considered only when no task has the programme.
    if (const int32_t task = marks.plannedBy(*m_selected); task > 0) {
        details += QStringLiteral("\n\n")
            + text(
                "guidewin.details.task", { std::to_string(task), TaskTable[static_cast<size_t>(task)].FileName.str() });
        for (const TaskFinding& finding : CheckTask(TaskTable.data(), TaskCount, task, SchedulerTaskCheckOptions(true)))
            if (finding.problem)
                details += QStringLiteral("\n⚠ ") + QString::fromStdString(finding.text);
    } else if (marks.markOf(*m_selected) == GuideMark::OverLimit) {
        details += QStringLiteral("\n\n⚠ ") + GuideMarkText(GuideMark::OverLimit);
    }
    m_details->setPlainText(details);
}

QString TGuideWindow::DetailsText() const
{
    return m_details->toPlainText();
}

QString TGuideWindow::StatusText() const
{
    return m_status->text();
}

// Does nothing without a pick. Cancelling the editor gives row 0 and no error, so the text stays
// empty and the previous message is cleared; a failure shows its reason.
void TGuideWindow::RecordClick(bool editFirst)
{
    if (!m_selected)
        return;
    const GuideRecordOutcome outcome = RecordFromGuide(*m_selected, editFirst);
    QString said;
    if (outcome.row > 0) {
        said = text("guidewin.recorded",
            { std::to_string(outcome.row), TaskTable[static_cast<size_t>(outcome.row)].FileName.str() });
        if (!outcome.problems.isEmpty())
            said += QLatin1Char('\n') + text("guidewin.recorded.problems", { outcome.problems.toStdString() });
    } else if (!outcome.error.isEmpty()) {
        said = text("guidewin.not-recorded", { outcome.error.toStdString() });
    }
    m_outcome = said;
    m_status->setText(said);
    TaskTableChanged();
}

// Brings marks and details in line with the task table without loading programmes again, so the
// moment and the pick stay as they are.
void TGuideWindow::TaskTableChanged()
{
    m_model->RefreshMarks();
    m_list->RefreshMarks();
    ShowDetails();
}

void TGuideWindow::ContextMenu(QWidget* view, const QPoint& at)
{
    if (view == m_table->viewport()) {
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid())
            return;
        // Makes the cell under the mouse current, so that currentChanged moves the pick there
        // before the menu acts on m_selected. A cell without a programme empties the pick, and no
        // menu opens.
        m_table->setCurrentIndex(index);
    } else {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        m_list->setCurrentItem(item);
    }
    if (!m_selected)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GuideMenu"));
    QAction* record = menu.addAction(text("guidewin.record"));
    QAction* edit = menu.addAction(text("guidewin.record.edit"));
    // A dismissed menu returns null, which matches neither action, so nothing is recorded.
    const QAction* chosen = menu.exec(view->mapToGlobal(at));
    if (chosen == record || chosen == edit)
        RecordClick(chosen == edit);
}

void TGuideWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // At "now" the day and hour boxes must be set to the present too, which ShowNow does; a chosen
    // moment is kept and only loaded again.
    if (m_atNow)
        ShowNow();
    else
        Reload();
    // Runs only between showing and hiding, so a hidden window does no work each minute; hideEvent
    // stops it.
    m_minute->start();
}

void TGuideWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_minute->stop();
}

void TGuideWindow::keyPressEvent(QKeyEvent* event)
{
    // A key arrives here when the focused child has not used it. Escape together with a modifier
    // is passed on like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TGuideWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The store reads its title index on the first search: while the user
    // is about to type, not after the first letter.
    if (watched == m_search && event->type() == QEvent::FocusIn)
        if (GuideStore* store = SharedGuideStore())
            store->searchTitles("\x01", nowSeconds(), 1);
    if ((watched == m_table || watched == m_list) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RecordClick(key->modifiers() & Qt::ShiftModifier);
            // Ends the event, so that the view does not act on Enter as well. The keypad's Enter
            // counts too, and Shift opens the editor first, as with a double click.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
