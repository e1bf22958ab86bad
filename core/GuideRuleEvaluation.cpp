/*
 * Decides, for each guide programme and each rule whose title matches it, whether a recording task
 * is to be made, and gives one reason per pair. A programme is first reduced to a small candidate,
 * with its title and channel turned into numbers that index verdicts worked out once per distinct
 * text. Candidates are then decided in start order against shared state: running windows, episodes
 * already given a task and episodes already shown. Each Make changes that state, so the order of
 * calls shapes the result. All candidates should be built before the first decision, because a
 * title met late can still change what is remembered of earlier airings.
 */
#include "core/GuideRuleEvaluation.h"

#include "core/ChannelList.h"
#include "core/EpisodeNumber.h"
#include "core/GuideText.h"
#include "core/Texts.h"

#include <QHashFunctions>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace {

// The most recordings at once in [start, stop) if this window were added.
int atOnce(const std::vector<PlannedWindow>& planned, int64_t start, int64_t stop)
{
    // Each overlapping window becomes a +1 and a -1 edge clipped to the span, and the running
    // sum's peak is the answer. For a span 0 to 120 with windows 0 to 60 and 60 to 120, the sum
    // goes 1, 0, 1, 0, so the peak is 1 and the result 2.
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

// A rule that lists no channels takes every channel; otherwise the name is compared case-folded
// with names already folded in the compiled rule.
bool channelMatches(const CompiledRule& rule, const std::string& channel)
{
    if (rule.foldedChannels.empty())
        return true;
    const std::string folded = FoldCase(channel);
    return std::find(rule.foldedChannels.begin(), rule.foldedChannels.end(), folded) != rule.foldedChannels.end();
}

bool inTime(const GuideRule& rule, int minute)
{
    // A time range counts only when both ends are set; with one missing, every minute passes.
    if (!rule.fromMinute || !rule.toMinute)
        return true;
    const int from = *rule.fromMinute, to = *rule.toMinute;
    // Both ends are included. When from is the larger, the range runs over midnight: 1320 to 120
    // takes minute 1380 (23:00) and 60 (01:00) but not 720 (noon).
    return from <= to ? minute >= from && minute <= to : minute >= from || minute <= to;
}

// The day of the week (0 Monday) and minute of the day of an instant, in
// local time: the C library's conversion, which is many times cheaper than
// a QDateTime's and reads the same zone.
std::pair<int, int> localDayAndMinute(int64_t instant)
{
    const auto time = static_cast<std::time_t>(instant);
    std::tm local {};
    // localtime_r is not required to read the zone setting itself, so this relies on the tzset
    // call in the RuleEvaluator constructor.
    localtime_r(&time, &local);
    // tm_wday counts from Sunday as 0, so Sunday gives (0 + 6) % 7 = 6 and Monday gives 0.
    return { (local.tm_wday + 6) % 7, local.tm_hour * 60 + local.tm_min };
}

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
    return EpisodeKey(programme, FoldCase(programme.title));
}

// The leading letter keeps the three kinds of key apart, so a sub-title can never equal a
// description with the same text. The separator keeps the end of the title from running into the
// next part.
std::string EpisodeKey(const GuideEntry& programme, const std::string& title)
{
    if (const auto episode = ProgrammeEpisode(programme.episodeNumbers, programme.episode))
        return "e\x1f" + title + "\x1f" + episode->text();
    if (!programme.subTitle.empty())
        return "s\x1f" + title + "\x1f" + FoldCase(programme.subTitle);
    // Only the beginning of the description counts, so two texts that differ only after it give
    // the same key.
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
        // The verdict is stored under the title as written, not folded, because titleMatches is
        // given both forms.
        if (found == verdicts.end())
            found = verdicts.emplace(title, anyTitleMatches(rules, FoldCase(title), title)).first;
        if (found->second)
            out.push_back(i);
    }
    return out;
}

