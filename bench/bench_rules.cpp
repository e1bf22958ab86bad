// The recording rules over the 1 GB guide's store (2,000 channels, 7 days):
// 50 rules (exact titles, words a title contains, regular expressions), in
// the steps a refresh takes them: the store's distinct titles read and
// matched, the programmes of the matches read, the decisions made. Beside
// it the anchor: one plain SQLite pass that reads every programme's title
// to come, the least a rule evaluation without the store's titles would
// cost. Beside the passes a refresh makes, the most memory resident during
// them (VmHWM) and its rise over what the process held before. The store is
// the one bench_guide builds (bench-guide/queries.db); without it (or in an
// older format) one is built here from the same generated guide.
#include "GuideGenerator.h"
#include "PeakMemory.h"

#include "core/GuideRuleEvaluation.h"
#include "core/GuideRuleSource.h"
#include "core/GuideUpdate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

const QString root = QStringLiteral(VELNARO_BINARY_DIR "/bench-guide");

double medianMs(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string storePath()
{
    const std::string store = (root + "/queries.db").toStdString();
    const QFileInfo info(QString::fromStdString(store));
    std::string error;
    // A store of another format is built again, as a refresh would.
    if (info.exists() && info.lastModified().secsTo(QDateTime::currentDateTime()) < 2 * 86400
        && GuideStore::open(store, error))
        return store;
    QDir().mkpath(root);
    const std::string guide = (root + "/guide-1g.xml.gz").toStdString();
    if (!QFileInfo::exists(QString::fromStdString(guide))) {
        std::printf("generating the 1 GB guide (2000 channels x 7 days)...\n");
        std::fflush(stdout);
        guidegen::writeGuide(guide, 2000, 7, (std::time(nullptr) / 3600 - 6) * 3600);
    }
    std::printf("building its store...\n");
    std::fflush(stdout);
    GuideUpdateOptions update;
    update.storePath = store;
    update.cacheFolder = (root + "/queries-cache").toStdString();
    update.guideAddresses = guide;
    update.now = std::time(nullptr);
    update.force = true;
    GuideListInfo everything;
    for (int c = 1; c <= 2000; ++c)
        everything.channels.push_back({ c, guidegen::channelName(c), guidegen::channelId(c), {}, 0 });
    update.list = everything;
    if (!UpdateGuide(update).ok) {
        std::fprintf(stderr, "the store could not be built\n");
        std::exit(1);
    }
    return store;
}

// The anchor: every programme's title that ends after from, read once.
double anchorMs(const std::string& path, int64_t from)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT title FROM programmes WHERE stop > ?1", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_exec(db, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    size_t bytes = 0;
    const double ms = medianMs(5, [&] {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, from);
        while (sqlite3_step(s) == SQLITE_ROW)
            bytes += static_cast<size_t>(sqlite3_column_bytes(s, 0));
    });
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes ? ms : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : storePath();
    std::string error;
    auto store = GuideStore::open(path, error);
    if (!store) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        return 1;
    }
    const int64_t now = std::time(nullptr);
    const GuideSpan span = store->span();

    // Titles of series that the generator repeats (its first word pool), words and patterns.
    const auto& words = guidegen::wordPools()[0];
    std::vector<GuideRule> rules;
    for (int i = 0; i < 50; ++i) {
        GuideRule rule;
        rule.id = i + 1;
        const std::string& a = words[static_cast<size_t>(i * 7) % words.size()];
        const std::string& b = words[static_cast<size_t>(i * 13 + 5) % words.size()];
        if (i < 25) {
            rule.title = a + " " + b;
            rule.match = TitleMatch::Exact;
        } else if (i < 40) {
            rule.title = a + " " + b;
            rule.match = TitleMatch::Contains;
        } else {
            rule.title = "^" + a + " (" + b + "|" + a + ")$";
            rule.match = TitleMatch::Regex;
        }
        if (i % 5 == 0)
            rule.days = 0b0011111;
        if (i % 7 == 0) {
            rule.fromMinute = 18 * 60;
            rule.toMinute = 23 * 60;
        }
        rule.newOnly = i % 3 == 0;
        rules.push_back(rule);
    }
    std::vector<CompiledRule> compiled;
    for (const GuideRule& rule : rules)
        compiled.push_back(CompileRule(rule));
    RuleContext context;
    context.now = now;
    context.maxRecordings = 2;

    // As a refresh runs them: one pass that reads the matches one at a time,
    // decides in start order and keeps only the tasks to make, through a
    // store read with a cache of its own (not mapped).
    auto cached = GuideStore::open(path, error, GuideRead::Cached);
    if (!cached) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        return 1;
    }
    const auto makeOnly
        = [](const RuleDecision& decision, const RuleCandidate&) { return decision.reason == RuleReason::Make; };
    // Every programme's title to come matched by one rule: the most a rule can read.
    GuideRule all;
    all.id = 98;
    all.title = ".";
    all.match = TitleMatch::Regex;
    struct Pass {
        double ms = 0, peak = 0, rise = 0;
        RuleEvaluation result;
    };
    auto pass = [&](const std::vector<GuideRule>& which) {
        Pass out;
        peakmemory::resetPeak();
        const double before = peakmemory::residentMiB();
        out.ms = medianMs(
            3, [&] { out.result = EvaluateRulesOverStore(*cached, which, context, now, INT64_MAX, makeOnly); });
        out.peak = peakmemory::peakMiB();
        out.rise = out.peak - before;
        return out;
    };
    const Pass fifty = pass(rules);
    const Pass everything = pass({ all });
    auto source = GuideRuleSource::open(path, error);
    if (!source) {
        std::fprintf(stderr, "no store: %s\n", error.c_str());
        return 1;
    }
    std::vector<GuideEntry> detailed;
    const double matchMs = medianMs(5, [&] { detailed = source->matching(compiled, now); });
    // The share of the titles alone: one rule that matches none.
    GuideRule none;
    none.id = 99;
    none.title = "no such title";
    const std::vector<CompiledRule> nothing = { CompileRule(none) };
    const double scanMs = medianMs(5, [&] { source->matching(nothing, now); });
    std::vector<RuleDecision> decisions;
    const double decideMs = medianMs(5, [&] { decisions = EvaluateRules(compiled, detailed, context); });
    size_t made = 0;
    // The pass a refresh makes decides as the evaluation of every match at once does.
    std::vector<std::pair<std::string, int>> atOnce, inPass;
    for (const RuleDecision& decision : decisions)
        if (decision.reason == RuleReason::Make) {
            ++made;
            atOnce.emplace_back(detailed[decision.programme].id, decision.ruleId);
        }
    for (const RuleDecision& decision : fifty.result.decisions)
        inPass.emplace_back(fifty.result.programmes[decision.programme].id, decision.ruleId);

    const double evaluation = fifty.ms;
    const double anchor = anchorMs(path, now);
    std::printf("== 50 rules over the store %s (%.1f days ahead)\n", path.c_str(),
        static_cast<double>(span.last - now) / 86400);
    std::printf("titles matched, matches read    %8.1f ms  (%zu programmes match)\n", matchMs, detailed.size());
    std::printf("  of which the titles alone     %8.1f ms\n", scanMs);
    std::printf("decisions with reasons          %8.1f ms  (%zu decisions, %zu tasks to make)\n", decideMs,
        decisions.size(), made);
    std::printf("rules evaluation as a refresh   %8.1f ms  target <= 100 ms: %s; peak %.1f MiB resident (+%.1f),"
                " %zu tasks to make\n",
        evaluation, evaluation <= 100 ? "met" : "MISSED", fifty.peak, fifty.rise, fifty.result.decisions.size());
    std::printf("  the same tasks as deciding on every match at once: %s\n", atOnce == inPass ? "yes" : "NO");
    std::printf("one rule matching every title   %8.1f ms  peak %.1f MiB resident (+%.1f), %zu programmes read\n",
        everything.ms, everything.peak, everything.rise, everything.result.read);
    std::printf("anchor, every title read once   %8.1f ms  (the evaluation is %.2fx the anchor)\n", anchor,
        anchor > 0 ? evaluation / anchor : 0.0);
    return 0;
}
