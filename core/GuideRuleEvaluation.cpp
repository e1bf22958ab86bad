#include "core/GuideRuleEvaluation.h"

#include "core/ChannelList.h"
#include "core/EpisodeNumber.h"
#include "core/GuideText.h"
#include "core/Texts.h"

#include <QDateTime>

#include <algorithm>
#include <unordered_map>

namespace {

// The most recordings at once in [start, stop) if this window were added.
int atOnce(const std::vector<PlannedWindow>& planned, int64_t start, int64_t stop)
{
    std::vector<std::pair<int64_t, int>> edges;
    for (const PlannedWindow& window : planned)
        if (window.start < stop && window.stop > start) {
            edges.emplace_back(std::max(window.start, start), 1);
            edges.emplace_back(std::min(window.stop, stop), -1);
        }
    std::sort(edges.begin(), edges.end()); // an end sorts before a start at the same instant
    int now = 0, most = 0;
    for (const auto& [at, step] : edges) {
        now += step;
        most = std::max(most, now);
    }
    return most + 1;
}

bool channelMatches(const CompiledRule& rule, const std::string& channel)
{
    if (rule.foldedChannels.empty())
        return true;
    const std::string folded = FoldCase(channel);
    return std::find(rule.foldedChannels.begin(), rule.foldedChannels.end(), folded) != rule.foldedChannels.end();
}

bool inTime(const GuideRule& rule, int minute)
{
    if (!rule.fromMinute || !rule.toMinute)
        return true;
    const int from = *rule.fromMinute, to = *rule.toMinute;
    return from <= to ? minute >= from && minute <= to : minute >= from || minute <= to;
}

// Folded titles, once per distinct title.
class Folds {
public:
    const std::string& of(const std::string& title)
    {
        auto found = m_folded.find(title);
        if (found == m_folded.end())
            found = m_folded.emplace(title, FoldCase(title)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, std::string> m_folded;
};

bool anyTitleMatches(const std::vector<CompiledRule>& rules, const std::string& folded, const std::string& title)
{
    for (const CompiledRule& rule : rules)
        if (rule.titleMatches(folded, title))
            return true;
    return false;
}

} // namespace

std::string EpisodeKey(const GuideEntry& programme)
{
    const std::string title = FoldCase(programme.title);
    if (const auto episode = ProgrammeEpisode(programme.episodeNumbers, programme.episode))
        return "e\x1f" + title + "\x1f" + episode->text();
    if (!programme.subTitle.empty())
        return "s\x1f" + title + "\x1f" + FoldCase(programme.subTitle);
    if (!programme.description.empty())
        return "d\x1f" + title + "\x1f" + FoldCase(Utf8Prefix(programme.description, 1000));
    return {};
}

std::vector<size_t> TitleMatches(const std::vector<CompiledRule>& rules, const std::vector<GuideEntry>& programmes)
{
    // The same title repeats across a guide: each distinct one is matched once.
    std::unordered_map<std::string, bool> verdicts;
    std::vector<size_t> out;
    for (size_t i = 0; i < programmes.size(); ++i) {
        const std::string& title = programmes[i].title;
        auto found = verdicts.find(title);
        if (found == verdicts.end())
            found = verdicts.emplace(title, anyTitleMatches(rules, FoldCase(title), title)).first;
        if (found->second)
            out.push_back(i);
    }
    return out;
}

std::vector<RuleDecision> EvaluateRules(
    const std::vector<CompiledRule>& rules, const std::vector<GuideEntry>& programmes, const RuleContext& context)
{
    std::vector<RuleDecision> out;
    Folds folds;
    std::vector<PlannedWindow> planned = context.planned;
    std::set<std::string> plannedKeys = context.plannedKeys;
    std::set<std::string> shown = context.shownKeys;
    std::unordered_map<std::string, std::string> firstAiring; // key -> programme ID chosen in this run
    for (size_t i = 0; i < programmes.size(); ++i) {
        const GuideEntry& programme = programmes[i];
        const std::string& folded = folds.of(programme.title);
        std::string key;
        bool keyKnown = false;
        bool made = false;
        bool anyMatch = false;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
        const int day = start.date().dayOfWeek() - 1; // 0 Monday
        const int minute = start.time().hour() * 60 + start.time().minute();
        for (const CompiledRule& compiled : rules) {
            const GuideRule& rule = compiled.rule;
            if (!compiled.titleMatches(folded, programme.title))
                continue;
            anyMatch = true;
            if (!keyKnown) {
                key = EpisodeKey(programme);
                keyKnown = true;
            }
            RuleDecision decision { i, rule.id, RuleReason::Make, {} };
            if (!rule.on)
                decision.reason = RuleReason::RuleOff;
            else if (!channelMatches(compiled, programme.channel))
                decision.reason = RuleReason::OtherChannel;
            else if (rule.days != 0 && !(rule.days & (1u << day)))
                decision.reason = RuleReason::DayOff;
            else if (!inTime(rule, minute))
                decision.reason = RuleReason::OutsideTime;
            else if (context.plannedIds.count(programme.id) || made)
                decision.reason = RuleReason::Planned;
            else if (programme.start <= context.now || programme.stop - programme.start >= 86400)
                decision.reason = RuleReason::Started;
            else if (!key.empty() && context.recordedKeys.count(key))
                decision.reason = RuleReason::Recorded;
            else if (!key.empty() && firstAiring.count(key)) {
                decision.reason = RuleReason::Duplicate;
                decision.other = firstAiring[key];
            } else if (!key.empty() && plannedKeys.count(key))
                decision.reason = RuleReason::Duplicate;
            else if (rule.newOnly && (key.empty() || shown.count(key)))
                decision.reason = RuleReason::NotNew;
            else if (atOnce(planned, programme.start, programme.stop) > context.maxRecordings)
                decision.reason = RuleReason::Overlap;
            if (decision.reason == RuleReason::Make) {
                made = true;
                planned.push_back({ programme.start, programme.stop });
                if (!key.empty()) {
                    firstAiring.emplace(key, programme.id);
                    plannedKeys.insert(key);
                }
            }
            out.push_back(std::move(decision));
        }
        // Seen now: a later airing is a repeat for "new episodes only".
        if (anyMatch && !key.empty())
            shown.insert(key);
    }
    return out;
}

std::string RuleReasonText(const RuleDecision& decision, const GuideRule& rule)
{
    const std::string id = std::to_string(rule.id);
    switch (decision.reason) {
    case RuleReason::Make:
        return Text("rules.reason.make", { id });
    case RuleReason::Planned:
        return Text("rules.reason.planned", { id });
    case RuleReason::RuleOff:
        return Text("rules.reason.off", { id });
    case RuleReason::OtherChannel:
        return Text("rules.reason.channel", { id });
    case RuleReason::DayOff:
        return Text("rules.reason.day", { id, DaysText(rule.days) });
    case RuleReason::OutsideTime:
        return Text("rules.reason.time",
            { id, MinuteOfDayText(rule.fromMinute.value_or(0)), MinuteOfDayText(rule.toMinute.value_or(0)) });
    case RuleReason::Started:
        return Text("rules.reason.started", { id });
    case RuleReason::Recorded:
        return Text("rules.reason.recorded", { id });
    case RuleReason::Duplicate:
        return decision.other.empty() ? Text("rules.reason.duplicate-task", { id })
                                      : Text("rules.reason.duplicate", { id, decision.other });
    case RuleReason::NotNew:
        return Text("rules.reason.not-new", { id });
    case RuleReason::Overlap:
        return Text("rules.reason.overlap", { id });
    }
    return {};
}
