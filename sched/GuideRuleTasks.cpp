#include "sched/GuideRuleTasks.h"

#include "core/ChannelList.h"
#include "core/Clock.h"
#include "core/EpisodeNumber.h"
#include "core/GuideRuleSource.h"
#include "core/GuideText.h"
#include "core/Journal.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/GuideCommands.h"
#include "sched/Scheduler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <map>

namespace {

TaskCommandHost* ruleHost = nullptr;
std::function<void(int)> ruleRowChanged;

int64_t seconds(TDateTime value)
{
    return FromOleDate(value).toSecsSinceEpoch();
}

std::vector<CompiledRule> compiled(const std::vector<GuideRule>& rules)
{
    std::vector<CompiledRule> out;
    for (const GuideRule& rule : rules)
        out.push_back(CompileRule(rule));
    return out;
}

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
    context.maxRecordings = std::max(1, MaxRecordings);
    for (int32_t row = 1; row <= TaskCount; ++row) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
        if (TaskTimesUsable(task))
            context.planned.push_back({ seconds(task.StartTime), seconds(task.EndTime) });
    }
    // A done recording of a linked task: the same channel and scheduled start.
    std::map<std::pair<std::string, int64_t>, std::string> byWindow;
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
        if (entry.outcome != "done" || !entry.scheduledStart)
            continue;
        const auto found = byWindow.find({ entry.channel, entry.scheduledStart->toSecsSinceEpoch() });
        if (found != byWindow.end())
            context.recordedKeys.insert(found->second);
    }
    // A task the user deleted stays deleted: its programme and episode count as planned.
    for (const GuideTaskLink& link : links) {
        context.plannedIds.insert(link.programme);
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
        if (link.done)
            continue;
        const auto found = FindLinkedTask(link, TaskTable.data(), TaskCount);
        if (!found) {
            link.done = true;
            changed = true;
        } else if (!found->unchanged && !link.edited) {
            link.edited = true;
            changed = true;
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
    const std::string title = FoldCase(link.title);
    if (auto same = store.programmeById(link.programme))
        if (same->channel == link.channel && FoldCase(same->title) == title)
            return same;
    std::optional<GuideEntry> best;
    for (GuideEntry& entry :
        store.onChannelBetween(row, link.start - FollowWindowSeconds, link.start + FollowWindowSeconds))
        if (entry.channel == link.channel && FoldCase(entry.title) == title
            && std::llabs(entry.start - link.start) <= FollowWindowSeconds
            && (!best || std::llabs(entry.start - link.start) < std::llabs(best->start - link.start)))
            best = std::move(entry);
    return best;
}

void follow(GuideStore& store, std::vector<GuideTaskLink>& links, TaskCommandHost& host, int64_t now,
    const std::function<void(int)>& rowChanged, RuleRunSummary& summary)
{
    const GuideSpan span = store.span();
    for (GuideTaskLink& link : links) {
        if (link.done || link.edited)
            continue;
        const auto found = FindLinkedTask(link, TaskTable.data(), TaskCount);
        if (!found || !found->unchanged)
            continue;
        TTaskRecord& task = TaskTable[static_cast<size_t>(found->row)];
        // A task that records already, or whose time the guide no longer covers, stays.
        if (!TaskTimesUsable(task) || seconds(task.StartTime) <= now || link.start >= span.last)
            continue;
        const std::optional<GuideEntry> now_ = findAgain(store, link, task.Channel);
        if (!now_) {
            if (!link.gone) {
                link.gone = true;
                ++summary.gone;
            }
            continue;
        }
        link.gone = false;
        link.programme = now_->id;
        if (now_->start == link.start && now_->stop == link.stop)
            continue;
        const TTaskRecord before = task;
        task.StartTime = ToOleDate(QDateTime::fromSecsSinceEpoch(now_->start));
        task.EndTime = ToOleDate(QDateTime::fromSecsSinceEpoch(now_->stop));
        try {
            TaskTableChanged();
        } catch (const std::exception& error) {
            task = before;
            summary.problems.push_back(Text("cli.not-saved", { error.what() }));
            continue;
        }
        link.start = now_->start;
        link.stop = now_->stop;
        link.record = TaskRecordBytes(task);
        ++summary.moved;
        if (rowChanged)
            rowChanged(found->row);
        if (host.SchedulerRuns())
            ScheduleNextTask();
    }
}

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

void SetGuideRuleHost(TaskCommandHost* host, std::function<void(int row)> rowChanged)
{
    ruleHost = host;
    ruleRowChanged = std::move(rowChanged);
}

void LinkTaskToProgramme(int row, const GuideEntry& programme, int ruleId)
{
    if (row < 1 || row > TaskCount)
        return;
    std::vector<GuideTaskLink> links = LoadGuideTaskLinks();
    GuideTaskLink link;
    link.record = TaskRecordBytes(TaskTable[static_cast<size_t>(row)]);
    link.file = TaskTable[static_cast<size_t>(row)].FileName.str();
    link.channel = programme.channel;
    link.title = programme.title;
    link.start = programme.start;
    link.stop = programme.stop;
    link.programme = programme.id;
    link.key = EpisodeKey(programme);
    link.ruleId = ruleId;
    links.push_back(std::move(link));
    SaveGuideTaskLinks(links);
}

RuleEvaluation EvaluateGuideRules(const std::string& storePath, int64_t now)
{
    RuleEvaluation out;
    std::vector<std::string> problems;
    out.rules = LoadRules(problems);
    std::vector<GuideTaskLink> links = LoadGuideTaskLinks();
    refreshLinkStates(links, nullptr);
    const std::vector<CompiledRule> rules = compiled(out.rules);
    if (rules.empty())
        return out;
    std::string error;
    const std::unique_ptr<GuideRuleSource> source = GuideRuleSource::open(storePath, error);
    if (source)
        out.programmes = source->matching(rules, now);
    out.decisions = EvaluateRules(rules, out.programmes, contextNow(now, links));
    return out;
}

RuleRunSummary ApplyGuideRules(GuideStore& store, TaskCommandHost& host, int64_t now,
    const std::function<void(int row)>& rowChanged, const std::string& storePath)
{
    RuleRunSummary summary;
    std::vector<GuideTaskLink> links = LoadGuideTaskLinks();
    bool changed = refreshLinkStates(links, &summary);
    // Rows must not move under an open editor; the next refresh follows then.
    if (host.RowsLocked().empty()) {
        const std::vector<GuideTaskLink> before = links;
        follow(store, links, host, now, rowChanged, summary);
        changed = changed || links != before;
    }
    if (changed)
        if (const std::string error = SaveGuideTaskLinks(links); !error.empty())
            summary.problems.push_back(Text("rules.links-not-saved", { error }));

    const RuleEvaluation evaluation = EvaluateGuideRules(storePath, now);
    for (const RuleDecision& decision : evaluation.decisions) {
        if (decision.reason != RuleReason::Make)
            continue;
        const GuideEntry& programme = evaluation.programmes[decision.programme];
        GuideCommandOptions options;
        options.programmeId = programme.id;
        const CommandResult result = RecordProgramme(options, host, decision.ruleId);
        if (result.exitCode != ExitDone) {
            summary.problems.push_back(result.err);
            if (TaskCount >= MaxTasks)
                break;
            continue;
        }
        ++summary.made;
    }
    return summary;
}

void ApplyGuideRulesAfterRefresh()
{
    if (!ruleHost)
        return;
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(GuideStorePath(), error);
    if (!store)
        return;
    ApplyGuideRules(*store, *ruleHost, Clock::currentDateTime().toSecsSinceEpoch(), ruleRowChanged);
}

CommandResult ListRulesCommand(bool json)
{
    std::vector<std::string> problems;
    const std::vector<GuideRule> rules = LoadRules(problems);
    CommandResult result;
    for (const std::string& problem : problems)
        result.err += problem + "\n";
    if (json) {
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

CommandResult ExplainProgrammeCommand(const std::string& id)
{
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(GuideStorePath(), error);
    if (!store)
        return { ExitNotDone, {}, Text("guide.no-store", { error }) + "\n" };
    const std::optional<GuideEntry> programme = store->programmeById(id);
    if (!programme)
        return { ExitNotDone, {}, Text("guide.no-such-programme", { id }) + "\n" };
    CommandResult result;
    result.out = GuideLine(*programme) + "\n";
    const auto episode = ProgrammeEpisode(programme->episodeNumbers, programme->episode);
    result.out
        += Text("rules.explain.episode", { episode ? episode->text() : Text("rules.explain.no-episode") }) + "\n";
    const RuleEvaluation evaluation = EvaluateGuideRules(GuideStorePath(), Clock::currentDateTime().toSecsSinceEpoch());
    bool any = false;
    for (const RuleDecision& decision : evaluation.decisions) {
        if (evaluation.programmes[decision.programme].id != programme->id)
            continue;
        for (const GuideRule& rule : evaluation.rules)
            if (rule.id == decision.ruleId) {
                result.out += RuleReasonText(decision, rule) + "\n";
                any = true;
            }
    }
    if (!any)
        result.out += Text("rules.explain.no-rule") + "\n";
    return result;
}
