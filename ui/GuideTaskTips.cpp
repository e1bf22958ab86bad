/*
 * Adds the guide's programmes to the tooltips of the task grid. An event filter on the grid's
 * viewport catches the tooltip request, turns the cell under the mouse into a task row, asks
 * GuideTaskTipLines for the text and shows it below the cell's own. Without a task or programmes
 * the event passes on and the grid shows its usual tooltip.
 */
#include "ui/GuideTaskTips.h"

#include "core/OleDate.h"
#include "core/PlainTextTip.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "ui/GuideShared.h"

#include <QEvent>
#include <QHelpEvent>
#include <QStringList>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>

namespace {

// More would not fit on a screen; the rest is named by its number.
constexpr size_t mostLines = 12;

class TaskTipFilter : public QObject {
public:
    TaskTipFilter(QTableWidget* grid)
        : QObject(grid)
        , m_grid(grid)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_grid->indexAt(help->pos());
        // Grid rows count from 0 and tasks from 1: grid row 4 is task 5. Outside the cells the row
        // becomes 0, which the check below turns away.
        const int row = index.isValid() ? index.row() + 1 : 0;
        if (row < 1 || row > TaskCount)
            return false;
        const QString programmes = GuideTaskTipLines(row);
        if (programmes.isEmpty())
            return false;
        // The cell's own tooltip is kept as its text (the marks make it plain already).
        const QTableWidgetItem* item = m_grid->item(index.row(), index.column());
        QString own = item ? item->toolTip() : QString();
        if (Qt::mightBeRichText(own)) {
            QTextDocument document;
            document.setHtml(own);
            own = document.toPlainText();
        }
        const QString tip = own.isEmpty() ? programmes : own + QStringLiteral("\n\n") + programmes;
        QToolTip::showText(
            help->globalPos(), PlainTextTip(tip), static_cast<QWidget*>(watched), m_grid->visualRect(index));
        // Ends the event here; otherwise the grid would handle it too and put the cell's own
        // tooltip in place of this one.
        return true;
    }

private:
    QTableWidget* m_grid;
};

} // namespace

QString GuideTaskTipLines(int row)
{
    if (row < 1 || row > TaskCount)
        return {};
    const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
    // A task whose channel is not above 0 does not even open the store.
    GuideStore* store = task.Channel > 0 ? SharedGuideStore() : nullptr;
    if (!store)
        return {};
    const int64_t start = FromOleDate(task.StartTime).toSecsSinceEpoch();
    const int64_t end = FromOleDate(task.EndTime).toSecsSinceEpoch();
    const std::vector<GuideEntry> on = store->onChannelBetween(task.Channel, start, end, false);
    if (on.empty())
        return {};
    QStringList lines { QString::fromStdString(Text("guidewin.tip.heading")) };
    for (size_t i = 0; i < on.size() && i < mostLines; ++i)
        lines << ProgrammeLine(on[i]);
    // With 15 programmes, 12 are listed and the last line tells of the other 3.
    if (on.size() > mostLines)
        lines << QString::fromStdString(Text("guidewin.tip.more", { std::to_string(on.size() - mostLines) }));
    return lines.join(QLatin1Char('\n'));
}

void InstallGuideTaskTips(QWidget* mainWindow)
{
    auto* grid = mainWindow->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    if (!grid)
        return;
    // Tooltip events of the cells reach the viewport, not the grid, and their position is in the
    // coordinates indexAt expects. The grid owns the filter, so both go together.
    grid->viewport()->installEventFilter(new TaskTipFilter(grid));
}
