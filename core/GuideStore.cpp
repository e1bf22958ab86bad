/*
 * Answers questions about the programme guide from a read-only SQLite file: what runs in a time
 * range, what is on now and next, which titles hold a text, and which programme has an id or
 * title. Opening checks the stored format and prepares all the queries; each method then binds its
 * prepared statement, steps it and has readEntry turn rows into entries. Statements, search text
 * and the longest programme's length belong to one opening of the file and are replaced together.
 * They are shared without a lock, so a store must not be used by two threads at once.
 */
#include "core/GuideStore.h"

#include "core/GuideText.h"

#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// NULL becomes an empty string. The text is fetched before its size, because sqlite3_column_bytes
// then gives the length of that UTF-8 form.
std::string column(sqlite3_stmt* s, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, index))) : std::string();
}

// Empty lines are dropped: "a\n\nb\n" gives "a" and "b".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            out.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return out;
}

// The columns every programme query selects, in this order.
constexpr const char* entryColumns = "p.key, c.row, c.name, p.start, p.stop, p.title, p.subtitle, p.description,"
                                     " p.categories, p.episode, p.episode_numbers, p.airing";

// Columns are read by position, so a query has to select them in the order of entryColumns.
// Without details only the first seven are touched, which is why the now and next queries can stop
// after the subtitle.
GuideEntry readEntry(sqlite3_stmt* s, bool withDetails)
{
    GuideEntry entry;
    entry.id = ProgrammeIdText(sqlite3_column_int64(s, 0));
    entry.row = sqlite3_column_int(s, 1);
    entry.channel = column(s, 2);
    entry.start = sqlite3_column_int64(s, 3);
    entry.stop = sqlite3_column_int64(s, 4);
    entry.title = column(s, 5);
    entry.subTitle = column(s, 6);
    if (withDetails) {
        entry.description = column(s, 7);
        entry.categories = splitLines(column(s, 8));
        entry.episode = column(s, 9);
        entry.episodeNumbers = column(s, 10);
        // NULL means the guide did not tell, and leaves the entry's airing as it was constructed;
        // 0 is a repeat and any other number is new.
        if (sqlite3_column_type(s, 11) != SQLITE_NULL)
            entry.airing = sqlite3_column_int(s, 11) ? GuideAiring::New : GuideAiring::Repeat;
    }
    return entry;
}

// Owns one prepared statement. Finalizing a null one does nothing, so statements not yet prepared
// when load() gives up need no special care.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
    // Ready for a new run: reset, bindings cleared.
    sqlite3_stmt* get()
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
};

// The format the store was written in (0: none noted).
int storeFormat(sqlite3* db)
{
    // A file without a meta table fails to prepare here and gives 0, the same as one that holds no
    // format.
    sqlite3_stmt* s = nullptr;
    int format = 0;
    if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'format'", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        format = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return format;
}

// Inode and time together tell a replaced file: one renamed into place has another inode even when
// the times agree. The time is in nanoseconds, so 5 s and 7 ns become 5000000007.
bool identity(const std::string& path, unsigned long long& inode, int64_t& mtime)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    inode = info.st_ino;
    mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace

// The connection, closed after every statement of it is finalized: a
// connection with a statement left open is not closed at all and would keep
// the store's file (and its mapping) until the program ends.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

// Everything that is tied to one opening of the file. load() builds a new one and swaps it in
// whole, so no statement or search line of the earlier file is left over.
struct GuideStore::Statements {
    // Members go in the reverse order of these lines: the statements first.
    Connection connection;
    sqlite3* db = nullptr;
    int64_t longest = 0; // the longest programme: how far back a range query looks
    Statement onChannel, onAll, now, next, feeds, byRow, byKey, channels, meta, searchBlocks, titles, byTitle,
        byTitleOnRows, byTitleRow;
    // The title search's lines, loaded on the first search.
    bool searchLoaded = false;
    // The lines of all the search blocks joined. The three vectors below run in parallel: one
    // index gives a line's offset, programme and start.
    std::string lines;
    std::vector<uint32_t> lineStarts; // where each line begins in lines
    std::vector<int64_t> lineIds; // the programme of each line
    std::vector<int64_t> lineStartTimes;
};

