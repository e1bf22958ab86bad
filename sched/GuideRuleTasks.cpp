/*
 * Turns the rules and the links between tasks and programmes into changes of the task table.
 * TakeRuleRunInputs copies the table and brings the link states up to date, PlanRuleRun decides on
 * that copy alone, and ApplyRuleRun looks each linked task up again in the live table, moves tasks
 * first, appends new ones next and saves the links last. The plan names links by their index, so
 * the link list must keep its order between planning and applying; new links only go at its end.
 */
#include "sched/GuideRuleTasks.h"

#include "core/ChannelList.h"
#include "core/GuideRuleSource.h"
#include "core/GuideText.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/GuideCommands.h"
#include "sched/Scheduler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

TaskCommandHost* ruleHost = nullptr;
std::function<void(int)> ruleRowChanged;

int64_t seconds(TDateTime value)
{
    return FromOleDate(value).toSecsSinceEpoch();
}

// The link keeps its task as raw bytes, so link.record must hold at least sizeof(TTaskRecord) of
// them. The result is the task as last linked or moved by a run, not as it stands in the table
// now.
TTaskRecord recordOf(const GuideTaskLink& link)
{
    TTaskRecord task;
    std::memcpy(&task, link.record.data(), sizeof task);
    return task;
}

// What the task table and the journal say, as the evaluation needs it.
RuleContext contextNow(int64_t now, const std::vector<GuideTaskLink>& links)
{
    RuleContext context;
    context.now = now;
    // A setting of 0 or less still counts as one recording at a time.
    context.maxRecordings = std::max(1, MaxRecordings);
    for (int32_t row = 1; row <= TaskCount; ++row) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
        if (TaskTimesUsable(task))
            context.planned.push_back({ seconds(task.StartTime), seconds(task.EndTime) });
    }
    // A done recording of a linked task: the same channel and scheduled start.
    std::map<std::pair<std::string, int64_t>, std::string> byWindow;
    // Both starts lead to the same episode key: a task that starts at 19:55 for a programme at
    // 20:00 gives two entries, and a journal line with either start finds it. The lookup is exact
    // to the second, and a later link with the same channel and start replaces an earlier one.
    for (const GuideTaskLink& link : links) {
        // The task's start as made (an edited one may start elsewhere), and the programme's.
        const TTaskRecord task = recordOf(link);
        if (!link.key.empty() && TaskTimesUsable(task))
            byWindow[{ link.channel, seconds(task.StartTime) }] = link.key;
        if (!link.key.empty())
            byWindow[{ link.channel, link.start }] = link.key;
        if (!link.key.empty())
            context.shownKeys.insert(link.key);
    }
    for (const JournalEntry& entry : ReadJournal()) {
        // Only a finished recording marks its episode as recorded; any other outcome, or an entry
        // without a scheduled start, adds nothing here.
        if (entry.outcome != "done" || !entry.scheduledStart)
            continue;
        const auto found = byWindow.find({ entry.channel, entry.scheduledStart->toSecsSinceEpoch() });
        if (found != byWindow.end())
            context.recordedKeys.insert(found->second);
    }
    // A task the user deleted stays deleted: its programme and episode count as planned.
    for (const GuideTaskLink& link : links) {
        context.plannedIds.insert(link.programme);
        // An empty key stays out, or programmes without one would all pass for the same episode.
        if (!link.key.empty())
            context.plannedKeys.insert(link.key);
    }
    return context;
}

// The links whose tasks have left the list are kept (their episodes count
// as seen) but marked done; the edited ones are marked edited.
bool refreshLinkStates(std::vector<GuideTaskLink>& links, RuleRunSummary* summary)
{
    bool changed = false;
    for (GuideTaskLink& link : links) {
        // Done is final: the link is not looked up again, even if a matching task comes back. An
        // edited link still is, so that it can become done later.
        if (link.done)
            continue;
        const auto found = FindLinkedTask(link, TaskTable.data(), TaskCount);
        if (!found) {
            link.done = true;
            changed = true;
        } else if (!found->unchanged && !link.edited) {
            link.edited = true;
            changed = true;
            // Counts only links newly found edited, because a link already marked does not get
            // here on later runs.
            if (summary)
                ++summary->edited;
        }
    }
    return changed;
}

