#include "ui/GuideRecord.h"

#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/GuideCommands.h"
#include "sched/GuideRuleTasks.h"
#include "sched/TaskCheckContext.h"
#include "sched/TaskCommands.h"
#include "ui/DialogsOnDemand.h"
#include "ui/GuideShared.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit2Guide.h"
#include "ui_Unit2.h"

#include <QStringList>

namespace {

// The window copy's view of the task table: a new task shows in the grid at once.
class GuideTaskHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return true; }
    std::string TaskStatus(int row) const override { return Form1 ? Form1->GridCell(4, row).toStdString() : ""; }
    void TaskAppended(int row) override
    {
        if (!Form1)
            return;
        Form1->SetGridRowCount(row + 1);
        Form1->FillTaskRow(row);
        Form1->SetGridCell(4, row, QString());
    }
    void TaskRemoved(int row) override
    {
        if (Form1)
            Form1->RemoveGridRow(row);
    }
};

// The command's lines, without the trailing break.
QString lines(const std::string& text)
{
    return QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

// What the task check finds wrong with the new task, as the task list tells it.
QString problemsOf(int row)
{
    QStringList out;
    for (const TaskFinding& finding : CheckTask(TaskTable.data(), TaskCount, row, SchedulerTaskCheckOptions(true)))
        if (finding.problem)
            out << QString::fromStdString(finding.text);
    return out.join(QLatin1Char('\n'));
}

// What the editor holds of a task's place in the guide: its channel and times.
struct EditorWindow {
    int channel = -1;
    QDate date;
    QTime start, end;
    bool operator==(const EditorWindow&) const = default;
};

EditorWindow editorWindow(const TForm2& editor)
{
    const Ui::TForm2& ui = *editor.ui;
    return { ui.ComboBox1->currentIndex(), ui.DateTimePicker1->date(), ui.DateTimePicker2->time(),
        ui.DateTimePicker3->time() };
}

} // namespace

GuideRecordOutcome RecordFromGuide(const GuideEntry& programme, bool editFirst)
{
    GuideRecordOutcome outcome;
    if (editFirst) {
        TForm2& editor = TaskEditor();
        const int before = TaskCount;
        editor.PrepareForAdding();
        if (!FillEditorFromProgramme(&editor, programme, true)) {
            outcome.error = QString::fromStdString(Text("cli.no-such-channel", { programme.channel }));
            return outcome;
        }
        const EditorWindow filled = editorWindow(editor);
        editor.exec();
        if (TaskCount > before) {
            outcome.row = TaskCount;
            outcome.problems = problemsOf(outcome.row);
            // Still the programme's channel and times (a new name or type is
            // fine): the task follows the programme as one made without the
            // editor does. Other times or channel make it the user's own task.
            if (editorWindow(editor) == filled) {
                std::optional<GuideEntry> stored;
                if (GuideStore* store = SharedGuideStore())
                    stored = store->programmeById(programme.id);
                LinkTaskToProgramme(outcome.row, stored.value_or(programme), 0);
            }
        }
        return outcome;
    }
    GuideCommandOptions options;
    options.programmeId = programme.id;
    GuideTaskHost host;
    const CommandResult result = RecordProgramme(options, host);
    if (result.exitCode != ExitDone) {
        outcome.error = lines(result.err);
        return outcome;
    }
    outcome.row = QString::fromStdString(result.out).section(QLatin1Char('\n'), 0, 0).toInt();
    if (outcome.row >= 1 && outcome.row <= TaskCount)
        outcome.problems = problemsOf(outcome.row);
    return outcome;
}
