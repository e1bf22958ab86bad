/*
 * Carries changes of the task table over to the main window's grid, and reads statuses back from
 * it. Without a main window, the calls do nothing or return an empty text.
 */
#include "app/WindowCommands.h"

#include "core/Texts.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

std::string WindowCommandHost::TaskStatus(int row) const
{
    return Form1 ? Form1->GridCell(4, row).toStdString() : std::string();
}

void WindowCommandHost::TaskAppended(int row)
{
    if (!Form1)
        return;
    // Grid rows count from 0, so row 3 needs four of them, and the row must exist before it is
    // filled.
    Form1->SetGridRowCount(row + 1);
    Form1->FillTaskRow(row);
    Form1->SetGridCell(4, row, QString());
}

void WindowCommandHost::TaskRemoved(int row)
{
    if (Form1)
        Form1->RemoveGridRow(row);
}

std::string WindowCommandHost::RowsLocked() const
{
    return Form2 && Form2->isVisible() ? Text("cli.editor-open") : std::string();
}

CommandResult ShowWindowForSecondStart()
{
    if (Form1)
        Form1->ShowFromTray();
    return {};
}
