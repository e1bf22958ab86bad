#include "ui/TaskMarks.h"

#include "core/NextEvent.h"
#include "core/OleDate.h"
#include "core/PlainTextTip.h"
#include "core/RepeatSchedule.h"
#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/WakeTimer.h"
#include "sched/RepeatAdvance.h"
#include "sched/RunningRecordings.h"
#include "sched/Scheduler.h"
#include "sched/TaskCheckContext.h"
#include "ui/GuiResources.h"
#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

namespace {

constexpr int markedColumns = 4; // name, date, start, end: the status cell's tooltip is its outcome's
constexpr int pendingMs = 30;
// How long a fresh look waits at most for the window's first frame.
constexpr int firstFrameBoundMs = 250;
constexpr const char* objectNameOfMarks = "TaskMarks";

// Lives as a child of the main window: the pending fresh look. The look that
// follows the clock comes with the keep-awake timer's minute (RefreshTaskMarks).
class TaskMarks : public QObject {
public:
    explicit TaskMarks(TForm1* form)
        : QObject(form)
        , m_form(form)
    {
        setObjectName(QLatin1String(objectNameOfMarks));
        // A little after the change: the list is painted first, and a burst of changes is looked at
        // once. At start-up the window's first frame comes first, however long the list.
        m_pending.setSingleShot(true);
        connect(&m_pending, &QTimer::timeout, this, [this] { PendingLook(); });
        form->installEventFilter(this);
        QAbstractItemModel* model = form->ui->StringGrid1->model();
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { Request(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Request(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Request(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Request(); });
    }

    void Request()
    {
        if (m_refreshing)
            return;
        // The look comes a moment after the last change. A burst of thousands
        // of cells (the start-up fill) moves this time stamp, not the timer.
        m_sinceChange.start();
        if (!m_pending.isActive())
            m_pending.start(pendingMs);
    }

    void Refresh()
    {
        m_pending.stop();
        m_refreshing = true;
        MarkRows();
        UpdateTray();
        m_refreshing = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_sinceShown.isValid())
            m_sinceShown.start();
        if (event->type() == QEvent::Paint && !m_framed) {
            m_framed = true;
            m_form->removeEventFilter(this);
            // A look held for the first frame follows it.
            if (m_pending.isActive())
                m_pending.start(pendingMs);
        }
        return false;
    }

private:
    void PendingLook()
    {
        const qint64 quiet = m_sinceChange.elapsed();
        if (quiet < pendingMs) {
            m_pending.start(static_cast<int>(pendingMs - quiet));
            return;
        }
        // Shown but not drawn yet: the look waits for the first frame (or the bound).
        const bool drawing = !m_framed && m_form->isVisible() && !m_form->isMinimized();
        const qint64 wait = drawing && m_sinceShown.isValid() ? firstFrameBoundMs - m_sinceShown.elapsed() : 0;
        if (wait > 0)
            m_pending.start(static_cast<int>(wait));
        else
            Refresh();
    }

    void MarkRows()
    {
        QTableWidget* grid = m_form->ui->StringGrid1;
        const auto findings = CheckTasks(TaskTable.data(), TaskCount, SchedulerTaskCheckOptions());
        for (int row = 1; row < m_form->GridRowCount(); ++row) {
            QStringList lines;
            bool problem = false;
            bool repeating = false;
            if (row <= TaskCount) {
                for (const TaskFinding& f : findings[static_cast<size_t>(row)]) {
                    lines << QString::fromStdString(f.text);
                    problem = problem || f.problem;
                }
                const uint8_t mask = RepeatMask(TaskTable[static_cast<size_t>(row)]);
                repeating = mask != 0;
                if (repeating)
                    lines << QString::fromStdString(Text("check.repeats", { RepeatDaysText(mask) }));
            }
            const QString tip = PlainTextTip(lines.join(QLatin1Char('\n')));
            for (int column = 0; column < markedColumns; ++column) {
                QTableWidgetItem* item = grid->item(row - 1, column);
                if (!item) {
                    if (tip.isEmpty())
                        continue;
                    item = new QTableWidgetItem;
                    grid->setItem(row - 1, column, item);
                }
                if (item->toolTip() != tip)
                    item->setToolTip(tip);
            }
            SetIcon(grid, row, 0, problem || repeating ? MarkIcon(problem, repeating) : QIcon());
        }
    }

    // Made when a row first needs one, then kept: the same icon (one cache
    // key) is known as unchanged, and a fresh look after a sort sets nothing
    // again. A list without marks never reads the pictures.
    const QIcon& MarkIcon(bool problem, bool repeating)
    {
        if (m_warning.isNull()) {
            // Velnaro's own pictures: the style's would read the icon theme's whole index.
            m_warning = ::MarkIcon("warning");
            m_repeats = ::MarkIcon("repeat");
            m_both = WithBadge(m_warning, m_repeats);
        }
        return problem && repeating ? m_both : problem ? m_warning : m_repeats;
    }

    // The warning with a small repeat mark in its lower right corner.
    static QIcon WithBadge(const QIcon& icon, const QIcon& badge)
    {
        constexpr int size = 16;
        constexpr int badgeSize = 10;
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, icon.pixmap(size, size));
        painter.drawPixmap(size - badgeSize, size - badgeSize, badge.pixmap(badgeSize, badgeSize));
        painter.end();
        return QIcon(pixmap);
    }

