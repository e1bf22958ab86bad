/*
 * Turns a stream of programmes into a complete guide database in a temporary file, then renames
 * that file over the live one. The order is begin(), add() for each programme, then commit().
 * add() drops exact duplicates, numbers the feed and the title, inserts the row, and keeps running
 * figures and a search block in memory. commit() writes the last search block, the list channels
 * and the feeds, has repair() fill in stops, delete rows and build the remaining indexes, and only
 * then closes and renames. The first error stays in m_error, and from then on add() and commit()
 * refuse to go on.
 */
#include "core/GuideStoreWriter.h"

#include "core/GuideStore.h"
#include "core/GuideText.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace {

// Only programmes_feed_start exists from the start, because repair() needs it to find the next
// start on a feed and to delete by feed. The indexes on channels and on title_id are made in
// repair() after its deletions, so the inserts do not have to maintain them.
constexpr const char* schema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE feeds(feed INTEGER PRIMARY KEY, guide_id TEXT NOT NULL, shift INTEGER NOT NULL);
CREATE TABLE channels(row INTEGER PRIMARY KEY, name TEXT NOT NULL, tvg_id TEXT, tvg_name TEXT, shift INTEGER,
    feed INTEGER, matched_by TEXT NOT NULL, guide_id TEXT, guide_name TEXT);
CREATE TABLE programmes(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, feed INTEGER NOT NULL, start INTEGER NOT NULL,
    stop INTEGER, title TEXT NOT NULL, subtitle TEXT, description TEXT, categories TEXT, episode TEXT,
    episode_numbers TEXT, title_id INTEGER NOT NULL, airing INTEGER);
-- airing: 1 shown for the first time (<new/>), 0 shown before
-- (<previously-shown>), NULL when the guide does not say.
-- Every distinct title once, case folded: the rules match these, then read
-- the programmes of the titles that match through programmes_title.
CREATE TABLE titles(id INTEGER PRIMARY KEY, folded TEXT NOT NULL);
-- Title search: the folded "title<TAB>sub-title" of the programmes with ids
-- first .. first + count - 1, one a line, and their starts (8 bytes each,
-- little-endian), in blocks that a reader loads whole and scans in memory.
CREATE TABLE search(first INTEGER PRIMARY KEY, count INTEGER NOT NULL, lines BLOB NOT NULL, starts BLOB NOT NULL);
CREATE INDEX programmes_feed_start ON programmes(feed, start);
)sql";

