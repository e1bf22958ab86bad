/*
 * Puts a task's outcome into the status cell itself, as a QVariant under a role of its own.
 * RestateTaskOutcomes later reads it back and makes the text and tooltip anew; a cell with no
 * valid value there is passed over.
 */
#include "ui/StatusOutcomes.h"

#include "core/PlainTextTip.h"

#include <QTableWidget>
#include <QVariant>

// QVariant::fromValue and value need this to carry a TaskOutcome.
Q_DECLARE_METATYPE(TaskOutcome)

namespace {

constexpr int statusColumn = 4;
constexpr int outcomeRole = Qt::UserRole + 1;

QString tooltipText(const TaskOutcome& outcome)
{
    return QString::fromStdString(TaskOutcomeTooltip(outcome)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void KeepTaskOutcome(QTableWidgetItem* statusCell, const TaskOutcome& outcome)
{
    if (statusCell)
        statusCell->setData(outcomeRole, QVariant::fromValue(outcome));
}

void ForgetTaskOutcome(QTableWidgetItem* statusCell)
{
    // An invalid QVariant stands for no outcome.
    if (statusCell && statusCell->data(outcomeRole).isValid())
        statusCell->setData(outcomeRole, QVariant());
}

void RestateTaskOutcomes(QTableWidget* grid)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem* cell = grid->item(row, statusColumn);
        if (!cell || !cell->data(outcomeRole).isValid())
            continue;
        const TaskOutcome outcome = cell->data(outcomeRole).value<TaskOutcome>();
        cell->setText(QString::fromStdString(TaskOutcomeStatus(outcome)));
        cell->setToolTip(PlainTextTip(tooltipText(outcome)));
    }
}