// The programme a link's task was made for in the guide now: by its ID,
// else on its channel with the same title, starting within the window.
std::optional<GuideEntry> findAgain(GuideStore& store, const GuideTaskLink& link, int row)
{
    // Titles are compared with case folded, so a change of capitals alone does not lose the
    // programme.
    const std::string title = FoldCase(link.title);
    // An ID is believed only if channel and title agree as well; otherwise the search by time
    // takes over. A programme found by its ID is taken however far it moved, as the window limits
    // only that search.
    if (auto same = store.programmeById(link.programme))
        if (same->channel == link.channel && FoldCase(same->title) == title)
            return same;
    // The nearest start wins: for a link at 20:00, a programme at 20:30 beats one at 19:00. At
    // equal distance, say 19:30 and 20:30, the first one the store returned stays.
    std::optional<GuideEntry> best;
    for (GuideEntry& entry :
        store.onChannelBetween(row, link.start - FollowWindowSeconds, link.start + FollowWindowSeconds))
        if (entry.channel == link.channel && FoldCase(entry.title) == title
            && std::llabs(entry.start - link.start) <= FollowWindowSeconds
            && (!best || std::llabs(entry.start - link.start) < std::llabs(best->start - link.start)))
            best = std::move(entry);
    return best;
}

// Where the linked tasks' programmes are now (on the table as the inputs saw it).
void planFollowing(const RuleRunInputs& inputs, GuideStore& store, RuleRunPlan& plan)
{
    // With an editor open nothing is marked gone either; the rules are still evaluated afterwards.
    if (!inputs.mayMove)
        return;
    const GuideSpan span = store.span();
    const auto* tasks = inputs.tasks.data() - 1; // rows count from 1
    const auto count = static_cast<int32_t>(inputs.tasks.size());
    for (size_t i = 0; i < inputs.links.size(); ++i) {
        const GuideTaskLink& link = inputs.links[i];
        if (link.done || link.edited)
            continue;
        // Looks in the copied table, not the live one, because this runs on the worker thread
        // while the user may change tasks.
        const auto found = FindLinkedTask(link, tasks, count);
        if (!found || !found->unchanged)
            continue;
        const TTaskRecord& task = tasks[found->row];
        // A task that records already, or whose time the guide no longer covers, stays.
        if (!TaskTimesUsable(task) || seconds(task.StartTime) <= inputs.now || link.start >= span.last)
            continue;
        const std::optional<GuideEntry> again = findAgain(store, link, task.Channel);
        if (!again) {
            // Listed only the first time it is missed, so that later summaries do not count it
            // again.
            if (!link.gone)
                plan.gone.push_back(i);
            continue;
        }
        // Same times are no reason to skip: a new ID must reach the link, and a link marked gone
        // whose programme is back must lose the mark.
        if (again->id != link.programme || link.gone || again->start != link.start || again->stop != link.stop)
            plan.moves.push_back({ i, again->id, again->start, again->stop });
    }
}

