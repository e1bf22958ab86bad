/*
 * Works out how the rules decide on one guide programme and words the result as a command's
 * answer. ExplainProgramme gathers the facts and ExplanationAnswer turns them into text.
 * ExplainProgrammeCommand runs both in turn, while GuideExplainer runs the first on a worker
 * thread and hands the result to done on its own thread, where it is worded. That thread needs a
 * running event loop for the answer to arrive.
 */
#include "sched/GuideExplain.h"

#include "core/Clock.h"
#include "core/EpisodeNumber.h"
#include "core/Texts.h"
#include "sched/GuideCommands.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

ProgrammeExplanation ExplainProgramme(const std::string& storePath, const std::string& id,
    const RuleEvaluationInputs& inputs, const std::atomic<bool>* cancel)
{
    ProgrammeExplanation out;
    out.evaluation.rules = inputs.rules;
    // A failed open leaves its reason in storeError, which is how ExplanationAnswer tells an
    // unreadable store from an unknown programme.
    const std::unique_ptr<GuideStore> store = GuideStore::open(storePath, out.storeError, GuideRead::Cached);
    if (!store)
        return out;
    out.programme = store->programmeById(id);
    if (!out.programme)
        return out;
    // Only what starts by the programme's start bears on its decisions.
    const int64_t key = ProgrammeIdValue(out.programme->id).value_or(0);
    RuleContext context = inputs.context;
    context.cancel = cancel;
    // The filter keeps only this programme's own decisions, although the programmes matched before
    // it still bear on them.
    out.evaluation = EvaluateRulesOverStore(*store, inputs.rules, context, inputs.now, out.programme->start,
        [key](const RuleDecision&, const RuleCandidate& candidate) { return candidate.key == key; });
    if (out.evaluation.decisions.empty()) {
        // Not read with the rules' matches: on a channel none of the rules
        // its title matches takes. Those checks need no other programme.
        std::vector<CompiledRule> rules;
        for (const GuideRule& rule : inputs.rules)
            rules.push_back(CompileRule(rule));
        // A fresh context with only the time set: nothing from inputs.context, nor the cancel
        // flag, reaches this check.
        RuleContext alone;
        alone.now = inputs.now;
        out.alone = EvaluateRules(rules, { *out.programme }, alone);
    }
    return out;
}

CommandResult ExplanationAnswer(const std::string& id, const ProgrammeExplanation& explanation)
{
    if (!explanation.programme && !explanation.storeError.empty())
        return { ExitNotDone, {}, Text("guide.no-store", { explanation.storeError }) + "\n" };
    if (!explanation.programme)
        return { ExitNotDone, {}, Text("guide.no-such-programme", { id }) + "\n" };
    const GuideEntry& programme = *explanation.programme;
    CommandResult result;
    result.out = GuideLine(programme) + "\n";
    const auto episode = ProgrammeEpisode(programme.episodeNumbers, programme.episode);
    result.out
        += Text("rules.explain.episode", { episode ? episode->text() : Text("rules.explain.no-episode") }) + "\n";
    const std::vector<GuideRule>& rules = explanation.evaluation.rules;
    bool any = false;
    // ExplainProgramme fills alone only when decisions is empty, so the two lists do not report a
    // rule twice. A decision whose rule id is not in rules prints nothing.
    for (const std::vector<RuleDecision>* decisions : { &explanation.evaluation.decisions, &explanation.alone })
        for (const RuleDecision& decision : *decisions)
            for (const GuideRule& rule : rules)
                if (rule.id == decision.ruleId) {
                    result.out += RuleReasonText(decision, rule) + "\n";
                    any = true;
                }
    if (!any)
        result.out += Text("rules.explain.no-rule") + "\n";
    return result;
}

CommandResult ExplainProgrammeCommand(const std::string& id)
{
    const RuleEvaluationInputs inputs = TakeRuleEvaluationInputs(Clock::currentDateTime().toSecsSinceEpoch());
    return ExplanationAnswer(id, ExplainProgramme(GuideStorePath(), id, inputs));
}

GuideExplainer* GuideExplainer::start(
    const std::string& id, std::function<void(const CommandResult&)> answered, QObject* parent)
{
    return new GuideExplainer(id, std::move(answered), parent);
}

GuideExplainer::GuideExplainer(
    const std::string& id, std::function<void(const CommandResult&)> answered, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_answered(std::move(answered))
{
    // The inputs read here, where the tasks are; the worker has copies of its own.
    RuleEvaluationInputs inputs = TakeRuleEvaluationInputs(Clock::currentDateTime().toSecsSinceEpoch());
    QPointer<GuideExplainer> self(this);
    m_worker = std::thread([this, self, id, inputs = std::move(inputs), path = GuideStorePath()] {
        auto explanation = std::make_shared<ProgrammeExplanation>(ExplainProgramme(path, id, inputs, &m_cancel));
        if (m_cancel)
            return;
        // Queued, so done runs on this object's thread. The shared pointer keeps the explanation
        // alive after the worker ends, without copying it.
        QMetaObject::invokeMethod(
            this,
            [self, explanation] {
                if (self)
                    self->done(*explanation);
            },
            Qt::QueuedConnection);
    });
}

GuideExplainer::~GuideExplainer()
{
    // The worker uses this object and m_cancel until it is joined. The flag goes first so that the
    // worker can stop early, and destroying a std::thread that is still joinable would end the
    // program.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void GuideExplainer::done(const ProgrammeExplanation& explanation)
{
    if (m_worker.joinable())
        m_worker.join();
    const CommandResult result = ExplanationAnswer(m_id, explanation);
    // Moved into a local because answered may delete the parent and this object with it, and the
    // function has to outlive that. No member may be touched after the call.
    const auto answered = std::move(m_answered);
    deleteLater();
    answered(result);
}
