#pragma once

// What the rules read of the guide store: the programmes whose title a rule
// matches, with their details, without reading every programme. The store
// keeps each distinct title once, case folded (GuideStore::titles); the
// rules are matched against those, all rules in one pass over them, and
// only the programmes of the titles that match are read, through the
// store's index of titles (GuideStore::withTitles).

#include "core/GuideRule.h"
#include "core/GuideRuleEvaluation.h"
#include "core/GuideStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The numbers of the titles any rule matches (rules on or off: --explain
// tells about both), out of the store's titles.
std::vector<int64_t> TitlesAnyRuleMatches(
    const std::vector<CompiledRule>& rules, const std::vector<GuideTitle>& titles);

// The programmes that end after from and whose title any rule matches, one
// at a time in the store's order, each with where the store keeps it; none
// that starts after until. With cancel set it ends early.
void EachProgrammeRulesMatch(GuideStore& store, const std::vector<CompiledRule>& rules, int64_t from,
    const std::function<void(GuideEntry&& entry, int64_t storeRow)>& each, const std::atomic<bool>* cancel = nullptr,
    int64_t until = INT64_MAX);

// The programmes that end after from and whose title any rule matches, in
// start order (then list order), with their details (the description as
// GuideStore::withTitles gives it), none that starts after until. With
// cancel set it ends early.
std::vector<GuideEntry> ProgrammesRulesMatch(GuideStore& store, const std::vector<CompiledRule>& rules, int64_t from,
    const std::atomic<bool>* cancel = nullptr, int64_t until = INT64_MAX);

// What the rules decide over a store, with what they decided it on: only
// the decisions asked for are kept, with the details of their programmes.
struct RuleEvaluation {
    std::vector<GuideRule> rules;
    std::vector<GuideEntry> programmes; // those the kept decisions are on
    std::vector<RuleDecision> decisions; // their programme: an index into programmes
    size_t read = 0; // the programmes read and decided
};

// Which decisions to keep (none given: every one).
using KeepDecision = std::function<bool(const RuleDecision& decision, const RuleCandidate& programme)>;

// The rules over the programmes of the store that end after from and start
// by until, in start order (then list order). The programmes are read one at
// a time and held only as RuleCandidate, so that a rule that matches most of
// a large guide costs a few dozen bytes a programme. context.cancel ends it
// early (what it holds then is not to be used).
RuleEvaluation EvaluateRulesOverStore(GuideStore& store, const std::vector<GuideRule>& rules,
    const RuleContext& context, int64_t from, int64_t until = INT64_MAX, const KeepDecision& keep = {});

class GuideRuleSource {
public:
    // The store read-only; nullptr (with the cause) when it cannot be read.
    static std::unique_ptr<GuideRuleSource> open(const std::string& path, std::string& error);

    // ProgrammesRulesMatch over this store.
    std::vector<GuideEntry> matching(const std::vector<CompiledRule>& rules, int64_t from);

private:
    explicit GuideRuleSource(std::unique_ptr<GuideStore> store)
        : m_store(std::move(store))
    {
    }
    std::unique_ptr<GuideStore> m_store;
};