// The tasks follow their programmes: the moves saved at once, or none.
void applyMoves(RuleRunInputs& inputs, const RuleRunPlan& plan, TaskCommandHost& host,
    const std::function<void(int)>& rowChanged, RuleRunSummary& summary)
{
    // Gone marks touch only the links, so they are set before the check for locked rows and hold
    // even when no task may move.
    for (const size_t i : plan.gone) {
        inputs.links[i].gone = true;
        ++summary.gone;
    }
    // Asked again because an editor may have opened since the inputs were taken. The links then
    // keep their old times, so the next run plans the same moves again.
    if (plan.moves.empty() || !host.RowsLocked().empty())
        return;
    struct Moved {
        size_t link;
        int row;
        TTaskRecord before;
    };
    std::vector<Moved> moved;
    for (const RuleRunPlan::Move& move : plan.moves) {
        GuideTaskLink& link = inputs.links[move.link];
        // The live table can differ from the planned one after the last restart, so the row is
        // found anew; a task edited or deleted meanwhile is left alone.
        const auto found = FindLinkedTask(link, TaskTable.data(), TaskCount);
        if (!found || !found->unchanged)
            continue;
        link.gone = false;
        link.programme = move.programme;
        // Only the ID or the gone mark changed: the link is updated and the task table needs no
        // save.
        if (move.start == link.start && move.stop == link.stop)
            continue;
        TTaskRecord& task = TaskTable[static_cast<size_t>(found->row)];
        // The old record is copied before the times are overwritten, for the way back if saving
        // fails.
        moved.push_back({ move.link, found->row, task });
        task.StartTime = ToOleDate(QDateTime::fromSecsSinceEpoch(move.start));
        task.EndTime = ToOleDate(QDateTime::fromSecsSinceEpoch(move.stop));
    }
    if (moved.empty())
        return;
    try {
        TaskTableChanged();
    } catch (const std::exception& error) {
        // Every moved row goes back. The links still hold their old times, since those change only
        // after a successful save, so the move is planned again next time.
        for (const Moved& m : moved)
            TaskTable[static_cast<size_t>(m.row)] = m.before;
        summary.problems.push_back(Text("cli.not-saved", { error.what() }));
        return;
    }
    for (const Moved& m : moved) {
        GuideTaskLink& link = inputs.links[m.link];
        const RuleRunPlan::Move& move = *std::find_if(
            plan.moves.begin(), plan.moves.end(), [&](const RuleRunPlan::Move& x) { return x.link == m.link; });
        link.start = move.start;
        link.stop = move.stop;
        // The stored record takes the new times along, so that contextNow can match the journal by
        // the moved start.
        link.record = TaskRecordBytes(TaskTable[static_cast<size_t>(m.row)]);
        ++summary.moved;
        if (rowChanged)
            rowChanged(m.row);
    }
}

// The record comes from the task, but start and stop from the programme, and the two may differ.
// Call it with the task as it stands in the table.
GuideTaskLink linkFor(const TTaskRecord& task, const GuideEntry& programme, int ruleId)
{
    GuideTaskLink link;
    link.record = TaskRecordBytes(task);
    link.file = task.FileName.str();
    link.channel = programme.channel;
    link.title = programme.title;
    link.start = programme.start;
    link.stop = programme.stop;
    link.programme = programme.id;
    link.key = EpisodeKey(programme);
    link.ruleId = ruleId;
    return link;
}

// The rules' tasks, made as --record-programme makes them, appended and
// saved at once (a broad rule may make hundreds: one save, not one each).
void makeTasks(RuleRunInputs& inputs, const RuleRunPlan& plan, TaskCommandHost& host, RuleRunSummary& summary)
{
    const int32_t before = TaskCount;
    const size_t linksBefore = inputs.links.size();
    // Holds the programmes of all links, done ones included, so a task the user deleted is not
    // made again. It also grows with each decision taken, so two rules that match one programme
    // make one task.
    std::set<std::string> linked;
    for (const GuideTaskLink& link : inputs.links)
        linked.insert(link.programme);
    for (const RuleDecision& decision : plan.evaluation.decisions) {
        if (decision.reason != RuleReason::Make)
            continue;
        const GuideEntry& programme = plan.evaluation.programmes[decision.programme];
        if (!linked.insert(programme.id).second)
            continue; // made meanwhile
        if (TaskCount >= MaxTasks) {
            // Reported once, then the loop ends; tasks made before the list filled up are still
            // saved below.
            summary.problems.push_back(LangText(MsgTaskListFull));
            break;
        }
        const BuiltTask built = ProgrammeTask(programme);
        // One programme that cannot become a task does not stop the others.
        if (!built.error.empty()) {
            summary.problems.push_back(built.error);
            continue;
        }
        // Rows count from 1, so the count is raised first: with 4 tasks the new one goes into row
        // 5.
        TaskTable[static_cast<size_t>(++TaskCount)] = built.task;
        inputs.links.push_back(linkFor(built.task, programme, decision.ruleId));
    }
    if (TaskCount == before)
        return;
    try {
        TaskTableChanged();
    } catch (const std::exception& error) {
        // Rows past TaskCount are not read as tasks, so setting the count back takes the new ones
        // away. The links must shrink with it, or they would name tasks that do not exist.
        TaskCount = before;
        inputs.links.resize(linksBefore);
        summary.problems.push_back(Text("cli.not-saved", { error.what() }));
        return;
    }
    // The host hears of new rows only once they are saved, in row order.
    for (int32_t row = before + 1; row <= TaskCount; ++row)
        host.TaskAppended(row);
    summary.made = TaskCount - before;
}

