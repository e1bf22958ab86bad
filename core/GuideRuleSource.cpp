#include "core/GuideRuleSource.h"

#include <QRegularExpression>
#include <QString>

#include "core/GuideText.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

namespace {

// Whether a pattern may share one expression with others: it must not name
// or number its groups, refer back to them, recurse, use verbs or hold a
// comment, all of which would change meaning inside an alternation.
bool joinable(const std::string& pattern)
{
    // A comment of the extended syntax could run past the closing parenthesis.
    if (pattern.find_first_of("#\n") != std::string::npos)
        return false;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        const char c = pattern[i], n = pattern[i + 1];
        if (c == '\\') {
            if ((n >= '1' && n <= '9') || n == 'g' || n == 'k' || n == 'K')
                return false;
            ++i; // an escaped character is a plain one
        } else if (c == '(' && (n == '*' || n == '?')) {
            if (n == '*')
                return false;
            const char m = i + 2 < pattern.size() ? pattern[i + 2] : '\0';
            const bool lookbehind
                = m == '<' && i + 3 < pattern.size() && (pattern[i + 3] == '=' || pattern[i + 3] == '!');
            if ((m == '<' && !lookbehind) || m == 'P' || m == '\'' || m == '(' || m == 'R' || m == '&' || m == '|'
                || m == '+' || m == '-' || (m >= '0' && m <= '9'))
                return false;
        }
    }
    return true;
}

// The regular expressions of the rules: as many as can be joined into one
// alternation (matched once a title), the rest one by one.
struct Expressions {
    std::vector<QRegularExpression> each;
    bool any() const { return !each.empty(); }

    explicit Expressions(const std::vector<CompiledRule>& rules)
    {
        QString joined;
        int inJoined = 0;
        for (const CompiledRule& rule : rules) {
            if (rule.rule.match != TitleMatch::Regex || !rule.expression)
                continue;
            if (!joinable(rule.rule.title)) {
                each.push_back(*rule.expression);
                continue;
            }
            joined.append(joined.isEmpty() ? QString() : QStringLiteral("|"))
                .append(QStringLiteral("(?:"))
                .append(rule.expression->pattern())
                .append(QStringLiteral(")"));
            ++inJoined;
        }
        if (inJoined == 0)
            return;
        // The options CompileRule gives each rule's expression.
        QRegularExpression all(
            joined, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        all.optimize();
        if (all.isValid() && inJoined > 1) {
            each.push_back(std::move(all));
            return;
        }
        // Not joinable after all (or only one): each as it was compiled.
        for (const CompiledRule& rule : rules)
            if (rule.rule.match == TitleMatch::Regex && rule.expression && joinable(rule.rule.title))
                each.push_back(*rule.expression);
    }
};

} // namespace

std::vector<int64_t> TitlesAnyRuleMatches(const std::vector<CompiledRule>& rules, const std::vector<GuideTitle>& titles)
{
    std::vector<char> hit(titles.size(), 0);
    // Exact titles by one look-up each.
    std::unordered_set<std::string_view> exact;
    for (const CompiledRule& rule : rules)
        if (rule.rule.match == TitleMatch::Exact)
            exact.insert(rule.foldedTitle);
    if (!exact.empty())
        for (size_t t = 0; t < titles.size(); ++t)
            hit[t] = exact.count(titles[t].folded) ? 1 : 0;

    // Words a title contains: each searched once through all titles, joined
    // by line breaks (which no folded title holds).
    std::string joined;
    std::vector<size_t> begins;
    auto joinTitles = [&] {
        if (!begins.empty() || titles.empty())
            return;
        begins.reserve(titles.size());
        for (const GuideTitle& title : titles) {
            begins.push_back(joined.size());
            joined.append(title.folded).push_back('\n');
        }
    };
    for (const CompiledRule& rule : rules) {
        if (rule.rule.match != TitleMatch::Contains || rule.foldedTitle.empty())
            continue;
        const std::string& word = rule.foldedTitle;
        if (word.find('\n') != std::string::npos) {
            for (size_t t = 0; t < titles.size(); ++t)
                hit[t] = hit[t] || titles[t].folded.find(word) != std::string::npos;
            continue;
        }
        joinTitles();
        for (size_t at = joined.find(word); at != std::string::npos;) {
            const size_t t
                = static_cast<size_t>(std::upper_bound(begins.begin(), begins.end(), at) - begins.begin()) - 1;
            hit[t] = 1;
            const size_t next = t + 1 < begins.size() ? begins[t + 1] : joined.size();
            at = joined.find(word, next);
        }
    }

    const Expressions expressions(rules);
    if (expressions.any()) {
        QString text;
        for (size_t t = 0; t < titles.size(); ++t) {
            if (hit[t])
                continue;
            text = QString::fromStdString(titles[t].folded);
            for (const QRegularExpression& expression : expressions.each)
                if (expression.match(text).hasMatch()) {
                    hit[t] = 1;
                    break;
                }
        }
    }
    std::vector<int64_t> out;
    for (size_t t = 0; t < titles.size(); ++t)
        if (hit[t])
            out.push_back(titles[t].id);
    return out;
}