// An empty text is stored as NULL. The text is not copied (SQLITE_STATIC), so it must stay alive
// and unchanged until the statement has been stepped.
void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    if (text.empty())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// FNV-1a over size bytes. Passing the previous result as hash continues it, so several fields make
// one hash; the product wraps at 64 bits by design.
uint64_t fnv(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

// What a build remembers between calls to add(), so that numbering, duplicate checks and totals
// need no queries.
struct GuideStoreWriter::Maps {
    // Feed numbers by guide channel and shift in seconds; commit() writes them to the feeds table.
    std::map<std::pair<std::string, int>, int64_t> feeds;
    // What each feed holds, kept as it is written so that committing needs no pass over the table.
    struct FeedFigures {
        int64_t count = 0;
        // first means something only while count is above 0. last and longest (the greatest stop
        // minus start, in seconds) stay 0 until a programme with a stop is counted.
        int64_t first = 0, last = 0, longest = 0;
    };
    std::unordered_map<int64_t, FeedFigures> figures;
    std::vector<int64_t> withoutStop; // rows whose stop the next programme gives
    // The keys written so far: an exact duplicate is written once.
    std::vector<uint64_t> keys = std::vector<uint64_t>(1 << 16);
    size_t keyCount = 0;
    // Adds key to an open-addressed hash table and returns false when it was there already. The
    // size is a power of two, so a mask replaces the modulo, and 0 marks an empty slot.
    bool addKey(uint64_t key)
    {
        // 0 would look like an empty slot, so that key is kept as 1.
        if (key == 0)
            key = 1;
        // At most half the slots are filled, so the probe below always meets an empty one and
        // ends. With 65536 slots and 32768 keys, the next call gives 32769 * 2 = 65538 and the
        // table doubles to 131072.
        if ((keyCount + 1) * 2 > keys.size()) {
            std::vector<uint64_t> old(keys.size() * 2);
            // After the swap old holds the filled table and keys the empty larger one. The old
            // keys fill only a quarter of it, so the nested addKey() calls never grow it again.
            old.swap(keys);
            keyCount = 0;
            for (uint64_t k : old)
                if (k)
                    addKey(k);
        }
        const size_t mask = keys.size() - 1;
        // The shift is done before the mask. The lowest bits of the product depend only on the
        // lowest bits of the key, so the slot is taken from bit 20 upwards; a taken slot leads to
        // the next one, wrapping at the end.
        for (size_t i = (key * 0x9E3779B97F4A7C15ULL) >> 20 & mask;; i = (i + 1) & mask) {
            if (keys[i] == key)
                return false;
            if (keys[i] == 0) {
                keys[i] = key;
                ++keyCount;
                return true;
            }
        }
    }
    // The search block being filled.
    int64_t first = 0;
    // 0 means that no block is open, and first then has no meaning.
    int64_t count = 0;
    std::string lines;
    std::string starts;
    // Each distinct folded title's row in titles, and the raw titles seen
    // lately with theirs (titles repeat: most are folded once).
    std::unordered_map<std::string, int64_t> titleIds;
    // The folded text is kept beside the number so that addToSearch() need not fold the title
    // again.
    struct SeenTitle {
        int64_t id;
        std::string folded;
    };
    std::unordered_map<std::string, SeenTitle> seenTitles;
};

// Description, stop and sub-title take no part, so changing them keeps the ID. The title is hashed
// as given, not folded: a change of case gives another ID.
int64_t ProgrammeKey(const std::string& guideId, int shiftSeconds, int64_t start, const std::string& title)
{
    uint64_t hash = 14695981039346656037ULL;
    // The extra byte is the string's terminating zero, which separates the guide ID from the bytes
    // that follow.
    hash = fnv(hash, guideId.data(), guideId.size() + 1);
    hash = fnv(hash, &shiftSeconds, sizeof shiftSeconds);
    hash = fnv(hash, title.data(), title.size());
    // The start in the high half, so that a programme is found by its key
    // through the index of starts; positive until 2038 (and its text stays
    // 16 hexadecimal digits after that).
    const auto folded = static_cast<uint32_t>(hash ^ (hash >> 32));
    // Only the low 32 bits of start are kept. A start of 1700000000 is 6553F100 in hexadecimal, so
    // its ID begins with those eight digits and ends with the eight of the folded hash.
    return static_cast<int64_t>((static_cast<uint64_t>(start) << 32) | folded);
}

// The file lies in the same folder as path, so the final rename stays within one file system. The
// process number keeps builds of different processes apart.
std::string GuideTemporaryPath(const std::string& path)
{
    return path + ".new-" + std::to_string(::getpid());
}

// The pattern accepts any process number, so it also matches the file of a build under way; call
// this before a build begins.
void RemoveAbandonedGuideBuilds(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    QDir folder = info.dir();
    for (const QString& name : folder.entryList({ info.fileName() + QStringLiteral(".new-*") }, QDir::Files))
        folder.remove(name);
}

GuideStoreWriter::GuideStoreWriter()
    : m_maps(std::make_unique<Maps>())
{
}

GuideStoreWriter::~GuideStoreWriter()
{
    // After a successful commit() the handles are null and m_temporary is empty, so this does
    // nothing.
    abandon();
}

// Records only the first failure, since later ones usually follow from it. It returns false so
// that callers can end a chain of conditions with it.
bool GuideStoreWriter::fail(const char* what)
{
    if (m_error.empty())
        // Without a connection SQLite still names the cause (no memory, or in
        // the program, a library that cannot be loaded).
        m_error = std::string(what) + ": " + sqlite3_errmsg(m_db);
    return false;
}

bool GuideStoreWriter::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (m_error.empty())
        m_error = message ? message : sqlite3_errmsg(m_db);
    // SQLite allocated the message, so it is freed here; freeing a null pointer does nothing.
    sqlite3_free(message);
    return false;
}

