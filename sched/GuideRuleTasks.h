#pragma once

// The rules at work on the task table: after each guide refresh the tasks
// made from the guide follow their programmes (a programme moved by up to
// 3 hours on its channel takes its task along; one that is gone leaves its
// task marked; a task edited by hand stays as it is), then every rule makes
// tasks for what it matches, as --record-programme makes them. --rules and
// --explain ID tell what the rules are and why a programme was or was not
// made a task.

#include "core/GuideRuleEvaluation.h"
#include "core/GuideStore.h"
#include "core/GuideTaskLinks.h"
#include "sched/TaskCommands.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int64_t FollowWindowSeconds = 3 * 3600;

// The copy whose task table the rules change after a refresh (window or
// headless), and how its view shows a task that was moved. None: the rules
// wait for a refresh in a copy that has one.
void SetGuideRuleHost(TaskCommandHost* host, std::function<void(int row)> rowChanged = {});

struct RuleRunSummary {
    int made = 0, moved = 0, gone = 0, edited = 0;
    std::vector<std::string> problems; // in the interface language
};

// The tasks follow the guide, then the rules make theirs; now in seconds.
RuleRunSummary ApplyGuideRules(GuideStore& store, TaskCommandHost& host, int64_t now,
    const std::function<void(int row)>& rowChanged = {}, const std::string& storePath = GuideStorePath());
// The same on the registered host and the store in place (after a refresh).
void ApplyGuideRulesAfterRefresh();

// Records that the task in row was made for programme (by rule ruleId, 0 by hand).
void LinkTaskToProgramme(int row, const GuideEntry& programme, int ruleId);

// What the rules decide now over the store, with what they decided it on.
struct RuleEvaluation {
    std::vector<GuideRule> rules;
    std::vector<GuideEntry> programmes; // the title matches, with their details
    std::vector<RuleDecision> decisions;
};
RuleEvaluation EvaluateGuideRules(const std::string& storePath, int64_t now);

// --rules [--json] and --explain ID.
CommandResult ListRulesCommand(bool json);
CommandResult ExplainProgrammeCommand(const std::string& id);