std::string GuideCacheFolder()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velnaro"))
        .toStdString();
}

std::string GuideStorePath()
{
    return GuideCacheFolder() + "/guide.db";
}

// Sixteen lower case hex digits, padded with zeros: 255 gives "00000000000000ff". A negative key
// is written as its unsigned bit pattern, so -1 gives sixteen times "f".
std::string ProgrammeIdText(int64_t key)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

// The reverse of ProgrammeIdText, though it takes capitals too. Other lengths and other characters
// give nullopt. The value is built unsigned, so that ids with the top bit set do not overflow on
// the way back to a negative key.
std::optional<int64_t> ProgrammeIdValue(const std::string& text)
{
    if (text.size() != 16)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
}

GuideStore::~GuideStore() = default;

std::unique_ptr<GuideStore> GuideStore::open(const std::string& path, std::string& error, GuideRead read)
{
    std::unique_ptr<GuideStore> store(new GuideStore);
    store->m_path = path;
    store->m_read = read;
    if (!store->load(error))
        return nullptr;
    return store;
}

bool GuideStore::load(std::string& error)
{
    // The old state goes first, so a load that fails leaves the store empty: the queries check m_s
    // and then return nothing.
    m_s.reset();
    // The identity is taken before the file is opened. If the file is replaced in between, the
    // next reopenIfReplaced sees a difference and loads again instead of keeping stale data.
    if (!identity(m_path, m_inode, m_mtime)) {
        error = "there is no guide yet (velnaro --guide-update makes one)";
        return false;
    }
    auto s = std::make_unique<Statements>();
    // SQLite usually hands out a connection even when opening fails. Connection owns it from the
    // start, so the error text can be read and it is still closed.
    const int opened
        = sqlite3_open_v2(m_path.c_str(), &s->connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    s->db = s->connection.db;
    if (opened != SQLITE_OK) {
        error = std::string("cannot open the guide: ") + sqlite3_errmsg(s->db);
        return false;
    }
    // Mapped: queries read the pages in place instead of copying them in.
    if (m_read == GuideRead::Mapped)
        sqlite3_exec(s->db, "PRAGMA mmap_size=4294967296", nullptr, nullptr, nullptr);
    // This comes before the queries are prepared, because they name tables and columns another
    // format may not have; the user then gets this message and not an SQL error.
    if (const int format = storeFormat(s->db); format != GuideStoreFormat) {
        error = "the guide was stored in another format (" + std::to_string(format)
            + "); the next update builds it again (velnaro --guide-update)";
        return false;
    }
    const std::string cols = entryColumns;
    const std::string from = " FROM programmes p JOIN channels c ON c.feed = p.feed ";
    // What the rules read of a programme; the description only where it tells the episode.
    const std::string byTitleColumns
        = "SELECT p.key, c.row, c.name, p.start, p.stop, p.title, p.subtitle, CASE WHEN coalesce(p.subtitle, '')"
          " = '' AND coalesce(p.episode_numbers, '') = '' AND coalesce(p.episode, '') = '' THEN p.description END,"
          " p.categories, p.episode, p.episode_numbers, p.airing, p.id";
    // Each target refers to a member of the new Statements, so returning early finalizes whatever
    // was prepared up to then.
    struct Prepared {
        Statement& target;
        std::string sql;
    };
    // Overlapping [from, to): a programme that started up to the longest
    // programme's length before from may still be on.
    const Prepared prepared[] = {
        { s->onChannel,
            "SELECT " + cols + from + "WHERE c.row = ?1 AND p.start < ?3 AND p.start >= ?2 - ?4 AND p.stop > ?2"
                + " ORDER BY p.start" },
        { s->onAll,
            "SELECT " + cols + from + "WHERE p.start < ?2 AND p.start >= ?1 - ?3 AND p.stop > ?1"
                + " ORDER BY p.start, c.row" },
        // The programme that started last at or before now, and the one after it.
        { s->now,
            "SELECT p.key, ?3, '', p.start, p.stop, p.title, p.subtitle FROM programmes p WHERE p.feed = ?1 AND"
            " p.start >= (SELECT MAX(start) FROM programmes WHERE feed = ?1 AND start <= ?2) ORDER BY p.start"
            " LIMIT 2" },
        { s->next,
            "SELECT p.key, ?3, '', p.start, p.stop, p.title, p.subtitle FROM programmes p WHERE p.feed = ?1 AND"
            " p.start > ?2 ORDER BY p.start LIMIT 1" },
        { s->feeds, "SELECT row, name, feed FROM channels WHERE feed IS NOT NULL ORDER BY row" },
        { s->byRow, "SELECT " + cols + from + "WHERE p.id = ?1" },
        { s->searchBlocks, "SELECT first, count, lines, starts FROM search ORDER BY first" },
        // The key holds the start: one look into each channel's starts.
        { s->byKey,
            "SELECT " + cols + from
                + "WHERE p.feed IN (SELECT feed FROM feeds) AND p.start = ?2 AND p.key = ?1 ORDER BY c.row LIMIT 1" },
        { s->channels, "SELECT row, name, matched_by, guide_id, guide_name FROM channels ORDER BY row" },
        { s->meta, "SELECT value FROM meta WHERE key = ?1" },
        { s->titles, "SELECT id, folded FROM titles ORDER BY id" },
        // The description is the longest field: only where it tells the episode.
        { s->byTitle,
            byTitleColumns + from
                + "WHERE p.title_id IN (SELECT value FROM json_each(?1)) AND p.start >= ?2 - ?3 AND p.stop > ?2"
                  " AND p.start <= ?5" },
        // The same on some list channels (?4: their rows as a JSON array), through the feeds' part of the index.
        { s->byTitleOnRows,
            byTitleColumns + from
                + "WHERE p.title_id IN (SELECT value FROM json_each(?1)) AND p.feed IN (SELECT feed FROM channels"
                  " WHERE row IN (SELECT value FROM"
                  " json_each(?4))) AND c.row IN (SELECT value FROM json_each(?4)) AND p.start >= ?2 - ?3"
                  " AND p.stop > ?2 AND p.start <= ?5" },
        { s->byTitleRow, byTitleColumns + from + "WHERE p.id = ?1 AND c.row = ?2" },
    };
    // Preparing all the queries now makes a store that lacks a table or column fail on opening,
    // not in the middle of a later query.
    for (const Prepared& p : prepared)
        if (sqlite3_prepare_v3(s->db, p.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &p.target.s, nullptr)
            != SQLITE_OK) {
            error = std::string("the guide cannot be read: ") + sqlite3_errmsg(s->db);
            return false;
        }
    // Moved in only when every statement is ready. The longest length has to follow, as meta()
    // works through m_s; a missing value reads as 0.
    m_s = std::move(s);
    m_s->longest = std::atoll(meta("longest").c_str());
    return true;
}

// Returns true only when another file was found and loaded. While the path has no file, the open
// store stays in use. When the new file cannot be loaded the store is left empty, and it is not
// tried again until its identity changes.
bool GuideStore::reopenIfReplaced()
{
    unsigned long long inode = 0;
    int64_t mtime = 0;
    if (!identity(m_path, inode, mtime) || (inode == m_inode && mtime == m_mtime))
        return false;
    std::string error;
    return load(error);
}

// With a longest programme of 7200 s, from 10000 and to 13600, the query looks at starts from 2800
// up to but not including 13600, and keeps those that stop after 10000. The lower bound spares
// reading the channel's whole past, and would lose running programmes if longest were too small.
std::vector<GuideEntry> GuideStore::onChannelBetween(int row, int64_t from, int64_t to, bool withDetails)
{
    std::vector<GuideEntry> out;
    if (!m_s)
        return out;
    sqlite3_stmt* s = m_s->onChannel.get();
    sqlite3_bind_int(s, 1, row);
    sqlite3_bind_int64(s, 2, from);
    sqlite3_bind_int64(s, 3, to);
    sqlite3_bind_int64(s, 4, m_s->longest);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(readEntry(s, withDetails));
    return out;
}

// Programmes with the same start come in the order of the channel list. A feed used by several
// channels gives its programmes once for each of them.
std::vector<GuideEntry> GuideStore::onAllChannelsBetween(int64_t from, int64_t to, bool withDetails)
{
    std::vector<GuideEntry> out;
    if (!m_s)
        return out;
    sqlite3_stmt* s = m_s->onAll.get();
    sqlite3_bind_int64(s, 1, from);
    sqlite3_bind_int64(s, 2, to);
    sqlite3_bind_int64(s, 3, m_s->longest);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(readEntry(s, withDetails));
    return out;
}

// Gives one result for each channel that has a feed, in list order, even when neither a current
// nor a coming programme is found.
std::vector<NowAndNext> GuideStore::nowAndNextEverywhere(int64_t now)
{
    std::vector<NowAndNext> out;
    if (!m_s)
        return out;
    struct Channel {
        int row;
        std::string name;
        int64_t feed;
    };
    std::vector<Channel> channels;
    sqlite3_stmt* s = m_s->feeds.get();
    while (sqlite3_step(s) == SQLITE_ROW)
        channels.push_back({ sqlite3_column_int(s, 0), column(s, 1), sqlite3_column_int64(s, 2) });
    out.reserve(channels.size());
    for (Channel& channel : channels) {
        NowAndNext entry;
        entry.row = channel.row;
        s = m_s->now.get();
        sqlite3_bind_int64(s, 1, channel.feed);
        sqlite3_bind_int64(s, 2, now);
        sqlite3_bind_int(s, 3, channel.row);
        // Stays false when nothing on the feed started at or before now: MAX gives NULL then, and
        // no row compares true with it.
        bool any = false;
        while (sqlite3_step(s) == SQLITE_ROW) {
            any = true;
            GuideEntry found = readEntry(s, false);
            // These queries do not join the channels and select an empty name, so it is filled in
            // here.
            found.channel = channel.name;
            // At 1000, with programmes 600 to 900 and 1100 to 1200, the first row has already
            // ended and is passed over. Now stays empty and the second row becomes next.
            if (!entry.now && found.start <= now && found.stop > now)
                entry.now = std::move(found);
            else if (found.start > now) {
                entry.next = std::move(found);
                break;
            }
        }
        if (!any) {
            // Nothing has started yet: the first programme comes next.
            s = m_s->next.get();
            sqlite3_bind_int64(s, 1, channel.feed);
            sqlite3_bind_int64(s, 2, now);
            sqlite3_bind_int(s, 3, channel.row);
            if (sqlite3_step(s) == SQLITE_ROW) {
                entry.next = readEntry(s, false);
                entry.next->channel = channel.name;
            }
        }
        // Moved only at the end, because the entries above copy the name.
        entry.channel = std::move(channel.name);
        out.push_back(std::move(entry));
    }
    return out;
}

// Each block holds the number of its first programme, a count, that many lines of text and that
// many 8-byte starts. Line i of a block belongs to programme first + i, so the order of the lines
// carries the ids.
void GuideStore::loadSearch()
{
    Statements& m = *m_s;
    // Set before reading, so that a store without search blocks is not queried again on each
    // search.
    m.searchLoaded = true;
    sqlite3_stmt* s = m.searchBlocks.get();
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t first = sqlite3_column_int64(s, 0);
        const int64_t count = sqlite3_column_int64(s, 1);
        const auto* lines = static_cast<const char*>(sqlite3_column_blob(s, 2));
        const size_t linesSize = static_cast<size_t>(sqlite3_column_bytes(s, 2));
        const auto* starts = static_cast<const unsigned char*>(sqlite3_column_blob(s, 3));
        // This check keeps the reads of starts below within the blob, as they go up to byte count
        // * 8 - 1.
        if (static_cast<size_t>(sqlite3_column_bytes(s, 3)) != static_cast<size_t>(count) * 8 || !lines)
            continue; // a block that does not add up is left out
        size_t at = 0;
        const size_t base = m.lines.size();
        m.lines.append(lines, linesSize);
        for (int64_t i = 0; i < count && at < linesSize; ++i) {
            m.lineStarts.push_back(static_cast<uint32_t>(base + at));
            m.lineIds.push_back(first + i);
            // The starts are stored with the lowest byte first, hence the loop from byte 7 down to
            // 0. The bytes 10 27 followed by six zeros give 0x2710, which is 10000.
            uint64_t start = 0;
            for (int b = 7; b >= 0; --b)
                start = (start << 8) | starts[i * 8 + b];
            m.lineStartTimes.push_back(static_cast<int64_t>(start));
            // The next line begins after the newline. A last line without one runs to the end of
            // the block and ends the loop.
            const void* end = std::memchr(lines + at, '\n', linesSize - at);
            at = end ? static_cast<size_t>(static_cast<const char*>(end) - lines) + 1 : linesSize;
        }
    }
}