std::unique_ptr<GuideRuleSource> GuideRuleSource::open(const std::string& path, std::string& error)
{
    std::unique_ptr<GuideStore> store = GuideStore::open(path, error);
    if (!store)
        return nullptr;
    return std::unique_ptr<GuideRuleSource>(new GuideRuleSource(std::move(store)));
}

namespace {

// The list channels a rule is limited to (none for a rule on every channel;
// a rule whose channels the list does not have gets a row no channel has).
std::vector<int> rowsOf(const CompiledRule& rule, const std::vector<GuideChannelRow>& channels)
{
    std::vector<int> rows;
    if (rule.foldedChannels.empty())
        return rows;
    for (const GuideChannelRow& channel : channels)
        if (std::find(rule.foldedChannels.begin(), rule.foldedChannels.end(), FoldCase(channel.name))
            != rule.foldedChannels.end())
            rows.push_back(channel.row);
    if (rows.empty())
        rows.push_back(0);
    return rows;
}

} // namespace

void EachProgrammeRulesMatch(GuideStore& store, const std::vector<CompiledRule>& rules, int64_t from,
    const std::function<void(GuideEntry&&, int64_t)>& each, const std::atomic<bool>* cancel, int64_t until)
{
    if (rules.empty())
        return;
    const std::vector<GuideTitle> titles = store.titles();
    const std::vector<int64_t> matched = TitlesAnyRuleMatches(rules, titles);
    // The titles by the channels their rules are limited to: a title that
    // only rules on some channels match is read only on those (the index
    // holds the feed), so that a rule for everything on one channel does
    // not read the whole guide. A programme left out this way is on a
    // channel none of its rules takes: no decision but "other channel".
    std::vector<std::vector<int>> ruleRows;
    const std::vector<GuideChannelRow> channels = store.listChannels();
    for (const CompiledRule& rule : rules)
        ruleRows.push_back(rowsOf(rule, channels));
    std::map<std::vector<int>, std::vector<int64_t>> byRows;
    for (const int64_t id : matched) {
        const std::string& folded = titles[static_cast<size_t>(id - 1)].id == id
            ? titles[static_cast<size_t>(id - 1)].folded
            : std::find_if(titles.begin(), titles.end(), [id](const GuideTitle& t) { return t.id == id; })->folded;
        std::set<int> rows;
        bool everywhere = false;
        for (size_t r = 0; r < rules.size() && !everywhere; ++r) {
            if (!rules[r].titleMatches(folded, folded))
                continue;
            everywhere = ruleRows[r].empty();
            rows.insert(ruleRows[r].begin(), ruleRows[r].end());
        }
        byRows[everywhere ? std::vector<int>() : std::vector<int>(rows.begin(), rows.end())].push_back(id);
    }
    // In parts, with a look at the cancel between them.
    constexpr size_t part = 256;
    for (const auto& [rows, ids] : byRows)
        for (size_t at = 0; at < ids.size() && !(cancel && *cancel); at += part) {
            const std::vector<int64_t> some(ids.begin() + static_cast<std::ptrdiff_t>(at),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + part)));
            store.eachWithTitles(some, from, rows, until, each);
        }
}

