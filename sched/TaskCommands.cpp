/*
 * Carries out the parsed task commands: RunTaskCommand picks one, and the result comes back as an
 * exit code with text for the two output streams, not printed here. Adding and removing work on
 * the global TaskTable, whose rows count from 1 to TaskCount, in a fixed order: check, change,
 * save, then tell the host and the scheduler. A failed save puts the table back before the host
 * hears of anything. Starting and stopping a recording goes through the scheduler and needs a host
 * in which it runs.
 */
#include "sched/TaskCommands.h"

#include "core/ChannelList.h"
#include "core/FileNameEntry.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "sched/CommandJson.h"
#include "sched/GuideCommands.h"
#include "sched/GuideExplain.h"
#include "sched/GuideRuleTasks.h"
#include "sched/PlayerCommand.h"
#include "sched/RunningRecordings.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "sched/TaskCheckContext.h"

#include <QCollator>
#include <QLocale>

#include <numeric>
#include <vector>

namespace {

// For a request that is wrong in itself, such as a row that does not exist; notDone is for a valid
// one that cannot be carried out now.
CommandResult usage(const std::string& message)
{
    return { ExitUsage, {}, message + "\n" };
}

CommandResult notDone(const std::string& message)
{
    return { ExitNotDone, {}, message + "\n" };
}

// The channel by its name (as written, then without regard to case), or by
// its number in the list; 0 when there is none.
int32_t findChannel(const std::string& wanted)
{
    // An exact name comes first, so a channel named "5" is found before the fifth channel of the
    // list.
    for (int32_t i = 1; i <= ChannelCount; ++i)
        if (ChannelTable[static_cast<size_t>(i)].Name == wanted)
            return i;
    // At most four digits, so std::stoi below can neither throw nor overflow; "0012" gives 12,
    // while "12345" is only compared as a name.
    bool digits = !wanted.empty() && wanted.size() <= 4;
    for (char c : wanted)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const int32_t number = std::stoi(wanted);
        // A short number outside the list ends the search here with 0; it is not tried as a name
        // again.
        return number >= 1 && number <= ChannelCount ? number : 0;
    }
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString name = QString::fromStdString(wanted);
    for (int32_t i = 1; i <= ChannelCount; ++i)
        if (collator.compare(QString::fromStdString(ChannelTable[static_cast<size_t>(i)].Name), name) == 0)
            return i;
    return 0;
}