// Searches the loaded lines in memory and goes to the database only for the programmes found. The
// search compares bytes, so the text is case folded first. A text with a newline is refused
// because it could match across two programmes; empty text finds nothing.
std::vector<GuideEntry> GuideStore::searchTitles(const std::string& text, int64_t from, size_t limit)
{
    std::vector<GuideEntry> out;
    const std::string folded = FoldCase(text);
    if (!m_s || folded.empty() || folded.find_first_of("\t\n") != std::string::npos)
        return out;
    Statements& m = *m_s;
    if (!m.searchLoaded)
        loadSearch();
    // Every line that holds the text, of a programme that may still be on at from.
    struct Hit {
        int64_t start;
        int64_t id;
    };
    std::vector<Hit> hits;
    const std::string_view lines = m.lines;
    size_t line = 0;
    size_t pos = 0;
    // A programme that started earlier than this has ended by from, whatever its length. Lines
    // carry no stop time, so the exact check waits until the entry is read.
    const int64_t earliest = from - m.longest;
    while ((pos = lines.find(folded, pos)) != std::string_view::npos) {
        // Finds the line that holds pos. Both only move forward, so the whole search passes over
        // the line starts once.
        while (line + 1 < m.lineStarts.size() && m.lineStarts[line + 1] <= pos)
            ++line;
        if (m.lineStartTimes[line] >= earliest)
            hits.push_back({ m.lineStartTimes[line], m.lineIds[line] });
        // On to the next line: one hit a programme.
        const size_t next = line + 1 < m.lineStarts.size() ? m.lineStarts[line + 1] : lines.size();
        pos = std::max(pos + 1, next);
    }
    // Sorted before anything is read, so that the limit keeps the programmes that start first.
    std::sort(hits.begin(), hits.end(),
        [](const Hit& a, const Hit& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; });
    for (const Hit& hit : hits) {
        if (out.size() >= limit)
            break;
        sqlite3_stmt* s = m.byRow.get();
        sqlite3_bind_int64(s, 1, hit.id);
        // One programme gives a row for each list channel that shares its feed, so the limit is
        // checked here as well as for each hit.
        while (sqlite3_step(s) == SQLITE_ROW && out.size() < limit) {
            GuideEntry entry = readEntry(s, true);
            if (entry.stop > from)
                out.push_back(std::move(entry));
        }
    }
    // Hits with the same start came in id order, which can mix the channels; this puts them in
    // list order. It only arranges what the limit let through.
    std::stable_sort(out.begin(), out.end(), [](const GuideEntry& a, const GuideEntry& b) {
        return a.start != b.start ? a.start < b.start : a.row < b.row;
    });
    return out;
}