uint64_t EpisodeHash(const std::string& key)
{
    if (key.empty())
        return 0;
    // The fixed seed makes equal keys hash alike wherever they are computed in a run, as the sets
    // in State need.
    const uint64_t hash = qHash(QByteArrayView(key.data(), static_cast<qsizetype>(key.size())), 0x5eed);
    // 0 is kept to mean "no episode", so a real key that happens to hash to 0 becomes 1.
    return hash ? hash : 1;
}

struct RuleEvaluator::State {
    // One entry per spelling of a title. Spellings that fold to the same text may match different
    // rules but share one Folded entry.
    struct Title {
        uint32_t folded = 0;
        std::vector<size_t> rules; // the indexes of the rules whose title matches
    };
    struct Folded {
        std::string text;
        bool newOnly = false; // a rule for new episodes only matches it: its airings are remembered
    };

    State(const std::vector<CompiledRule>& rules, const RuleContext& context)
        : rules(rules)
        , context(context)
    {
        // An empty key would put 0 in these sets, which has no effect: decide tests that the
        // candidate's own hash is not 0 before looking it up.
        for (const std::string& key : context.recordedKeys)
            recorded.insert(EpisodeHash(key));
        for (const std::string& key : context.plannedKeys)
            plannedKeys.insert(EpisodeHash(key));
        for (const std::string& key : context.shownKeys)
            shown.insert(EpisodeHash(key));
        pending = context.planned;
        // windowsNear walks pending with an index that only moves forward, which needs the windows
        // in start order.
        std::sort(pending.begin(), pending.end(),
            [](const PlannedWindow& a, const PlannedWindow& b) { return a.start < b.start; });
    }

    // The windows that may overlap [start, stop): only those still running
    // at start are kept at hand, as the candidates come in start order.
    const std::vector<PlannedWindow>& windowsNear(int64_t start, int64_t stop)
    {
        if (start < lastStart) {
            // Out of order after all: every window is looked at again.
            active.insert(active.end(), retired.begin(), retired.end());
            retired.clear();
        }
        lastStart = start;
        // Each pending window is moved in once, as soon as a candidate ends after the window's
        // start.
        for (; nextPending < pending.size() && pending[nextPending].start < stop; ++nextPending)
            active.push_back(pending[nextPending]);
        // Ended windows are replaced by the last one, and i stays put so that the one moved in is
        // checked too. The order of active is lost, which atOnce does not mind.
        for (size_t i = 0; i < active.size();)
            if (active[i].stop <= start) {
                retired.push_back(active[i]);
                active[i] = active.back();
                active.pop_back();
            } else
                ++i;
        // May still hold windows that start at or after stop, brought in by an earlier, longer
        // candidate; atOnce filters those out.
        return active;
    }

    // References, not copies: the caller's rules and context must outlive the evaluator and stay
    // unchanged while it is used.
    const std::vector<CompiledRule>& rules;
    const RuleContext& context;
    std::unordered_map<std::string, uint32_t> titleIds;
    std::vector<Title> titles;
    std::unordered_map<std::string, uint32_t> foldedIds;
    std::vector<Folded> folded;
    std::unordered_map<std::string, uint32_t> channelIds;
    std::vector<std::vector<char>> channelTakes; // per channel: whether each rule takes it
    std::unordered_set<uint64_t> recorded, plannedKeys, shown;
    std::unordered_map<uint64_t, size_t> firstAiring; // episode -> the candidate made a task in this run
    std::vector<PlannedWindow> pending, active, retired;
    size_t nextPending = 0;
    // The lowest value, so the first call is never taken as out of order.
    int64_t lastStart = INT64_MIN;
};

RuleEvaluator::RuleEvaluator(const std::vector<CompiledRule>& rules, const RuleContext& context)
    : m_state(std::make_unique<State>(rules, context))
{
    tzset(); // the zone as it is now, as QDateTime would read it
}

// Defined here, where State is a complete type, as the unique_ptr needs to delete it.
RuleEvaluator::~RuleEvaluator() = default;

