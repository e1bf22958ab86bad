/*
 * Runs one rule plan at a time, deciding on a worker thread and changing tasks only back on the
 * runner's own thread. begin() takes the inputs and starts the worker, which posts its plan as a
 * queued call to planned(); that joins the thread, then applies the plan, starts over or drops it.
 * The worker touches none of the run flags but m_cancel, so only that one is atomic.
 */
#include "sched/GuideRuleRunner.h"

#include "core/Clock.h"
#include "core/GuideStore.h"

#include <QDateTime>
#include <QPointer>

namespace {

// The first plan plus two restarts: a third plan is applied even if the table changed again.
constexpr int mostRestarts = 2;

} // namespace

GuideRuleRunner::GuideRuleRunner(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<RuleRunSummary>("RuleRunSummary");
}

GuideRuleRunner::~GuideRuleRunner()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void GuideRuleRunner::start()
{
    if (m_running) {
        m_again = true;
        return;
    }
    m_restarts = 0;
    begin();
}

void GuideRuleRunner::begin()
{
    TaskCommandHost* host = GuideRuleHost();
    if (!host)
        return;
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join();
    m_running = true;
    // A restart clears this too, since its fresh inputs already serve a request made meanwhile.
    m_again = false;
    m_cancel = false;
    m_inputs = TakeRuleRunInputs(Clock::currentDateTime().toSecsSinceEpoch(), *host);
    QPointer<GuideRuleRunner> self(this);
    // The worker reads a copy of the inputs and its own connection to the store.
    m_worker = std::thread([this, self, inputs = m_inputs] {
        auto plan = std::make_shared<RuleRunPlan>();
        std::string error;
        if (const std::unique_ptr<GuideStore> store = GuideStore::open(GuideStorePath(), error, GuideRead::Cached))
            *plan = PlanRuleRun(inputs, *store, &m_cancel);
        else
            plan->cancelled = true; // no store: nothing to follow or make
        if (m_cancel)
            return;
        QMetaObject::invokeMethod(
            this,
            [self, plan] {
                if (self)
                    self->planned(plan);
            },
            Qt::QueuedConnection);
    });
}

void GuideRuleRunner::planned(std::shared_ptr<RuleRunPlan> plan)
{
    if (m_worker.joinable())
        m_worker.join();
    TaskCommandHost* host = GuideRuleHost();
    if (!host) {
        m_running = false;
        return;
    }
    // The user changed the tasks meanwhile: decide again on the table as it is.
    if (!TasksUnchangedSince(m_inputs) && m_restarts < mostRestarts) {
        ++m_restarts;
        begin();
        return;
    }
    const RuleRunSummary summary = ApplyRuleRun(m_inputs, *plan, *host, GuideRuleRowChanged());
    // Cleared before the signal, so that a slot may call start() directly; the begin() in there
    // resets m_again, and no second run follows below.
    m_running = false;
    emit finished(summary);
    if (m_again) {
        m_restarts = 0;
        begin();
    }
}
