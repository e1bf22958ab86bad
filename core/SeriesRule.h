#pragma once

// Series and keyword rules: which guide programmes a rule wants recorded,
// and why not where it does not. A rule has a title (exact after folding,
// contained, or a regular expression), optionally list channels, days of
// the week, a time of day for the start and "new episodes only". Rules live
// in the data folder in rules.json, a readable file of their own, saved
// atomically like the task file.

#include "core/GuideStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SeriesRule {
    enum class TitleMatch { Exact, Contains, Pattern };
    std::string name;
    TitleMatch match = TitleMatch::Exact;
    std::string title;
    std::vector<std::string> channels; // names of list channels; empty: any channel
    uint8_t days = 0; // bit 0 Monday ... bit 6 Sunday (as a task's repeat mask); 0: every day
    std::optional<int> fromMinute, toMinute; // the start's local time of day, [from, to); may pass midnight
    bool newOnly = false;
    bool enabled = true;
};

enum class RuleVerdict {
    Matches,
    Off, // the rule is switched off
    TitleDiffers,
    BadPattern, // the regular expression does not compile
    OtherChannel,
    OtherDay,
    OtherTime,
    NotNew, // a repeat, and the rule wants new episodes only
};

// What the rule says of a programme. isNew: the guide marks it as new (or
// does not mark it as a repeat).
RuleVerdict JudgeProgramme(const SeriesRule& rule, const GuideEntry& programme, bool isNew);

// The verdict's name as --explain prints it ("matches", "other-day", ...).
const char* RuleVerdictName(RuleVerdict verdict);

struct RuleFile {
    std::vector<SeriesRule> rules;
    std::string warning; // why (part of) the file could not be read; empty when all was
};

// $XDG_DATA_HOME/Velnaro/rules.json
std::string RulesFilePath();
RuleFile ReadRules(const std::string& path);
// Throws std::runtime_error with the cause when the file cannot be written.
void WriteRules(const std::string& path, const std::vector<SeriesRule>& rules);