std::optional<GuideEntry> GuideStore::programmeById(const std::string& id)
{
    const std::optional<int64_t> key = ProgrammeIdValue(id);
    if (!m_s || !key)
        return std::nullopt;
    sqlite3_stmt* s = m_s->byKey.get();
    sqlite3_bind_int64(s, 1, *key);
    // The upper 32 bits of the key are the start: id "0000271000000005" gives 0x2710, or 10000.
    // The shift is done unsigned, so that a key with the top bit set is not filled with ones.
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(static_cast<uint64_t>(*key) >> 32));
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    return readEntry(s, true);
}

// The ids given here are the ones withTitles and eachWithTitles take.
std::vector<GuideTitle> GuideStore::titles()
{
    std::vector<GuideTitle> out;
    if (!m_s)
        return out;
    sqlite3_stmt* s = m_s->titles.get();
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({ sqlite3_column_int64(s, 0), column(s, 1) });
    return out;
}

std::vector<GuideEntry> GuideStore::withTitles(
    const std::vector<int64_t>& titleIds, int64_t from, const std::vector<int>& rows, int64_t until)
{
    std::vector<GuideEntry> out;
    eachWithTitles(
        titleIds, from, rows, until, [&out](GuideEntry&& entry, int64_t) { out.push_back(std::move(entry)); });
    // The query sets no order, so it is made here. Ids have a fixed width, which makes comparing
    // them as text the same as comparing the keys as unsigned numbers.
    std::sort(out.begin(), out.end(), [](const GuideEntry& a, const GuideEntry& b) {
        return a.start != b.start ? a.start < b.start : a.row != b.row ? a.row < b.row : a.id < b.id;
    });
    return out;
}