RuleCandidate RuleEvaluator::candidateOf(const GuideEntry& programme)
{
    RuleCandidate candidate;
    candidate.start = programme.start;
    // A programme that stops before it starts gets length 0, and a huge span is capped to fit 32
    // bits.
    candidate.length = static_cast<int32_t>(std::clamp<int64_t>(programme.stop - programme.start, 0, INT32_MAX));
    candidate.title = titleOf(programme.title);
    candidate.channel = channelOf(programme.channel);
    candidate.airing = programme.airing;
    candidate.planned = plannedId(programme.id);
    // Only a programme some rule may decide on needs its episode's identity.
    if (anyRuleMatches(candidate.title))
        candidate.episode = EpisodeHash(EpisodeKey(programme, foldedTitle(candidate.title)));
    return candidate;
}

uint32_t RuleEvaluator::titleOf(const std::string& title)
{
    State& s = *m_state;
    if (const auto found = s.titleIds.find(title); found != s.titleIds.end())
        return found->second;
    State::Title verdict;
    std::string folded = FoldCase(title);
    for (size_t r = 0; r < s.rules.size(); ++r)
        if (s.rules[r].titleMatches(folded, title))
            verdict.rules.push_back(r);
    // The id is the size before the push below, so it is the index the new entry will have. The
    // map takes a copy of the text, which leaves the original free to be moved.
    auto [foldedAt, added] = s.foldedIds.emplace(folded, static_cast<uint32_t>(s.folded.size()));
    if (added)
        s.folded.push_back({ std::move(folded), false });
    verdict.folded = foldedAt->second;
    // The flag is only ever switched on, so one spelling matched by a new-only rule has the
    // airings of every spelling with the same folded text remembered.
    for (const size_t r : verdict.rules)
        s.folded[verdict.folded].newOnly = s.folded[verdict.folded].newOnly || s.rules[r].rule.newOnly;
    s.titles.push_back(std::move(verdict));
    return s.titleIds.emplace(title, static_cast<uint32_t>(s.titles.size() - 1)).first->second;
}

bool RuleEvaluator::anyRuleMatches(uint32_t title) const
{
    return !m_state->titles[title].rules.empty();
}

const std::string& RuleEvaluator::foldedTitle(uint32_t title) const
{
    return m_state->folded[m_state->titles[title].folded].text;
}

uint32_t RuleEvaluator::channelOf(const std::string& channel)
{
    State& s = *m_state;
    if (const auto found = s.channelIds.find(channel); found != s.channelIds.end())
        return found->second;
    std::vector<char> takes;
    // One entry per rule in rule order, so that decide can index the row by the rule's number.
    for (const CompiledRule& rule : s.rules)
        takes.push_back(channelMatches(rule, channel) ? 1 : 0);
    s.channelTakes.push_back(std::move(takes));
    return s.channelIds.emplace(channel, static_cast<uint32_t>(s.channelTakes.size() - 1)).first->second;
}

bool RuleEvaluator::plannedId(const std::string& id) const
{
    return m_state->context.plannedIds.count(id) != 0;
}

