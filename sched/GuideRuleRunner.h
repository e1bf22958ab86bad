#pragma once

// The rules applied after a refresh without holding up the window: the
// inputs are taken and the plan carried out where the tasks are (the UI
// thread), the store read and the decisions made on a worker thread in
// between (sched/GuideRuleTasks.h). A rule that matches most of a large
// guide takes seconds to decide; carrying out its plan, up to the 999 tasks
// a list holds, takes a few milliseconds. When the task table changed while
// the worker decided, the run starts over from the table as it is now
// (twice at most, then the plan is carried out on what it can still find).
// A run asked for while one is under way follows it. The destructor ends
// a run under way (its plan is dropped) and waits for its thread.

#include "sched/GuideRuleTasks.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

class GuideRuleRunner : public QObject {
    Q_OBJECT

public:
    explicit GuideRuleRunner(QObject* parent = nullptr);
    ~GuideRuleRunner() override;

    // A run on the registered host (SetGuideRuleHost) and the store in place.
    void start();
    bool running() const { return m_running; }

signals:
    void finished(const RuleRunSummary& summary);

private:
    void begin();
    void planned(std::shared_ptr<RuleRunPlan> plan);

    std::thread m_worker;
    std::atomic<bool> m_cancel { false };
    bool m_running = false;
    bool m_again = false;
    int m_restarts = 0;
    RuleRunInputs m_inputs;
};
