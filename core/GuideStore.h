#pragma once

// The guide store: $XDG_CACHE_HOME/Velnaro/guide.db, read side. Each query is
// prepared once and named after the question it answers. The store is
// replaced whole by each build (core/GuideStoreWriter.h); an open store
// keeps answering from the file it opened until reopen() sees a new one.
//
// Tables: channels (one row per list channel: its name, how it matched and
// the feed it took), feeds (a guide channel at a time shift), programmes
// (instants, texts; indexed by feed and start, and by title, feed and start),
// titles (each distinct folded title once), search (folded titles and
// sub-titles in blocks for the title search), meta (when it was built, the
// span, the format). A store of another format is not read: the next
// update builds it again.

#include "core/GuideReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GuideEntry {
    std::string id; // stable: 16 hexadecimal digits
    int row = 0; // the list channel
    std::string channel; // its name in the list
    int64_t start = 0, stop = 0; // instants
    std::string title, subTitle, description;
    std::vector<std::string> categories;
    std::string episode, episodeNumbers;
    GuideAiring airing = GuideAiring::Unknown; // read with the details
};

struct GuideChannelRow {
    int row = 0;
    std::string name;
    std::string matchedBy; // "tvg-id", "tvg-id-case", "tvg-name", "name"; "" unmatched
    std::string guideId, guideName;
};

struct NowAndNext {
    int row = 0;
    std::string channel;
    std::optional<GuideEntry> now, next;
};

// The store's layout; a store written with another is refused.
inline constexpr int GuideStoreFormat = 4;

// A distinct title of the store, case folded, and its number there.
struct GuideTitle {
    int64_t id = 0;
    std::string folded;
};

// How a store is read: mapped (the file's pages read in place: quick for the
// window's many small queries) or through a small page cache of its own (a
// pass over much of the store, which would otherwise leave all it read
// resident in this process).
enum class GuideRead { Mapped, Cached };

struct GuideSpan {
    int64_t first = 0, last = 0; // first start, last stop; both 0 for an empty guide
};

class GuideStore {
public:
    ~GuideStore();
    GuideStore(const GuideStore&) = delete;
    GuideStore& operator=(const GuideStore&) = delete;

    // Opens the store read-only; nullptr (with the cause) when there is none.
    static std::unique_ptr<GuideStore> open(
        const std::string& path, std::string& error, GuideRead read = GuideRead::Mapped);

    // Whether a new build has replaced the file since it was opened; if so it is opened again.
    bool reopenIfReplaced();

    // What is on list channel row between from and to (overlapping), in start order.
    std::vector<GuideEntry> onChannelBetween(int row, int64_t from, int64_t to, bool withDetails = true);
    // The same for every matched channel, in start order (then list order).
    std::vector<GuideEntry> onAllChannelsBetween(int64_t from, int64_t to, bool withDetails = true);
    // What is on now and what comes next, for every matched list channel.
    std::vector<NowAndNext> nowAndNextEverywhere(int64_t now);
    // Programmes that end after from whose title or sub-title holds text
    // (case folded), in start order, at most limit.
    std::vector<GuideEntry> searchTitles(const std::string& text, int64_t from, size_t limit = 1000);
    std::optional<GuideEntry> programmeById(const std::string& id);
    // Every distinct title, case folded, in the order of their numbers.
    std::vector<GuideTitle> titles();
    // The programmes with one of these titles (their numbers) that end after
    // from, in start order (then list order); the description only for one
    // with neither episode number nor sub-title, where it tells the episode.
    // With rows: only on those list channels (none: on every one); none
    // that starts after until.
    std::vector<GuideEntry> withTitles(const std::vector<int64_t>& titleIds, int64_t from,
        const std::vector<int>& rows = {}, int64_t until = INT64_MAX);
    // The same one at a time in the store's order, each with where the store
    // keeps it (storeRow, for programmeAt while this store stays open).
    void eachWithTitles(const std::vector<int64_t>& titleIds, int64_t from, const std::vector<int>& rows, int64_t until,
        const std::function<void(GuideEntry&& entry, int64_t storeRow)>& each);
    // A programme eachWithTitles gave, on list channel row, as it gave it.
    std::optional<GuideEntry> programmeAt(int64_t storeRow, int row);
    GuideSpan span();
    std::vector<GuideChannelRow> listChannels();
    std::string meta(const std::string& key);

private:
    struct Statements;
    GuideStore() = default;
    bool load(std::string& error);
    void loadSearch();

    std::string m_path;
    GuideRead m_read = GuideRead::Mapped;
    unsigned long long m_inode = 0;
    int64_t m_mtime = 0;
    std::unique_ptr<Statements> m_s;
};

// The store's path: $XDG_CACHE_HOME/Velnaro/guide.db (fixed).
std::string GuideStorePath();
// The folder of the store and of the last downloads.
std::string GuideCacheFolder();

// An ID as text and back.
std::string ProgrammeIdText(int64_t key);
std::optional<int64_t> ProgrammeIdValue(const std::string& text);
