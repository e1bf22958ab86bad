#pragma once

// What the rules read of the guide store: the programmes whose title a rule
// matches, with their details, without reading every programme. The store
// keeps each distinct title once, case folded (GuideStore::titles); the
// rules are matched against those, all rules in one pass over them, and
// only the programmes of the titles that match are read, through the
// store's index of titles (GuideStore::withTitles).

#include "core/GuideRule.h"
#include "core/GuideStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The numbers of the titles any rule matches (rules on or off: --explain
// tells about both), out of the store's titles.
std::vector<int64_t> TitlesAnyRuleMatches(
    const std::vector<CompiledRule>& rules, const std::vector<GuideTitle>& titles);

// The programmes that end after from and whose title any rule matches, in
// start order (then list order), with their details (the description as
// GuideStore::withTitles gives it), none that starts after until. With
// cancel set it ends early.
std::vector<GuideEntry> ProgrammesRulesMatch(GuideStore& store, const std::vector<CompiledRule>& rules, int64_t from,
    const std::atomic<bool>* cancel = nullptr, int64_t until = INT64_MAX);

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