// Eight fields separated by tabs, empty ones included, so the columns stay in place: a rule
// without times and without newOnly ends in two tabs. The time appears only when both ends are
// set.
std::string ruleLine(const GuideRule& rule)
{
    std::string line = std::to_string(rule.id);
    const std::string time = rule.fromMinute && rule.toMinute
        ? MinuteOfDayText(*rule.fromMinute) + "-" + MinuteOfDayText(*rule.toMinute)
        : std::string();
    std::string channels;
    for (const std::string& channel : rule.channels)
        channels.append(channels.empty() ? "" : ",").append(channel);
    for (const std::string& field : { std::string(rule.on ? "on" : "off"), TitleMatchName(rule.match), rule.title,
             channels, DaysText(rule.days), time, std::string(rule.newOnly ? "new" : "") })
        line.append("\t").append(field);
    return line;
}

} // namespace

// The host is kept as a bare pointer and not owned: it must outlive its registration, or be
// replaced by nullptr first. There is no lock, so set and read it on the thread that owns the
// tasks.
void SetGuideRuleHost(TaskCommandHost* host, std::function<void(int row)> rowChanged)
{
    ruleHost = host;
    ruleRowChanged = std::move(rowChanged);
}

TaskCommandHost* GuideRuleHost()
{
    return ruleHost;
}

const std::function<void(int row)>& GuideRuleRowChanged()
{
    return ruleRowChanged;
}

// Call it once the row is filled in, since the link copies the record at this moment. A row
// outside the list is ignored.
void LinkTaskToProgramme(int row, const GuideEntry& programme, int ruleId)
{
    if (row < 1 || row > TaskCount)
        return;
    std::vector<GuideTaskLink> links = LoadGuideTaskLinks();
    links.push_back(linkFor(TaskTable[static_cast<size_t>(row)], programme, ruleId));
    SaveGuideTaskLinks(links);
}

RuleRunInputs TakeRuleRunInputs(int64_t now, TaskCommandHost& host)
{
    RuleRunInputs inputs;
    inputs.now = now;
    std::vector<std::string> problems;
    inputs.rules = LoadRules(problems);
    inputs.links = LoadGuideTaskLinks();
    RuleRunSummary counted;
    inputs.linksChanged = refreshLinkStates(inputs.links, &counted);
    inputs.edited = counted.edited;
    // Rows must not move under an open editor; the next refresh follows then.
    inputs.mayMove = host.RowsLocked().empty();
    // Row 0 is left out: with 3 tasks, rows 1 to 3 become elements 0 to 2.
    inputs.tasks.assign(TaskTable.begin() + 1, TaskTable.begin() + 1 + TaskCount);
    inputs.context = contextNow(now, inputs.links);
    return inputs;
}

bool TasksUnchangedSince(const RuleRunInputs& inputs)
{
    // The equal count also keeps the index below in range. A task deleted and another added leave
    // the count as it was, which the comparison of bytes then catches.
    if (static_cast<size_t>(TaskCount) != inputs.tasks.size())
        return false;
    for (int32_t row = 1; row <= TaskCount; ++row)
        if (TaskRecordBytes(TaskTable[static_cast<size_t>(row)])
            != TaskRecordBytes(inputs.tasks[static_cast<size_t>(row) - 1]))
            return false;
    return true;
}