// Empty rows mean every channel, while empty titleIds mean no programme at all. The callback runs
// while the statement is being stepped, so it must not start another title query on this store or
// reopen it: the first would reset the running statement, the second would destroy it.
void GuideStore::eachWithTitles(const std::vector<int64_t>& titleIds, int64_t from, const std::vector<int>& rows,
    int64_t until, const std::function<void(GuideEntry&& entry, int64_t storeRow)>& each)
{
    if (!m_s || titleIds.empty())
        return;
    // Rows 3 and 8 become "[3,8]". Passing a list as one JSON parameter lets a single prepared
    // statement serve any number of values.
    std::string rowList;
    for (const int row : rows)
        rowList.append(rowList.empty() ? "[" : ",").append(std::to_string(row));
    rowList.append(rowList.empty() ? "" : "]");
    // All the titles in one query: the index is looked into for each.
    std::string titleList;
    for (const int64_t title : titleIds)
        titleList.append(titleList.empty() ? "[" : ",").append(std::to_string(title));
    titleList.append("]");
    sqlite3_stmt* s = rows.empty() ? m_s->byTitle.get() : m_s->byTitleOnRows.get();
    sqlite3_bind_text(s, 1, titleList.data(), static_cast<int>(titleList.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, from);
    sqlite3_bind_int64(s, 3, m_s->longest);
    if (!rows.empty())
        sqlite3_bind_text(s, 4, rowList.data(), static_cast<int>(rowList.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 5, until);
    // Column 12 is p.id, which byTitleColumns adds after the twelve columns readEntry knows.
    while (sqlite3_step(s) == SQLITE_ROW)
        each(readEntry(s, true), sqlite3_column_int64(s, 12));
    sqlite3_reset(s);
}

// Reads again a programme that eachWithTitles handed out, by its storeRow; row is needed too, as
// several channels can share the feed. The number belongs to the opened file and should not be
// kept across a reload.
std::optional<GuideEntry> GuideStore::programmeAt(int64_t storeRow, int row)
{
    if (!m_s)
        return std::nullopt;
    sqlite3_stmt* s = m_s->byTitleRow.get();
    sqlite3_bind_int64(s, 1, storeRow);
    sqlite3_bind_int(s, 2, row);
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    return readEntry(s, true);
}

// A missing value, or a store that is not loaded, gives 0 for that end.
GuideSpan GuideStore::span()
{
    return { std::atoll(meta("first").c_str()), std::atoll(meta("last").c_str()) };
}

// Unlike nowAndNextEverywhere this includes channels without a feed; fields that are NULL in the
// store come back empty.
std::vector<GuideChannelRow> GuideStore::listChannels()
{
    std::vector<GuideChannelRow> out;
    if (!m_s)
        return out;
    sqlite3_stmt* s = m_s->channels.get();
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back({ sqlite3_column_int(s, 0), column(s, 1), column(s, 2), column(s, 3), column(s, 4) });
    return out;
}

// A missing key, an empty value and a store that is not loaded all give the same empty string.
std::string GuideStore::meta(const std::string& key)
{
    if (!m_s)
        return {};
    sqlite3_stmt* s = m_s->meta.get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s) == SQLITE_ROW ? column(s, 0) : std::string();
}
