#pragma once

// The rules at work on the task table: after each guide refresh the tasks
// made from the guide follow their programmes (a programme moved by up to
// 3 hours on its channel takes its task along; one that is gone leaves its
// task marked; a task edited by hand stays as it is), then every rule makes
// tasks for what it matches, as --record-programme makes them. --rules and
// --explain ID tell what the rules are and why a programme was or was not
// made a task (sched/GuideExplain.h).

#include "core/GuideRuleEvaluation.h"
#include "core/GuideRuleSource.h"
#include "core/GuideStore.h"
#include "core/GuideTaskLinks.h"
#include "sched/TaskCommands.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

inline constexpr int64_t FollowWindowSeconds = 3 * 3600;

// The copy whose task table the rules change after a refresh (window or
// headless), and how its view shows a task that was moved. None: the rules
// wait for a refresh in a copy that has one.
void SetGuideRuleHost(TaskCommandHost* host, std::function<void(int row)> rowChanged = {});
TaskCommandHost* GuideRuleHost();
const std::function<void(int row)>& GuideRuleRowChanged();

struct RuleRunSummary {
    int made = 0, moved = 0, gone = 0, edited = 0;
    std::vector<std::string> problems; // in the interface language
};

// What an evaluation decides on besides the store: the rules, and what the
// task table, the links and the journal say. Taken where the tasks are.
struct RuleEvaluationInputs {
    int64_t now = 0;
    std::vector<GuideRule> rules;
    RuleContext context;
};
RuleEvaluationInputs TakeRuleEvaluationInputs(int64_t now);

// What the rules decide over the store (read through its own small cache),
// keeping the decisions keep asks for. Until: only the programmes that start
// by then (a programme's decisions depend only on those before it, in start
// order). Reads only the store and the inputs: safe on any thread.
RuleEvaluation EvaluateGuideRules(const std::string& storePath, const RuleEvaluationInputs& inputs,
    int64_t until = INT64_MAX, const KeepDecision& keep = {});
// Both at once.
RuleEvaluation EvaluateGuideRules(
    const std::string& storePath, int64_t now, int64_t until = INT64_MAX, const KeepDecision& keep = {});

// A run in three steps, so that the middle one, which reads the store and
// decides (seconds for a rule that matches most of a large guide), can run
// on a worker thread while the task table is only touched where the tasks
// are: the inputs taken from the task table, the links and the journal;
// the plan made from them and the store; the plan carried out, every task
// made and every move saved at once.
struct RuleRunInputs {
    int64_t now = 0;
    std::vector<GuideRule> rules;
    std::vector<GuideTaskLink> links; // their states brought up to date
    bool linksChanged = false;
    int edited = 0; // links newly found edited by hand
    bool mayMove = false; // no editor holds the rows
    std::vector<TTaskRecord> tasks; // the task table as it was (row 1 first)
    RuleContext context;
};

struct RuleRunPlan {
    struct Move {
        size_t link; // index into the inputs' links
        std::string programme;
        int64_t start = 0, stop = 0;
    };
    std::vector<Move> moves; // linked programmes found again (moved, or only a new ID)
    std::vector<size_t> gone; // links whose programme the guide no longer has
    RuleEvaluation evaluation;
    bool cancelled = false;
};

RuleRunInputs TakeRuleRunInputs(int64_t now, TaskCommandHost& host);
// Reads only the store and the inputs: safe on any thread with its own store.
RuleRunPlan PlanRuleRun(const RuleRunInputs& inputs, GuideStore& store, const std::atomic<bool>* cancel = nullptr);
// Whether the task table is still the one the inputs were taken from.
bool TasksUnchangedSince(const RuleRunInputs& inputs);
RuleRunSummary ApplyRuleRun(RuleRunInputs& inputs, const RuleRunPlan& plan, TaskCommandHost& host,
    const std::function<void(int row)>& rowChanged = {});

// The three steps at once: the tasks follow the guide, then the rules make theirs; now in seconds.
RuleRunSummary ApplyGuideRules(
    GuideStore& store, TaskCommandHost& host, int64_t now, const std::function<void(int row)>& rowChanged = {});

// Records that the task in row was made for programme (by rule ruleId, 0 by hand).
void LinkTaskToProgramme(int row, const GuideEntry& programme, int ruleId);

// --rules [--json] (--explain ID: sched/GuideExplain.h).
CommandResult ListRulesCommand(bool json);