RuleRunPlan PlanRuleRun(const RuleRunInputs& inputs, GuideStore& store, const std::atomic<bool>* cancel)
{
    RuleRunPlan plan;
    // This only notes the moves, so the evaluation below still sees the linked tasks at their old
    // times.
    planFollowing(inputs, store, plan);
    RuleContext context = inputs.context;
    context.cancel = cancel;
    // Only what makes a task is kept: a broad rule decides on most of the guide.
    plan.evaluation = EvaluateRulesOverStore(store, inputs.rules, context, inputs.now, INT64_MAX,
        [](const RuleDecision& decision, const RuleCandidate&) { return decision.reason == RuleReason::Make; });
    // Read after the evaluation, so that one cut short by the flag is not applied as if it were
    // whole.
    plan.cancelled = cancel && *cancel;
    return plan;
}

RuleRunSummary ApplyRuleRun(RuleRunInputs& inputs, const RuleRunPlan& plan, TaskCommandHost& host,
    const std::function<void(int row)>& rowChanged)
{
    RuleRunSummary summary;
    summary.edited = inputs.edited;
    // Nothing is saved, not even new link marks; the next run works them out again from the table.
    if (plan.cancelled)
        return summary;
    // Shows what moving and making change. Marks set while the inputs were taken are already in
    // this copy, which is why linksChanged is asked as well.
    const std::vector<GuideTaskLink> before = inputs.links;
    applyMoves(inputs, plan, host, rowChanged, summary);
    makeTasks(inputs, plan, host, summary);
    if (inputs.linksChanged || inputs.links != before)
        if (const std::string error = SaveGuideTaskLinks(inputs.links); !error.empty())
            summary.problems.push_back(Text("rules.links-not-saved", { error }));
    // A new ID or a gone mark alone leaves the schedule as it was.
    if ((summary.moved || summary.made) && host.SchedulerRuns())
        ScheduleNextTask();
    return summary;
}

RuleEvaluationInputs TakeRuleEvaluationInputs(int64_t now)
{
    RuleEvaluationInputs inputs;
    inputs.now = now;
    std::vector<std::string> problems;
    inputs.rules = LoadRules(problems);
    std::vector<GuideTaskLink> links = LoadGuideTaskLinks();
    // These marks serve only this evaluation and are not saved, so asking what the rules decide
    // leaves the links as they are.
    refreshLinkStates(links, nullptr);
    inputs.context = contextNow(now, links);
    return inputs;
}

RuleEvaluation EvaluateGuideRules(
    const std::string& storePath, const RuleEvaluationInputs& inputs, int64_t until, const KeepDecision& keep)
{
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(storePath, error, GuideRead::Cached);
    if (!store) {
        // Without a store the caller still gets the rules, with no decisions.
        RuleEvaluation out;
        out.rules = inputs.rules;
        return out;
    }
    return EvaluateRulesOverStore(*store, inputs.rules, inputs.context, inputs.now, until, keep);
}

RuleEvaluation EvaluateGuideRules(const std::string& storePath, int64_t now, int64_t until, const KeepDecision& keep)
{
    return EvaluateGuideRules(storePath, TakeRuleEvaluationInputs(now), until, keep);
}

RuleRunSummary ApplyGuideRules(
    GuideStore& store, TaskCommandHost& host, int64_t now, const std::function<void(int row)>& rowChanged)
{
    // All three steps run in one go on the calling thread, so the table is not compared again
    // before applying.
    RuleRunInputs inputs = TakeRuleRunInputs(now, host);
    const RuleRunPlan plan = PlanRuleRun(inputs, store);
    return ApplyRuleRun(inputs, plan, host, rowChanged);
}

CommandResult ListRulesCommand(bool json)
{
    std::vector<std::string> problems;
    const std::vector<GuideRule> rules = LoadRules(problems);
    CommandResult result;
    for (const std::string& problem : problems)
        result.err += problem + "\n";
    if (json) {
        // FormatRules wraps the list in an object; only its "rules" array is printed, on one line.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(FormatRules(rules)));
        result.out
            = QJsonDocument(document.object().value("rules").toArray()).toJson(QJsonDocument::Compact).toStdString()
            + "\n";
        return result;
    }
    for (const GuideRule& rule : rules)
        result.out += ruleLine(rule) + "\n";
    return result;
}
