// The worst a rule can do to a refresh: one broad rule over the 1 GB guide's
// store (2,000 channels, 7 days; the first 999 in the channel list) that
// makes tasks up to the list's 999. Prints the share read and decided on the
// worker thread (sched/GuideRuleRunner.h) and the share that must run where
// the tasks are, on the window's UI thread: the inputs taken and the plan
// carried out, every task made and saved at once (target: a frame or so,
// 50 ms). Beside each time the most memory resident during the step (VmHWM)
// and its rise over what the process held before it. Before the run was split, all of it ran on the UI thread, with a
// save of the task file and of the links for each task made.
// The store is bench_rules' (build/bench-guide/queries.db): run it first.
#include "PeakMemory.h"
#include "PrivateFolders.h"

#include "core/ChannelList.h"
#include "core/GuideRule.h"
#include "core/GuideStore.h"
#include "core/GuideTaskLinks.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/DataFolder.h"
#include "sched/GuideRuleTasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

class Host : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString store = QStringLiteral(VELNARO_BINARY_DIR "/bench-guide/queries.db");
    if (!QFile::exists(store)) {
        std::fprintf(stderr, "no store at %s: run bench_rules first\n", qPrintable(store));
        return 1;
    }
    QTemporaryDir root;
    UsePrivateFolders(root.path());
    ::setenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
    QDir().mkpath(QString::fromStdString(GuideCacheFolder()));
    QFile::link(store, QString::fromStdString(GuideStorePath()));
    QDir().mkpath(QString::fromStdString(DataFolderPath()));
    ChannelCount = MaxChannels;
    for (int c = 1; c <= ChannelCount; ++c)
        ChannelTable[static_cast<size_t>(c)] = { "Bench " + std::to_string(c) + " TV",
            "udp://@239.1." + std::to_string(c / 250) + "." + std::to_string(c % 250) + ":1234" };
    MaxRecordings = 16;

    struct Case {
        const char* label;
        const char* title;
        TitleMatch match;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        { "a broad word (title contains \"the\")", "the", TitleMatch::Contains, {} },
        { "everything on one channel (regex \".\")", ".", TitleMatch::Regex, { "Bench 7 TV" } },
        { "every programme (regex \".\")", ".", TitleMatch::Regex, {} },
    };
    std::printf("== one broad rule over the 1 GB guide's store, up to %d tasks, %d at once\n", MaxTasks, MaxRecordings);
    for (const Case& c : cases) {
        TaskCount = 0;
        QFile::remove(QString::fromStdString(GuideTaskLinksPath()));
        QFile::remove(QString::fromStdString(TaskFilePath()));
        GuideRule rule;
        rule.id = 1;
        rule.title = c.title;
        rule.match = c.match;
        rule.channels = c.channels;
        SaveRules({ rule });
        const int64_t now = std::time(nullptr);

        std::string error;
        // As the worker opens it: read through a cache of its own, not mapped.
        auto opened = GuideStore::open(GuideStorePath(), error, GuideRead::Cached);
        Host host;
        auto start = std::chrono::steady_clock::now();
        RuleRunInputs inputs = TakeRuleRunInputs(now, host);
        const double take = msSince(start);
        peakmemory::resetPeak();
        const double before = peakmemory::residentMiB();
        start = std::chrono::steady_clock::now();
        const RuleRunPlan plan = PlanRuleRun(inputs, *opened);
        const double decide = msSince(start);
        const double decidePeak = peakmemory::peakMiB();
        start = std::chrono::steady_clock::now();
        const RuleRunSummary summary = ApplyRuleRun(inputs, plan, host);
        const double apply = msSince(start);
        std::printf("%-40s on the worker %8.1f ms, peak %.1f MiB resident (+%.1f; %zu programmes read"
                    " and decided)\n",
            c.label, decide, decidePeak, decidePeak - before, plan.evaluation.read);
        // --explain reads up to its programme only (a running copy on a worker: bench_guide_explain).
        TaskCount = 0;
        peakmemory::resetPeak();
        const double explainBefore = peakmemory::residentMiB();
        start = std::chrono::steady_clock::now();
        const RuleEvaluation explained = EvaluateGuideRules(GuideStorePath(), now, now + 86400,
            [](const RuleDecision&, const RuleCandidate& candidate) { return candidate.key == 0; });
        const double explain = msSince(start);
        std::printf("%-40s --explain of a programme a day ahead %.1f ms, peak %.1f MiB (+%.1f; %zu programmes read)\n",
            "", explain, peakmemory::peakMiB(), peakmemory::peakMiB() - explainBefore, explained.read);
        std::printf("%-40s on the UI thread %6.1f ms (inputs %.1f ms, %d tasks made and saved %.1f ms)"
                    "  target <= 50 ms: %s\n",
            "", take + apply, take, summary.made, apply, take + apply <= 50 ? "met" : "MISSED");
    }
    return 0;
}