bool GuideStoreWriter::begin(const std::string& path, std::string& error)
{
    // This must come before m_temporary is set, or the file of an unfinished earlier build could
    // no longer be found and removed.
    abandon();
    m_error.clear();
    m_path = path;
    m_temporary = GuideTemporaryPath(path);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    // A file left under the same process number would already hold the tables, and the schema
    // would then fail.
    std::remove(m_temporary.c_str());
    if (sqlite3_open_v2(
            m_temporary.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // The cause is read from the connection, so this comes before abandon() closes it.
        fail("cannot create the guide store");
        error = m_error;
        abandon();
        return false;
    }
    // Nothing to roll back to: a failed build is thrown away whole, so the
    // file needs no journal and no syncs until it is complete.
    const bool ok = exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                         "PRAGMA cache_size=-16384; PRAGMA temp_store=FILE;")
        && exec(schema) && exec("BEGIN")
        && sqlite3_prepare_v3(m_db,
               "INSERT INTO programmes(key, feed, start, stop, title, subtitle, description, categories,"
               " episode, episode_numbers, title_id, airing) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
               -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "INSERT INTO search(first, count, lines, starts) VALUES (?,?,?,?)", -1,
               SQLITE_PREPARE_PERSISTENT, &m_insertSearch, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "INSERT INTO titles(id, folded) VALUES (?,?)", -1, SQLITE_PREPARE_PERSISTENT,
               &m_insertTitle, nullptr)
            == SQLITE_OK;
    if (!ok) {
        // If exec() failed it has already stored its own message, and this call leaves that one in
        // place.
        fail("cannot create the guide store");
        error = m_error;
        abandon();
        return false;
    }
    return true;
}

int64_t GuideStoreWriter::feed(const std::string& guideId, int shiftSeconds)
{
    const auto key = std::make_pair(guideId, shiftSeconds);
    if (const auto found = m_maps->feeds.find(key); found != m_maps->feeds.end())
        return found->second;
    // Entries are never removed, so size + 1 is always a free number: the first pair gets 1, the
    // same channel at another shift gets 2.
    const int64_t number = static_cast<int64_t>(m_maps->feeds.size()) + 1;
    m_maps->feeds.emplace(key, number);
    return number;
}