void RuleEvaluator::decide(const RuleCandidate& candidate, size_t index,
    const std::function<std::string(size_t)>& otherId, const std::function<void(RuleDecision&&)>& decided)
{
    State& s = *m_state;
    const State::Title& verdict = s.titles[candidate.title];
    if (verdict.rules.empty())
        return;
    const int64_t start = candidate.start, stop = candidate.start + candidate.length;
    const uint64_t key = candidate.episode;
    // Read from the folded entry, since episode keys are built on the folded title as well.
    const bool remembered = s.folded[verdict.folded].newOnly;
    bool made = false;
    const auto [day, minute] = localDayAndMinute(start);
    for (const size_t r : verdict.rules) {
        const CompiledRule& compiled = s.rules[r];
        const GuideRule& rule = compiled.rule;
        RuleDecision decision { index, rule.id, RuleReason::Make, {} };
        // Without an episode key the look-up is skipped, so such a programme is never a Duplicate.
        const auto first = key ? s.firstAiring.find(key) : s.firstAiring.end();
        // The first test that fails gives the reason, so the order matters: a running programme
        // that already has a task is reported as Planned, not Started.
        if (!rule.on)
            decision.reason = RuleReason::RuleOff;
        else if (!s.channelTakes[candidate.channel][r])
            decision.reason = RuleReason::OtherChannel;
        else if (rule.days != 0 && !(rule.days & (1u << day)))
            decision.reason = RuleReason::DayOff;
        else if (!inTime(rule, minute))
            decision.reason = RuleReason::OutsideTime;
        else if (candidate.planned || made)
            decision.reason = RuleReason::Planned;
        else if (start <= s.context.now || candidate.length >= 86400)
            decision.reason = RuleReason::Started;
        else if (key && s.recorded.count(key))
            decision.reason = RuleReason::Recorded;
        else if (first != s.firstAiring.end()) {
            decision.reason = RuleReason::Duplicate;
            decision.other = otherId(first->second);
        } else if (key && s.plannedKeys.count(key))
            decision.reason = RuleReason::Duplicate;
        else if (rule.newOnly
            && !(candidate.airing != GuideAiring::Unknown ? candidate.airing == GuideAiring::New
                                                          : key && !s.shown.count(key)))
            // New as the guide marks it (<new/>, or <previously-shown>);
            // unmarked, an episode not seen before (one that cannot be told
            // apart from others never is).
            decision.reason = candidate.airing == GuideAiring::Repeat ? RuleReason::MarkedRepeat : RuleReason::NotNew;
        else if (atOnce(s.windowsNear(start, stop), start, stop) > s.context.maxRecordings)
            decision.reason = RuleReason::Overlap;
        // The state changes only on a Make, so an airing turned down for Overlap does not turn a
        // later one into a Duplicate. The new window goes straight into active and counts against
        // the candidates that follow.
        if (decision.reason == RuleReason::Make) {
            made = true;
            s.active.push_back({ start, stop });
            if (key) {
                s.firstAiring.emplace(key, index);
                s.plannedKeys.insert(key);
            }
        }
        decided(std::move(decision));
    }
    // Seen now: a later airing is a repeat for "new episodes only".
    if (key && remembered)
        s.shown.insert(key);
}

std::vector<RuleDecision> EvaluateRules(
    const std::vector<CompiledRule>& rules, const std::vector<GuideEntry>& programmes, const RuleContext& context)
{
    RuleEvaluator evaluator(rules, context);
    std::vector<RuleCandidate> candidates;
    candidates.reserve(programmes.size());
    // A separate pass before any decision: titleOf may set newOnly on a shared folded title, and
    // decide must see the final value from the first airing on.
    for (const GuideEntry& programme : programmes)
        candidates.push_back(evaluator.candidateOf(programme));
    std::vector<RuleDecision> out;
    const auto otherId = [&](size_t index) { return programmes[index].id; };
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The flag is read once every 1024 candidates, the first included; on a cancel the
        // decisions made so far are returned.
        if (context.cancel && i % 1024 == 0 && *context.cancel)
            break;
        evaluator.decide(candidates[i], i, otherId, [&](RuleDecision&& d) { out.push_back(std::move(d)); });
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
        // inTime rejects only when both ends are set, so for a decision on this same rule the
        // fallback of 0 is not used.
        return Text("rules.reason.time",
            { id, MinuteOfDayText(rule.fromMinute.value_or(0)), MinuteOfDayText(rule.toMinute.value_or(0)) });
    case RuleReason::Started:
        return Text("rules.reason.started", { id });
    case RuleReason::Recorded:
        return Text("rules.reason.recorded", { id });
    case RuleReason::Duplicate:
        // An empty other means the episode's task was there before this run, so there is no airing
        // to name.
        return decision.other.empty() ? Text("rules.reason.duplicate-task", { id })
                                      : Text("rules.reason.duplicate", { id, decision.other });
    case RuleReason::NotNew:
        return Text("rules.reason.not-new", { id });
    case RuleReason::MarkedRepeat:
        return Text("rules.reason.marked-repeat", { id });
    case RuleReason::Overlap:
        return Text("rules.reason.overlap", { id });
    }
    // Reached only for a value outside the enumeration, as each named reason returns above.
    return {};
}
