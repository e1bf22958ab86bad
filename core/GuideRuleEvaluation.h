#pragma once

// What the rules make of the guide's programmes, with a reason for every
// programme and rule whose title matched, so that each decision can be
// told to the user (--explain) and not only carried out.
//
// A programme is the same episode as another by its episode number (core/
// EpisodeNumber.h), else by title and sub-title, else by title and
// description; one without any of these is never taken for another.

#include "core/GuideRule.h"
#include "core/GuideStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

enum class RuleReason {
    Make, // a task is to be made
    Planned, // a task is already made for this programme
    RuleOff,
    OtherChannel,
    DayOff,
    OutsideTime,
    Started, // already begun (or too long to record)
    Recorded, // the same episode is in the journal as done
    Duplicate, // another airing of the same episode has (or gets) a task
    NotNew, // new episodes only, and this one was shown before
    MarkedRepeat, // new episodes only, and the guide says this one was shown before
    Overlap, // more recordings at once than allowed
};

struct RuleDecision {
    size_t programme = 0; // index into the programmes evaluated
    int ruleId = 0;
    RuleReason reason = RuleReason::Make;
    std::string other; // Duplicate: the other airing's ID (empty: a task made earlier)
};

// A task's window on a list channel (rows count from 1).
struct PlannedWindow {
    int64_t start = 0, stop = 0;
};

struct RuleContext {
    int64_t now = 0;
    int maxRecordings = 1;
    std::vector<PlannedWindow> planned; // every task's window, for the overlap limit
    std::set<std::string> recordedKeys; // episodes in the journal as done
    std::set<std::string> plannedKeys; // episodes that have a task
    std::set<std::string> plannedIds; // programmes that have a task
    std::set<std::string> shownKeys; // episodes seen before the guide's span (for new only)
    const std::atomic<bool>* cancel = nullptr; // set: the evaluation ends early (its result is not used)
};

// The programme's identity as an episode ("" when it has none to compare).
std::string EpisodeKey(const GuideEntry& programme);
// The same with the title already folded.
std::string EpisodeKey(const GuideEntry& programme, const std::string& foldedTitle);
// An episode key as the evaluation compares it: a 64-bit hash (0 for none).
uint64_t EpisodeHash(const std::string& key);

// A programme as the rules weigh it: what the decisions need and none of its
// texts (the title and channel as numbers of the evaluator's own), so that a
// rule matching most of a large guide holds a few dozen bytes a programme.
struct RuleCandidate {
    int64_t start = 0;
    int64_t key = 0; // the programme's ID as a number (the store's; 0 elsewhere)
    int64_t storeRow = 0; // where the store keeps it, to read its details again
    uint64_t episode = 0; // EpisodeHash of its EpisodeKey
    int32_t length = 0; // seconds
    uint32_t title = 0; // RuleEvaluator::titleOf
    uint32_t channel = 0; // RuleEvaluator::channelOf
    GuideAiring airing = GuideAiring::Unknown;
    bool planned = false; // it has a task (RuleEvaluator::plannedId)
};

// The decisions made programme by programme, in start order: each one's
// depend only on those before it. Titles and channels are matched once each.
class RuleEvaluator {
public:
    RuleEvaluator(const std::vector<CompiledRule>& rules, const RuleContext& context);
    ~RuleEvaluator();
    RuleEvaluator(const RuleEvaluator&) = delete;
    RuleEvaluator& operator=(const RuleEvaluator&) = delete;

    // The number of a title as a programme has it; whether any rule's title matches it.
    uint32_t titleOf(const std::string& title);
    bool anyRuleMatches(uint32_t title) const;
    const std::string& foldedTitle(uint32_t title) const;
    uint32_t channelOf(const std::string& channel);
    bool plannedId(const std::string& id) const;
    // The programme as the rules weigh it (its key and store row left 0).
    RuleCandidate candidateOf(const GuideEntry& programme);

    // The decisions on candidate (numbered index by the caller), in rule
    // order, each handed to decided; otherId names an earlier candidate by
    // its number (a duplicate's other airing). Candidates come in start order.
    void decide(const RuleCandidate& candidate, size_t index, const std::function<std::string(size_t)>& otherId,
        const std::function<void(RuleDecision&&)>& decided);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Every decision, programme by programme in the order given (start order
// expected: the first airing of an episode is the one recorded), rule by
// rule in rule order; programmes no rule's title matches give none. A
// programme gets at most one Make, from its first rule that makes it.
std::vector<RuleDecision> EvaluateRules(
    const std::vector<CompiledRule>& rules, const std::vector<GuideEntry>& programmes, const RuleContext& context);

// Only the titles: which programmes any rule's title matches (the cheap
// first pass over a whole guide; the rest needs each one's details).
std::vector<size_t> TitleMatches(const std::vector<CompiledRule>& rules, const std::vector<GuideEntry>& programmes);

// The reason in the interface language, for --explain and the dialog.
std::string RuleReasonText(const RuleDecision& decision, const GuideRule& rule);
