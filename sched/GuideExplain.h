#pragma once

// --explain ID: which rules match a guide programme and why each one does or
// does not make it a task. Its decisions depend on every programme the rules
// match before it, so a broad rule reads much of the guide (half a second
// and more for one that matches every programme of a large guide): the
// running copy finds the answer on a worker thread with a store connection
// of its own, and its window goes on meanwhile. The rules, the task table,
// the links and the journal are read where the tasks are, before the worker
// starts; the answer is worded there once it is done.

#include "sched/GuideRuleTasks.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// What the explanation is made of.
struct ProgrammeExplanation {
    std::string storeError; // the store cannot be read
    std::optional<GuideEntry> programme; // none: no such programme
    RuleEvaluation evaluation; // the decisions on the programme among the others
    std::vector<RuleDecision> alone; // when those are none: the rules on it by itself
};

// Reads the store and the inputs only: safe on any thread.
ProgrammeExplanation ExplainProgramme(const std::string& storePath, const std::string& id,
    const RuleEvaluationInputs& inputs, const std::atomic<bool>* cancel = nullptr);
// The command's answer, in the interface language.
CommandResult ExplanationAnswer(const std::string& id, const ProgrammeExplanation& explanation);

// All of it at once, on this thread (without a running copy).
CommandResult ExplainProgrammeCommand(const std::string& id);

// The same with the store read on a worker thread: answered is called on
// this thread when the answer is ready. The explainer is a child of parent
// and deletes itself after answering; deleted before, it stops its worker,
// waits for it and answers nothing.
class GuideExplainer : public QObject {
    Q_OBJECT

public:
    static GuideExplainer* start(
        const std::string& id, std::function<void(const CommandResult&)> answered, QObject* parent);
    ~GuideExplainer() override;

private:
    GuideExplainer(const std::string& id, std::function<void(const CommandResult&)> answered, QObject* parent);
    void done(const ProgrammeExplanation& explanation);

    std::string m_id;
    std::function<void(const CommandResult&)> m_answered;
    std::atomic<bool> m_cancel { false };
    std::thread m_worker;
};
