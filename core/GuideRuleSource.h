#pragma once

// What the rules read of the guide store: the programmes whose title a rule
// matches, with their details, without reading every programme's row. The
// store keeps every programme's folded title in its compact search blocks
// (core/GuideStoreWriter.h); the titles are matched there, once per
// distinct title, and only the matches are read by their row.

#include "core/GuideRule.h"
#include "core/GuideStore.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class GuideRuleSource {
public:
    ~GuideRuleSource();
    GuideRuleSource(const GuideRuleSource&) = delete;
    GuideRuleSource& operator=(const GuideRuleSource&) = delete;

    // The store read-only; nullptr (with the cause) when it cannot be read.
    static std::unique_ptr<GuideRuleSource> open(const std::string& path, std::string& error);

    // The programmes that end after from and whose title any rule matches,
    // in start order (then list order), with their details; the description
    // only for a programme with neither episode number nor sub-title (the
    // one case where it tells the episode).
    std::vector<GuideEntry> matching(const std::vector<CompiledRule>& rules, int64_t from);

private:
    GuideRuleSource() = default;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_blocks = nullptr;
    sqlite3_stmt* m_byRow = nullptr;
    sqlite3_stmt* m_channels = nullptr;
};