    static void SetIcon(QTableWidget* grid, int row, int column, const QIcon& icon)
    {
        QTableWidgetItem* item = grid->item(row - 1, column);
        if (!item && icon.isNull())
            return;
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(row - 1, column, item);
        }
        if (item->icon().isNull() != icon.isNull() || item->icon().cacheKey() != icon.cacheKey())
            item->setIcon(icon);
    }

    // "Monday to Friday", "Daily", or the days: "Mo, We, Fr".
    static std::string RepeatDaysText(uint8_t mask)
    {
        if (mask == RepeatDaily)
            return Text("check.repeat_daily");
        if (mask == RepeatMondayToFriday)
            return Text("check.repeat_weekdays");
        std::string days;
        for (int day = 1; day <= 7; ++day)
            if (mask & (1u << (day - 1)))
                days += (days.empty() ? "" : ", ") + Text("check.day_" + std::to_string(day));
        return days;
    }

    void UpdateTray()
    {
        QSystemTrayIcon* tray = m_form->findChild<QSystemTrayIcon*>();
        if (!tray)
            return;
        const WakeTimer* timer = CurrentWakeTimer();
        const QString tip = PlainTextTip(
            QString::fromStdString(NextEventText(OleNow(), timer && timer->WakesSystem(), RunningRecordings())));
        if (tray->toolTip() != tip)
            tray->setToolTip(tip);
    }

    TForm1* m_form;
    QIcon m_warning;
    QIcon m_repeats;
    QIcon m_both;
    QTimer m_pending;
    QElapsedTimer m_sinceChange; // since the last change asked for a look
    QElapsedTimer m_sinceShown; // since the window was first shown
    bool m_framed = false; // the window has been painted once
    bool m_refreshing = false;
};

TaskMarks* MarksOf(TForm1* form)
{
    // Found by name: the helper has no meta-object of its own to be told apart by.
    QObject* found
        = form ? form->findChild<QObject*>(QLatin1String(objectNameOfMarks), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TaskMarks*>(found);
}

} // namespace

void InstallTaskMarks(TForm1* form)
{
    if (!form || MarksOf(form))
        return;
    new TaskMarks(form);
    QPointer<TForm1> window(form);
    // A recording that starts or ends (by hand or by schedule) changes what the others wait for.
    SetRecordingsChangedListener([window] {
        if (window)
            RequestTaskMarks(window);
    });
    // A repeating task moved on by the scheduler: its row shows the next occurrence.
    SetRepeatingTaskMovedListener([window](int32_t task) {
        if (!window || task < 1 || task > TaskCount)
            return;
        window->FillTaskRow(task);
        RequestTaskMarks(window);
    });
}

void RequestTaskMarks(TForm1* form)
{
    if (TaskMarks* marks = MarksOf(form))
        marks->Request();
}

void RefreshTaskMarks(TForm1* form)
{
    if (TaskMarks* marks = MarksOf(form))
        marks->Refresh();
}
