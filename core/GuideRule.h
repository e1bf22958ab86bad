#pragma once

// Series and keyword rules: which guide programmes Velnaro records by
// itself. They live in the data folder's rules.json, a readable JSON file
// replaced atomically like the task file:
//
//   { "rules": [ { "id": 1, "on": true, "title": "News", "match": "exact",
//                  "channels": ["BBC One"], "days": ["mon", "fri"],
//                  "from": "18:00", "to": "23:30", "new_only": false } ] }
//
// "match" is "exact" (the whole title, case folded), "contains" or "regex"
// (a regular expression of at most MaxRulePatternBytes, case-insensitive).
// No channels: every channel; no days: every day; no from/to: any time. A
// time of day is the programme's start in local time; a "from" later than
// "to" spans midnight.

#include <QRegularExpression>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t MaxRulePatternBytes = 500;
inline constexpr size_t MaxRules = 500;

enum class TitleMatch { Exact, Contains, Regex };

struct GuideRule {
    int id = 0; // stable: what the dialog and --explain name
    bool on = true;
    std::string title;
    TitleMatch match = TitleMatch::Exact;
    std::vector<std::string> channels; // list channel names; empty: any
    uint8_t days = 0; // bit 0 Monday .. bit 6 Sunday; 0: every day
    std::optional<int> fromMinute, toMinute; // minutes after midnight; none: any time
    bool newOnly = false;

    bool operator==(const GuideRule&) const = default;
};

// A rule ready to match: its title folded, its expression compiled once.
struct CompiledRule {
    GuideRule rule;
    std::string foldedTitle;
    std::vector<std::string> foldedChannels;
    std::shared_ptr<const QRegularExpression> expression;
    bool titleMatches(const std::string& foldedTitle, const std::string& title) const;
};

// Why a rule cannot be used as written; empty when it can.
std::string RuleProblem(const GuideRule& rule);
CompiledRule CompileRule(const GuideRule& rule);

std::string TitleMatchName(TitleMatch match);
std::optional<TitleMatch> TitleMatchByName(const std::string& name);
// "18:00" and back; none for anything else.
std::optional<int> ParseMinuteOfDay(const std::string& text);
std::string MinuteOfDayText(int minute);
// "mon,tue" and back (every day: "").
std::string DaysText(uint8_t days);

// The file's JSON and back. Reading keeps the rules that are whole and
// usable and names each one left out in problems.
std::string FormatRules(const std::vector<GuideRule>& rules);
std::vector<GuideRule> ParseRules(const std::string& json, std::vector<std::string>& problems);

// $XDG_DATA_HOME/Velnaro/rules.json
std::string RulesFilePath();
// The rules of the file (none when it is missing); what was left out in problems.
std::vector<GuideRule> LoadRules(std::vector<std::string>& problems, const std::string& path = RulesFilePath());
// Replaces the file atomically; the errno text of a failure, or empty.
std::string SaveRules(const std::vector<GuideRule>& rules, const std::string& path = RulesFilePath());
// The lowest id above every id in rules.
int NextRuleId(const std::vector<GuideRule>& rules);
