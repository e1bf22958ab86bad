#include "core/GuideRuleEvaluation.h"

#include "core/ChannelList.h"
#include "core/EpisodeNumber.h"
#include "core/GuideText.h"
#include "core/Texts.h"

#include <algorithm>
#include <ctime>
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

// Each distinct title folded and matched against the rules once: a guide
// repeats its titles, and a regular expression costs more than a look-up.
class TitleVerdicts {
public:
    struct Verdict {
        std::string folded;
        std::vector<size_t> rules; // the indexes of the rules whose title matches
    };
    explicit TitleVerdicts(const std::vector<CompiledRule>& rules)
        : m_rules(rules)
    {
    }
    const Verdict& of(const std::string& title)
    {
        auto found = m_verdicts.find(title);
        if (found == m_verdicts.end()) {
            Verdict verdict;
            verdict.folded = FoldCase(title);
            for (size_t r = 0; r < m_rules.size(); ++r)
                if (m_rules[r].titleMatches(verdict.folded, title))
                    verdict.rules.push_back(r);
            found = m_verdicts.emplace(title, std::move(verdict)).first;
        }
        return found->second;
    }

private:
    const std::vector<CompiledRule>& m_rules;
    std::unordered_map<std::string, Verdict> m_verdicts;
};

// The day of the week (0 Monday) and minute of the day of an instant, in
// local time: the C library's conversion, which is many times cheaper than
// a QDateTime's and reads the same zone.
std::pair<int, int> localDayAndMinute(int64_t instant)
{
    const auto time = static_cast<std::time_t>(instant);
    std::tm local {};
    localtime_r(&time, &local);
    return { (local.tm_wday + 6) % 7, local.tm_hour * 60 + local.tm_min };
}

bool anyTitleMatches(const std::vector<CompiledRule>& rules, const std::string& folded, const std::string& title)
{
    for (const CompiledRule& rule : rules)
        if (rule.titleMatches(folded, title))
            return true;
    return false;
}

// New for "new episodes only": as the guide marks it (<new/>, or
// <previously-shown>); unmarked, an episode that was not seen before (one
// that cannot be told apart from others never is).
bool isNew(const GuideEntry& programme, const std::string& key, const std::set<std::string>& shown)
{
    if (programme.airing != GuideAiring::Unknown)
        return programme.airing == GuideAiring::New;
    return !key.empty() && !shown.count(key);
}

} // namespace

std::string EpisodeKey(const GuideEntry& programme)
{
    return EpisodeKey(programme, FoldCase(programme.title));
}

std::string EpisodeKey(const GuideEntry& programme, const std::string& title)
{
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
    TitleVerdicts verdicts(rules);
    tzset(); // the zone as it is now, as QDateTime would read it
    std::vector<PlannedWindow> planned = context.planned;
    std::set<std::string> plannedKeys = context.plannedKeys;
    std::set<std::string> shown = context.shownKeys;
    std::unordered_map<std::string, std::string> firstAiring; // key -> programme ID chosen in this run
    for (size_t i = 0; i < programmes.size(); ++i) {
        if (context.cancel && i % 1024 == 0 && *context.cancel)
            break;
        const GuideEntry& programme = programmes[i];
        const TitleVerdicts::Verdict& verdict = verdicts.of(programme.title);
        if (verdict.rules.empty())
            continue;
        const std::string key = EpisodeKey(programme, verdict.folded);
        bool made = false;
        const auto [day, minute] = localDayAndMinute(programme.start);
        for (const size_t r : verdict.rules) {
            const CompiledRule& compiled = rules[r];
            const GuideRule& rule = compiled.rule;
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
            else if (rule.newOnly && !isNew(programme, key, shown))
                decision.reason
                    = programme.airing == GuideAiring::Repeat ? RuleReason::MarkedRepeat : RuleReason::NotNew;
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
        if (!key.empty())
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
    case RuleReason::MarkedRepeat:
        return Text("rules.reason.marked-repeat", { id });
    case RuleReason::Overlap:
        return Text("rules.reason.overlap", { id });
    }
    return {};
}