// Writes the open search block as one row and starts an empty one; with no open block it succeeds
// without writing.
bool GuideStoreWriter::flushSearch()
{
    Maps& maps = *m_maps;
    if (maps.count == 0)
        return true;
    sqlite3_bind_int64(m_insertSearch, 1, maps.first);
    sqlite3_bind_int64(m_insertSearch, 2, maps.count);
    sqlite3_bind_blob(m_insertSearch, 3, maps.lines.data(), static_cast<int>(maps.lines.size()), SQLITE_STATIC);
    sqlite3_bind_blob(m_insertSearch, 4, maps.starts.data(), static_cast<int>(maps.starts.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_insertSearch);
    sqlite3_reset(m_insertSearch);
    // The blobs are bound without a copy, so the buffers may be cleared only after the step and
    // the reset.
    maps.count = 0;
    maps.lines.clear();
    maps.starts.clear();
    return rc == SQLITE_DONE || fail("cannot write the guide store");
}

// A reader gets a programme's id as first plus the number of its line, so a block may hold only
// consecutive ids. Rows that repair() deletes later keep their lines here.
void GuideStoreWriter::addToSearch(int64_t id, const StoredProgramme& programme)
{
    Maps& maps = *m_maps;
    // A gap in the ids closes the block: with first 101 and count 3 the next id must be 104, and
    // any other starts a new block.
    if (maps.count > 0 && maps.first + maps.count != id && !flushSearch())
        return;
    if (maps.count == 0)
        maps.first = id;
    // Relies on add() having called titleId() for this title just before; at() throws if the title
    // is not in seenTitles.
    maps.lines.append(maps.seenTitles.at(programme.title).folded)
        .append("\t")
        .append(FoldCase(programme.subTitle))
        .append("\n");
    uint64_t start = static_cast<uint64_t>(programme.start);
    char bytes[8];
    // Shifting byte by byte gives the same order on every machine: 1700000000 (6553F100) becomes
    // 00 F1 53 65 00 00 00 00.
    for (char& byte : bytes) {
        byte = static_cast<char>(start & 0xFF);
        start >>= 8;
    }
    maps.starts.append(bytes, 8);
    ++maps.count;
    // The size is checked after appending, so a block passes 1 MiB by at most its last line.
    if (maps.lines.size() >= (1u << 20))
        flushSearch();
}

// Looks for the raw title first, which saves folding it, then for the folded one. Raw titles that
// fold to the same text share one number and one row in titles.
int64_t GuideStoreWriter::titleId(const std::string& title)
{
    Maps& maps = *m_maps;
    if (const auto seen = maps.seenTitles.find(title); seen != maps.seenTitles.end())
        return seen->second.id;
    // Bounds the memory for raw titles. Nothing is lost but some folding, as titleIds still holds
    // the numbers. Clearing before the insert below keeps the current title present for
    // addToSearch().
    if (maps.seenTitles.size() > 50000)
        maps.seenTitles.clear();
    std::string folded = FoldCase(title);
    auto [found, added] = maps.titleIds.emplace(folded, static_cast<int64_t>(maps.titleIds.size()) + 1);
    if (added) {
        sqlite3_bind_int64(m_insertTitle, 1, found->second);
        sqlite3_bind_text(m_insertTitle, 2, folded.data(), static_cast<int>(folded.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(m_insertTitle);
        sqlite3_reset(m_insertTitle);
        // Numbers start at 1, so 0 is free to report the failure.
        if (rc != SQLITE_DONE) {
            fail("cannot write the guide store");
            return 0;
        }
    }
    const int64_t id = found->second;
    // folded is moved only now because the insert above was bound to its bytes.
    maps.seenTitles.emplace(title, Maps::SeenTitle { id, std::move(folded) });
    return id;
}

bool GuideStoreWriter::add(const StoredProgramme& programme)
{
    if (!m_db || !m_error.empty())
        return false;
    sqlite3_stmt* s = m_insert;
    const int64_t feedNumber = feed(programme.guideId, programme.shiftSeconds);
    const int64_t key = ProgrammeKey(programme.guideId, programme.shiftSeconds, programme.start, programme.title);
    // Checked before anything is bound or written, so a repeated programme counts neither in the
    // figures nor in the search block.
    if (!m_maps->addKey(static_cast<uint64_t>(key)))
        return true; // an exact duplicate: written once
    sqlite3_bind_int64(s, 1, key);
    sqlite3_bind_int64(s, 2, feedNumber);
    sqlite3_bind_int64(s, 3, programme.start);
    if (programme.stop)
        sqlite3_bind_int64(s, 4, programme.stop);
    else
        sqlite3_bind_null(s, 4);
    // Not bound through bindText(), which would turn an empty title into NULL, and this column is
    // NOT NULL.
    sqlite3_bind_text(s, 5, programme.title.data(), static_cast<int>(programme.title.size()), SQLITE_STATIC);
    bindText(s, 6, programme.subTitle);
    bindText(s, 7, programme.description);
    bindText(s, 8, programme.categories);
    bindText(s, 9, programme.episode);
    bindText(s, 10, programme.episodeNumbers);
    // This may insert into titles through its own statement, which leaves the values bound to s
    // untouched.
    const int64_t title = titleId(programme.title);
    if (title == 0)
        return false;
    sqlite3_bind_int64(s, 11, title);
    if (programme.airing == GuideAiring::Unknown)
        sqlite3_bind_null(s, 12);
    else
        sqlite3_bind_int(s, 12, programme.airing == GuideAiring::New ? 1 : 0);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail("cannot write the guide store");
    // Must be read before addToSearch(), which may insert a search row and so change the last row
    // id.
    const int64_t id = sqlite3_last_insert_rowid(m_db);
    addToSearch(id, programme);
    {
        Maps::FeedFigures& figures = m_maps->figures[feedNumber];
        // The count is tested because first begins at 0, which would otherwise win over every
        // later start.
        if (figures.count == 0 || programme.start < figures.first)
            figures.first = programme.start;
        ++figures.count;
        if (programme.stop) {
            figures.last = std::max(figures.last, programme.stop);
            figures.longest = std::max(figures.longest, programme.stop - programme.start);
        } else {
            // The next programme may not have arrived yet, so the stop is worked out in repair(),
            // once all rows are in.
            m_maps->withoutStop.push_back(id);
        }
    }
    return m_error.empty();
}

// Setting a key again replaces its value. A failed write is left in m_error, which commit() checks
// before it commits.
void GuideStoreWriter::setMeta(const std::string& key, const std::string& value)
{
    if (!m_db)
        return;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?,?)", -1, &s, nullptr)
        == SQLITE_OK) {
        bindText(s, 1, key);
        bindText(s, 2, value);
        if (sqlite3_step(s) != SQLITE_DONE)
            fail("cannot write the guide store");
    }
    sqlite3_finalize(s);
}

// The repairs: a missing stop is the next programme's start on that
// channel; what still has none, or ended more than a day ago, goes; and so
// does every channel that no list channel took in the end. Each by the rows
// it concerns, through the index: never a pass over the whole table.
bool GuideStoreWriter::repair(const std::vector<ChannelMatch>& matches, int64_t now, GuideBuildSummary& summary)
{
    Maps& maps = *m_maps;
    // One day before now. Only the rows in withoutStop are held against it, once their stop is
    // known; a row that came with its own stop is not tested.
    const int64_t cutoff = now - 86400;
    sqlite3_stmt* next = nullptr;
    sqlite3_stmt* setStop = nullptr;
    sqlite3_stmt* drop = nullptr;
    // The strict comparison passes over programmes with the same start, so a stop found here is
    // always later than the start. With no later programme MIN gives NULL.
    bool ok = sqlite3_prepare_v2(m_db,
                  "SELECT p.feed, p.start, (SELECT MIN(n.start) FROM programmes n WHERE n.feed = p.feed AND"
                  " n.start > p.start) FROM programmes p WHERE p.id = ?1",
                  -1, &next, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(m_db, "UPDATE programmes SET stop = ?2 WHERE id = ?1", -1, &setStop, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(m_db, "DELETE FROM programmes WHERE id = ?1", -1, &drop, nullptr) == SQLITE_OK;
    for (const int64_t id : maps.withoutStop) {
        if (!ok)
            break;
        sqlite3_bind_int64(next, 1, id);
        if (sqlite3_step(next) != SQLITE_ROW) {
            sqlite3_reset(next);
            continue;
        }
        const int64_t feedNumber = sqlite3_column_int64(next, 0);
        const int64_t start = sqlite3_column_int64(next, 1);
        const bool known = sqlite3_column_type(next, 2) != SQLITE_NULL;
        const int64_t stop = known ? sqlite3_column_int64(next, 2) : 0;
        // The columns had to be read before this reset, which ends their validity.
        sqlite3_reset(next);
        Maps::FeedFigures& figures = maps.figures[feedNumber];
        // Dropped when nothing follows on the feed, or when what follows began before the cutoff.
        if (!known || stop < cutoff) {
            sqlite3_bind_int64(drop, 1, id);
            ok = sqlite3_step(drop) == SQLITE_DONE;
            sqlite3_reset(drop);
            --figures.count;
            continue;
        }
        // A programme at 20:00 followed by one at 21:30 gets the stop 21:30, and longest becomes
        // at least 5400 seconds.
        sqlite3_bind_int64(setStop, 1, id);
        sqlite3_bind_int64(setStop, 2, stop);
        ok = sqlite3_step(setStop) == SQLITE_DONE;
        sqlite3_reset(setStop);
        figures.last = std::max(figures.last, stop);
        figures.longest = std::max(figures.longest, stop - start);
    }
    sqlite3_finalize(next);
    sqlite3_finalize(setStop);
    sqlite3_finalize(drop);

    // The feeds that matched list channels use. commit() has already asked feed() for the same
    // pairs, so these calls only look numbers up.
    std::set<int64_t> used;
    for (const ChannelMatch& match : matches)
        if (match.rule != MatchRule::None)
            used.insert(feed(match.guideId, match.list.shiftSeconds));
    sqlite3_stmt* dropFeed = nullptr;
    ok = ok && sqlite3_prepare_v2(m_db, "DELETE FROM programmes WHERE feed = ?1", -1, &dropFeed, nullptr) == SQLITE_OK;
    int64_t longest = 0;
    summary.programmes = 0;
    summary.first = summary.last = 0;
    for (const auto& [feedNumber, figures] : maps.figures) {
        if (!ok)
            break;
        if (!used.count(feedNumber)) {
            sqlite3_bind_int64(dropFeed, 1, feedNumber);
            ok = sqlite3_step(dropFeed) == SQLITE_DONE;
            sqlite3_reset(dropFeed);
            continue;
        }
        // Every row of this feed was dropped above, so its figures must not widen the span.
        if (figures.count <= 0)
            continue;
        summary.programmes += figures.count;
        // 0 stands for not set yet, so the first feed with rows gives its start and the later ones
        // can only lower it.
        summary.first = summary.first == 0 ? figures.first : std::min(summary.first, figures.first);
        summary.last = std::max(summary.last, figures.last);
        longest = std::max(longest, figures.longest);
    }
    sqlite3_finalize(dropFeed);
    // Needs the channels table filled. Without the IS NOT NULL, one unmatched channel would put a
    // NULL in the list, NOT IN would never be true, and no feed would be deleted.
    ok = ok && exec("DELETE FROM feeds WHERE feed NOT IN (SELECT feed FROM channels WHERE feed IS NOT NULL)")
        && exec("CREATE INDEX channels_feed ON channels(feed)")
        // The sort of the titles' index takes as much memory as the page
        // cache may hold: a small one keeps the build's peak low.
        && exec("PRAGMA cache_size=-2048")
        && exec("CREATE INDEX programmes_title ON programmes(title_id, feed, start)");
    if (!ok)
        return fail("cannot write the guide store");
    // With no programmes left first and last are both 0, which is how an empty guide is told.
    setMeta("first", std::to_string(summary.first));
    setMeta("last", std::to_string(summary.last));
    setMeta("longest", std::to_string(longest));
    setMeta("programmes", std::to_string(summary.programmes));
    return m_error.empty();
}

bool GuideStoreWriter::commit(const std::vector<ChannelMatch>& matches, int64_t now, GuideBuildSummary& summary)
{
    if (!m_db || !m_error.empty()) {
        abandon();
        return false;
    }
    sqlite3_stmt* s = nullptr;
    // The last search block is still in memory and has to be written within this transaction.
    bool ok = flushSearch()
        && sqlite3_prepare_v2(m_db,
               "INSERT INTO channels(row, name, tvg_id, tvg_name, shift, feed, matched_by, guide_id, guide_name)"
               " VALUES (?,?,?,?,?,?,?,?,?)",
               -1, &s, nullptr)
            == SQLITE_OK;
    summary = {};
    for (const ChannelMatch& match : matches) {
        if (!ok)
            break;
        ++summary.listChannels;
        sqlite3_bind_int(s, 1, match.list.row);
        bindText(s, 2, match.list.name);
        bindText(s, 3, match.list.tvgId);
        bindText(s, 4, match.list.tvgName);
        sqlite3_bind_int(s, 5, match.list.shiftSeconds);
        if (match.rule != MatchRule::None) {
            ++summary.matchedChannels;
            // A matched channel may have had no programmes; it still gets a feed number here.
            sqlite3_bind_int64(s, 6, feed(match.guideId, match.list.shiftSeconds));
        } else {
            sqlite3_bind_null(s, 6);
        }
        sqlite3_bind_text(s, 7, MatchRuleName(match.rule), -1, SQLITE_STATIC);
        bindText(s, 8, match.guideId);
        bindText(s, 9, match.guideName);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    // If the next prepare is skipped because ok is false, s must be null, or the second finalize
    // would free the same statement twice.
    s = nullptr;
    ok = ok
        && sqlite3_prepare_v2(m_db, "INSERT INTO feeds(feed, guide_id, shift) VALUES (?,?,?)", -1, &s, nullptr)
            == SQLITE_OK;
    // Comes after the channels, as feed() may have added pairs in that loop.
    for (const auto& [key, number] : m_maps->feeds) {
        if (!ok)
            break;
        sqlite3_bind_int64(s, 1, number);
        bindText(s, 2, key.first);
        sqlite3_bind_int(s, 3, key.second);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    if (!ok)
        fail("cannot write the guide store");

    // Repairs only after channels and feeds are written, since it deletes the feeds that no
    // channel row names.
    if (ok && !repair(matches, now, summary))
        ok = false;
    setMeta("built", std::to_string(now));
    setMeta("format", std::to_string(GuideStoreFormat));
    // setMeta() returns nothing, so its failures are caught here through m_error.
    ok = ok && m_error.empty() && exec("COMMIT");
    // Statements go before the connection: sqlite3_close() refuses with SQLITE_BUSY while one is
    // left.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_insertSearch);
    sqlite3_finalize(m_insertTitle);
    m_insert = m_insertSearch = m_insertTitle = nullptr;
    if (sqlite3_close(m_db) != SQLITE_OK && ok)
        ok = fail("cannot close the guide store");
    m_db = nullptr;
    if (!ok) {
        if (m_error.empty())
            m_error = "cannot write the guide store";
        abandon();
        return false;
    }
    // No fsync: the store is a cache that the next update rebuilds, a kill
    // cannot tear a renamed file, and the file systems in use write a file
    // renamed over another before the rename (ext4's auto_da_alloc). A
    // sync here would cost a tenth of a second for every 200 MB of guide.
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_error = "cannot put the new guide store in place";
        abandon();
        return false;
    }
    // The temporary name no longer exists, so a later abandon() has nothing to remove.
    m_temporary.clear();
    return true;
}

// May be called at any point and repeatedly, as everything released is set to null or cleared. The
// statements go first, then the connection, then the file. m_error is kept, so error() still tells
// the cause afterwards.
void GuideStoreWriter::abandon()
{
    if (m_insert)
        sqlite3_finalize(m_insert);
    if (m_insertSearch)
        sqlite3_finalize(m_insertSearch);
    if (m_insertTitle)
        sqlite3_finalize(m_insertTitle);
    m_insert = m_insertSearch = m_insertTitle = nullptr;
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    if (!m_temporary.empty())
        std::remove(m_temporary.c_str());
    m_temporary.clear();
}