// Saves the table; on failure the change is undone by the caller.
std::string trySave()
{
    // Turns the exception of a failed save into its text; an empty string tells the caller that
    // the table was saved.
    try {
        TaskTableChanged();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

CommandResult listTasks(TaskCommandHost& host, bool json)
{
    CommandResult result;
    if (json) {
        result.out = TaskListJson([&host](int row) { return host.TaskStatus(row); });
        return result;
    }
    for (int row = 1; row <= TaskCount; ++row)
        result.out += TaskListLine(row, host.TaskStatus(row)) + "\n";
    return result;
}

CommandResult addTask(const AddTaskOptions& options, TaskCommandHost& host)
{
    BuiltTask built = BuildTaskRecord(options);
    if (!built.error.empty())
        return usage(built.error);
    return AppendTask(built.task, host);
}

} // namespace

CommandResult AppendTask(const TTaskRecord& task, TaskCommandHost& host)
{
    if (TaskCount >= MaxTasks)
        return notDone(LangText(MsgTaskListFull));
    // Rows are 1-based, so the new last row is the old count plus one; the limit was checked
    // above, before the table is written to.
    const int row = TaskCount + 1;
    TaskTable[static_cast<size_t>(row)] = task;
    TaskCount = row;
    if (const std::string error = trySave(); !error.empty()) {
        // Lowering the count is enough to undo: the record stays in its slot, but rows beyond
        // TaskCount do not belong to the list.
        TaskCount = row - 1;
        return notDone(Text("cli.not-saved", { error }));
    }
    // Only after the save, so the host never shows a row that had to be taken back.
    host.TaskAppended(row);
    // Only a running scheduler plans (and reports windows that passed).
    if (host.SchedulerRuns())
        ScheduleNextTask();
    // What the editor would ask about, told instead: the task is added all the same.
    CommandResult result { ExitDone, std::to_string(row) + "\n", {} };
    // Findings that are not problems are left out, and the exit code stays ExitDone even with
    // warnings.
    for (const TaskFinding& finding :
        CheckTask(TaskTable.data(), TaskCount, row, SchedulerTaskCheckOptions(host.SchedulerRuns())))
        if (finding.problem)
            result.err += Text("cli.add.warning", { std::to_string(row), finding.text }) + "\n";
    return result;
}

namespace {

CommandResult removeTask(int32_t row, TaskCommandHost& host)
{
    if (row < 1 || row > TaskCount)
        return usage(Text("cli.no-such-row", { std::to_string(row), std::to_string(TaskCount) }));
    if (const std::string locked = host.RowsLocked(); !locked.empty())
        return notDone(locked);
    // Kept because the shift below overwrites this row, and a failed save has to put it back.
    const TTaskRecord removed = TaskTable[static_cast<size_t>(row)];
    for (int k = row; k < TaskCount; ++k)
        TaskTable[static_cast<size_t>(k)] = TaskTable[static_cast<size_t>(k) + 1];
    --TaskCount;
    if (const std::string error = trySave(); !error.empty()) {
        // Runs from the end downwards so that no row is overwritten before it was copied. With A B
        // C D and row 2 removed, the table holds A C D; D goes back to row 4, C to row 3, and then
        // B to row 2.
        for (int k = TaskCount; k >= row; --k)
            TaskTable[static_cast<size_t>(k) + 1] = TaskTable[static_cast<size_t>(k)];
        TaskTable[static_cast<size_t>(row)] = removed;
        ++TaskCount;
        return notDone(Text("cli.not-saved", { error }));
    }
    host.TaskRemoved(row);
    // The scheduler follows the task it refers to, as after Delete in the window.
    std::vector<int32_t> newIndexOfOld(static_cast<size_t>(TaskCount) + 2);
    // TaskCount is already lowered, so the size of TaskCount + 2 covers index 0 and every old row.
    // With four rows and row 2 removed, the map becomes 0, 1, 0, 2, 3: the removed row maps to 0
    // and the later ones move up by one.
    std::iota(newIndexOfOld.begin(), newIndexOfOld.end(), 0);
    newIndexOfOld[static_cast<size_t>(row)] = 0;
    for (size_t i = static_cast<size_t>(row) + 1; i < newIndexOfOld.size(); ++i)
        newIndexOfOld[i] = static_cast<int32_t>(i) - 1;
    // Comes before the planning below, which has to start from the new row numbers.
    TaskRowsMoved(newIndexOfOld);
    if (host.SchedulerRuns())
        ScheduleNextTask();
    return {};
}

CommandResult recordTask(int32_t row, TaskCommandHost& host)
{
    if (row < 1 || row > TaskCount)
        return usage(Text("cli.no-such-row", { std::to_string(row), std::to_string(TaskCount) }));
    if (!host.SchedulerRuns())
        return notDone(Text("cli.record.no-copy"));
    // One at a time: any recording holds the recorder; with several, a row
    // that records already (Record would stop it).
    const auto rowRecords = [row] {
        for (const RunningRecording& recording : RunningRecordings())
            if (recording.task == row)
                return true;
        return false;
    };
    // The busy message names the row that is in the way: with a single recorder that is NextTask,
    // otherwise the requested row itself.
    if (Recording && (MaxRecordings <= 1 || rowRecords()))
        return notDone(Text("cli.record.busy", { std::to_string(MaxRecordings <= 1 ? NextTask : row) }));
    // No result is taken from this call, so the list of running recordings is asked again
    // afterwards to see whether the row really started.
    RecordButtonPressed(row);
    if (!rowRecords())
        return notDone(Text("cli.record.failed", { std::to_string(row) }));
    return {};
}

std::string historyTime(const std::optional<QDateTime>& moment)
{
    // The dash keeps the column filled when a moment is unknown.
    return moment ? moment->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : std::string("-");
}

std::string coveredText(double seconds)
{
    // Fractions of a second are dropped and hours are neither padded nor wrapped at a day: 3725.9
    // gives 1:02:05 and 90000 gives 25:00:00.
    const long long whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// The journal, oldest first: readable (tab-separated, as --list), or its
// lines as JSON for machines; filtered by outcome and start.
CommandResult history(const ParsedCommandLine& command)
{
    CommandResult result;
    const bool json = command.json;
    // The filter arrives as an OLE date and is converted once, before the loop; without one, no
    // start limit is passed on.
    const std::optional<QDateTime> since
        = command.historySince ? std::optional<QDateTime>(FromOleDate(*command.historySince)) : std::nullopt;
    for (const JournalEntry& entry : ReadJournal()) {
        if (!HistoryEntryShown(entry, command.historyOutcome, since))
            continue;
        if (json) {
            result.out += FormatJournalEntry(entry) + "\n";
            continue;
        }
        // An entry without an actual start or end shows the scheduled one instead, and "-" only
        // when both are absent.
        result.out += historyTime(entry.started ? entry.started : entry.scheduledStart) + "\t"
            + historyTime(entry.ended ? entry.ended : entry.scheduledEnd) + "\t" + entry.outcome + "\t"
            + EscapedField(entry.task) + "\t" + EscapedField(entry.channel) + "\t" + EscapedField(entry.file) + "\t"
            + std::to_string(entry.bytes) + "\t" + coveredText(entry.coveredSeconds) + "\t" + EscapedField(entry.reason)
            + "\n";
    }
    return result;
}

// Row 0: every recording; any other row: only that task's.
CommandResult stopRecording(int32_t row, TaskCommandHost& host)
{
    // Only the upper bound is checked, since row 0 is a valid request here.
    if (row > TaskCount)
        return usage(Text("cli.no-such-row", { std::to_string(row), std::to_string(TaskCount) }));
    // Without a running scheduler StopRecordings is not called at all. Finding nothing to stop is
    // no failure: the exit code stays ExitDone and the message goes to standard error.
    switch (host.SchedulerRuns() ? StopRecordings(row) : StopResult::NothingRecords) {
    case StopResult::Stopped:
        return {};
    case StopResult::RowNotRecording:
        return { ExitDone, {}, Text("cli.stop.row-not-recording", { std::to_string(row) }) + "\n" };
    case StopResult::NothingRecords:
        break;
    }
    return { ExitDone, {}, Text("cli.stop.nothing") + "\n" };
}

} // namespace

std::string TaskListLine(int row, const std::string& status)
{
    const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
    // Appended field by field: GCC 12 at -O3 warns wrongly about chains of string +.
    std::string channel;
    // A channel number outside the list is shown as itself, for example "#7" when there are five
    // channels, and does not index the table.
    if (task.Channel >= 1 && task.Channel <= ChannelCount)
        channel = ChannelTable[static_cast<size_t>(task.Channel)].Name;
    else
        channel.append("#").append(std::to_string(task.Channel));
    std::string line = std::to_string(row);
    for (const std::string& field :
        { FormatLocalDateTime(task.StartTime), FormatLocalDateTime(task.EndTime), EscapedField(channel),
            EscapedField(task.FileName.str()), FormatRepeatDays(RepeatMask(task)), EscapedField(status) })
        line.append("\t").append(field);
    return line;
}

BuiltTask BuildTaskRecord(const AddTaskOptions& options)
{
    BuiltTask built;
    const int32_t channel = findChannel(options.channel);
    if (channel == 0) {
        // An empty channel list gets its own message, as no name or number could have matched.
        built.error = ChannelCount == 0 ? Text("cli.no-channels", { options.channel })
                                        : Text("cli.no-such-channel", { options.channel });
        return built;
    }
    // The editor's checks of the name: something to name the file by, and a
    // name the player can record into whole.
    if (TaskRowName(options.file).empty() || options.file.size() > 255) {
        built.error = Text("cli.bad-file-name", { options.file });
        return built;
    }
    // The name checks run one after another and the first that fails gives the error; built.task
    // is not filled until all have passed.
    if (!IsRecordableFileName(options.file)) {
        built.error = LangText(MsgUnrecordableName);
        return built;
    }
    if (const std::string problem = FileNameEntryProblem(options.file); !problem.empty()) {
        built.error = problem;
        return built;
    }
    // A reference into the result, so filling it fills what is returned. Starting from the empty
    // record gives a defined value to fields that are not set below.
    TTaskRecord& task = built.task;
    task = EmptyTaskRecord();
    task.FileName.assign(options.file);
    task.FileType = options.fileType.value_or(1);
    task.Channel = channel;
    task.AudioTrack = options.audioTrack;
    // Times count in days: a duration of 5400 seconds adds 5400 / 86400 = 0.0625. A given end
    // takes precedence over the duration, and with neither the end equals the start.
    task.StartTime = options.start;
    // Stored as the editor does: start plus the duration's fraction of a day.
    task.EndTime = options.end ? *options.end : options.start + options.durationSeconds.value_or(0) / 86400.0;
    task.VideoCodec = options.videoCodec.value_or(0);
    task.AudioCodec = options.audioCodec.value_or(0);
    task.VideoBitrate = options.videoBitrate;
    task.AudioBitrate = options.audioBitrate;
    task.AudioChannels = options.audioChannels;
    task.Deinterlace = options.deinterlace ? 1 : 0;
    SetRepeatMask(task, options.repeatMask);
    return built;
}

std::string EscapedField(const std::string& text)
{
    std::string out;
    // The backslash is doubled too, so that a real tab and a text that already holds a backslash
    // followed by a "t" stay different in the output.
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

CommandResult RunTaskCommand(const ParsedCommandLine& command, TaskCommandHost& host)
{
    // A parse error is answered before help, and help before the command, so neither case touches
    // the table or the scheduler.
    if (!command.error.empty())
        return usage(command.error);
    if (command.commandHelp)
        return { ExitDone, CommandHelpText(command.command), {} };
    switch (command.command) {
    case CommandKind::List:
        return listTasks(host, command.json);
    case CommandKind::Add:
        return addTask(command.add, host);
    case CommandKind::Remove:
        return removeTask(command.row, host);
    case CommandKind::Record:
        return recordTask(command.row, host);
    case CommandKind::Stop:
        return stopRecording(command.row, host);
    case CommandKind::History:
        return history(command);
    case CommandKind::Check: {
        // One line per problem, each beginning with its row; exit 1 when there is any.
        const TaskListReport report = CheckStoredTaskList(SchedulerTaskCheckOptions(host.SchedulerRuns()));
        // Problems found are reported through the exit code and standard output; standard error
        // stays empty.
        CommandResult result { report.anyProblem ? ExitNotDone : ExitDone, {}, {} };
        if (command.json)
            result.out = TaskCheckJson(report);
        else
            for (const std::string& line : report.lines)
                result.out += line + "\n";
        return result;
    }
    case CommandKind::RecordProgramme:
        return RecordProgramme(command.guide, host);
    case CommandKind::Rules:
        return ListRulesCommand(command.json);
    case CommandKind::Explain:
        return ExplainProgrammeCommand(command.programmeId);
    case CommandKind::GuideUpdate:
    case CommandKind::Guide:
    case CommandKind::GuideSearch:
        return RunGuideQuery(command);
    // Leaves the switch for the unknown-command error below, as every other case returns by
    // itself.
    case CommandKind::None:
        break;
    }
    return usage(Text("cli.usage.unknown-command", { "" }));
}
