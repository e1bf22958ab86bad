#include "core/GuideRuleSource.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string column(sqlite3_stmt* s, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, index))) : std::string();
}

// Looked up by a view into a block, without a copy of each title.
struct TitleHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

// The longest a programme may run and still be on at from when it started before.
constexpr int64_t longestProgramme = 86400;

} // namespace

GuideRuleSource::~GuideRuleSource()
{
    sqlite3_finalize(m_blocks);
    sqlite3_finalize(m_byRow);
    sqlite3_finalize(m_channels);
    sqlite3_close(m_db);
}

std::unique_ptr<GuideRuleSource> GuideRuleSource::open(const std::string& path, std::string& error)
{
    std::unique_ptr<GuideRuleSource> source(new GuideRuleSource);
    if (sqlite3_open_v2(path.c_str(), &source->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(source->m_db, "SELECT first, count, lines, starts FROM search ORDER BY first", -1,
               &source->m_blocks, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(source->m_db,
               "SELECT key, feed, start, stop, title, subtitle, categories, episode, episode_numbers,"
               " CASE WHEN coalesce(subtitle, '') = '' AND coalesce(episode_numbers, '') = ''"
               " AND coalesce(episode, '') = '' THEN description END FROM programmes WHERE id = ?1",
               -1, &source->m_byRow, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(source->m_db, "SELECT feed, row, name FROM channels WHERE feed IS NOT NULL ORDER BY row",
               -1, &source->m_channels, nullptr)
            != SQLITE_OK) {
        error = source->m_db ? sqlite3_errmsg(source->m_db) : "out of memory";
        return nullptr;
    }
    // The matches lie all over the file: mapped, a row costs no read call.
    sqlite3_exec(source->m_db, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    return source;
}

std::vector<GuideEntry> GuideRuleSource::matching(const std::vector<CompiledRule>& rules, int64_t from)
{
    std::vector<GuideEntry> out;
    if (rules.empty())
        return out;
    // Each distinct folded title is matched once; a guide repeats its titles.
    std::unordered_map<std::string, uint32_t, TitleHash, std::equal_to<>> titleIndex;
    std::vector<const std::string*> titles;
    std::vector<std::pair<int64_t, uint32_t>> lines; // programme row, its title
    sqlite3_reset(m_blocks);
    while (sqlite3_step(m_blocks) == SQLITE_ROW) {
        const int64_t first = sqlite3_column_int64(m_blocks, 0);
        const int64_t count = sqlite3_column_int64(m_blocks, 1);
        const auto* text = static_cast<const char*>(sqlite3_column_blob(m_blocks, 2));
        const size_t size = static_cast<size_t>(sqlite3_column_bytes(m_blocks, 2));
        const auto* starts = static_cast<const unsigned char*>(sqlite3_column_blob(m_blocks, 3));
        if (!text || static_cast<size_t>(sqlite3_column_bytes(m_blocks, 3)) != static_cast<size_t>(count) * 8)
            continue; // a block that does not add up is left out
        size_t at = 0;
        for (int64_t i = 0; i < count && at < size; ++i) {
            const void* end = std::memchr(text + at, '\n', size - at);
            const size_t lineEnd = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
            const std::string_view line(text + at, lineEnd - at);
            at = lineEnd + 1;
            uint64_t start = 0;
            for (int b = 7; b >= 0; --b)
                start = (start << 8) | starts[i * 8 + b];
            if (static_cast<int64_t>(start) < from - longestProgramme)
                continue;
            const std::string_view title = line.substr(0, line.find('\t'));
            auto found = titleIndex.find(title);
            if (found == titleIndex.end()) {
                found = titleIndex.emplace(std::string(title), static_cast<uint32_t>(titles.size())).first;
                titles.push_back(&found->first);
            }
            lines.emplace_back(first + i, found->second);
        }
    }

    // Exact titles by one lookup, the others rule by rule; a regular
    // expression gets each title converted once.
    std::unordered_set<std::string> exact;
    std::vector<const CompiledRule*> contains, expressions;
    for (const CompiledRule& rule : rules) {
        if (rule.rule.match == TitleMatch::Exact)
            exact.insert(rule.foldedTitle);
        else if (rule.rule.match == TitleMatch::Contains)
            contains.push_back(&rule);
        else if (rule.expression)
            expressions.push_back(&rule);
    }
    auto anyMatches = [&](const std::string& title) {
        if (exact.count(title))
            return true;
        for (const CompiledRule* rule : contains)
            if (rule->titleMatches(title, title))
                return true;
        if (expressions.empty())
            return false;
        const QString text = QString::fromStdString(title);
        for (const CompiledRule* rule : expressions)
            if (rule->expression->match(text).hasMatch())
                return true;
        return false;
    };
    std::vector<char> verdicts(titles.size(), 0);
    for (size_t t = 0; t < titles.size(); ++t)
        verdicts[t] = anyMatches(*titles[t]) ? 1 : 0;
    std::vector<int64_t> rows;
    for (const auto& [row, title] : lines)
        if (verdicts[title])
            rows.push_back(row);

    // The list channels of each feed (one guide channel may serve several).
    std::unordered_map<int64_t, std::vector<std::pair<int, std::string>>> feeds;
    sqlite3_reset(m_channels);
    while (sqlite3_step(m_channels) == SQLITE_ROW)
        feeds[sqlite3_column_int64(m_channels, 0)].emplace_back(
            sqlite3_column_int(m_channels, 1), column(m_channels, 2));
    for (int64_t row : rows) {
        sqlite3_reset(m_byRow);
        sqlite3_bind_int64(m_byRow, 1, row);
        if (sqlite3_step(m_byRow) != SQLITE_ROW)
            continue;
        const auto channels = feeds.find(sqlite3_column_int64(m_byRow, 1));
        if (channels == feeds.end() || sqlite3_column_int64(m_byRow, 3) <= from)
            continue;
        GuideEntry entry;
        entry.id = ProgrammeIdText(sqlite3_column_int64(m_byRow, 0));
        entry.start = sqlite3_column_int64(m_byRow, 2);
        entry.stop = sqlite3_column_int64(m_byRow, 3);
        entry.title = column(m_byRow, 4);
        entry.subTitle = column(m_byRow, 5);
        const std::string categories = column(m_byRow, 6);
        for (size_t begin = 0; begin < categories.size();) {
            size_t end = categories.find('\n', begin);
            if (end == std::string::npos)
                end = categories.size();
            if (end > begin)
                entry.categories.push_back(categories.substr(begin, end - begin));
            begin = end + 1;
        }
        entry.episode = column(m_byRow, 7);
        entry.episodeNumbers = column(m_byRow, 8);
        // The description only where it tells the episode: it is the longest field.
        entry.description = column(m_byRow, 9);
        for (const auto& [listRow, name] : channels->second) {
            entry.row = listRow;
            entry.channel = name;
            out.push_back(entry);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const GuideEntry& a, const GuideEntry& b) {
        return a.start != b.start ? a.start < b.start : a.row < b.row;
    });
    return out;
}