std::vector<GuideEntry> ProgrammesRulesMatch(GuideStore& store, const std::vector<CompiledRule>& rules, int64_t from,
    const std::atomic<bool>* cancel, int64_t until)
{
    std::vector<GuideEntry> out;
    EachProgrammeRulesMatch(
        store, rules, from, [&out](GuideEntry&& entry, int64_t) { out.push_back(std::move(entry)); }, cancel, until);
    std::sort(out.begin(), out.end(), [](const GuideEntry& a, const GuideEntry& b) {
        return a.start != b.start ? a.start < b.start : a.row != b.row ? a.row < b.row : a.id < b.id;
    });
    return out;
}

std::vector<GuideEntry> GuideRuleSource::matching(const std::vector<CompiledRule>& rules, int64_t from)
{
    return ProgrammesRulesMatch(*m_store, rules, from);
}

namespace {

// A candidate with what orders it among the others: its start, list channel and ID.
struct Placed {
    RuleCandidate candidate;
    int32_t row = 0;
};

} // namespace

RuleEvaluation EvaluateRulesOverStore(GuideStore& store, const std::vector<GuideRule>& rules,
    const RuleContext& context, int64_t from, int64_t until, const KeepDecision& keep)
{
    RuleEvaluation out;
    out.rules = rules;
    std::vector<CompiledRule> compiled;
    for (const GuideRule& rule : rules)
        compiled.push_back(CompileRule(rule));
    if (compiled.empty())
        return out;
    RuleEvaluator evaluator(compiled, context);
    // Every title a candidate has is known to the evaluator before the first
    // decision (what it remembers of each airing depends on all of them).
    std::deque<Placed> candidates;
    EachProgrammeRulesMatch(
        store, compiled, from,
        [&](GuideEntry&& entry, int64_t storeRow) {
            Placed placed;
            placed.candidate = evaluator.candidateOf(entry);
            placed.candidate.key = ProgrammeIdValue(entry.id).value_or(0);
            placed.candidate.storeRow = storeRow;
            placed.row = entry.row;
            candidates.push_back(placed);
        },
        context.cancel, until);
    std::sort(candidates.begin(), candidates.end(), [](const Placed& a, const Placed& b) {
        if (a.candidate.start != b.candidate.start)
            return a.candidate.start < b.candidate.start;
        if (a.row != b.row)
            return a.row < b.row;
        // The IDs' order as text: 16 hexadecimal digits sort as the unsigned numbers.
        return static_cast<uint64_t>(a.candidate.key) < static_cast<uint64_t>(b.candidate.key);
    });
    out.read = candidates.size();
    // The decisions kept, and the candidates they are on, in the order met.
    std::vector<size_t> keptCandidates;
    const auto otherId = [&](size_t index) { return ProgrammeIdText(candidates[index].candidate.key); };
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (context.cancel && i % 1024 == 0 && *context.cancel)
            break;
        const RuleCandidate& candidate = candidates[i].candidate;
        evaluator.decide(candidate, i, otherId, [&](RuleDecision&& decision) {
            if (keep && !keep(decision, candidate))
                return;
            if (keptCandidates.empty() || keptCandidates.back() != i)
                keptCandidates.push_back(i);
            decision.programme = keptCandidates.size() - 1;
            out.decisions.push_back(std::move(decision));
        });
    }
    // Their details, read again as they were read for the decisions.
    for (const size_t i : keptCandidates) {
        std::optional<GuideEntry> entry = store.programmeAt(candidates[i].candidate.storeRow, candidates[i].row);
        out.programmes.push_back(entry ? std::move(*entry) : GuideEntry {});
    }
    return out;
}
