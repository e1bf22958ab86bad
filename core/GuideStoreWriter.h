#pragma once

// Builds the guide store (SQLite 3, see core/GuideStore.h for what it holds)
// into a new file beside the old one, in one transaction with prepared
// inserts, and renames it over the old one only when it is complete: a
// reader never sees a half-built guide, and a kill or a full disk leaves the
// last good one in place.

#include "core/GuideMatch.h"
#include "core/GuideReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One programme as stored: times are instants (seconds since 1970, UTC),
// already shifted; stop 0 means the guide gave none.
struct StoredProgramme {
    std::string guideId;
    int shiftSeconds = 0;
    int64_t start = 0;
    int64_t stop = 0;
    std::string title, subTitle, description, categories, episode, episodeNumbers; // categories: one a line
    GuideAiring airing = GuideAiring::Unknown;
};

// The programme's ID: stable for the same guide channel, shift, start and title.
int64_t ProgrammeKey(const std::string& guideId, int shiftSeconds, int64_t start, const std::string& title);

struct GuideBuildSummary {
    int listChannels = 0;
    int matchedChannels = 0;
    int64_t programmes = 0;
    int64_t first = 0, last = 0; // the span: first start, last stop
};

class GuideStoreWriter {
public:
    GuideStoreWriter();
    ~GuideStoreWriter(); // abandons an uncommitted build
    GuideStoreWriter(const GuideStoreWriter&) = delete;
    GuideStoreWriter& operator=(const GuideStoreWriter&) = delete;

    // Starts a new store that will replace path. False with the cause.
    bool begin(const std::string& path, std::string& error);

    // The feed number of a guide channel at a shift (one per pair).
    int64_t feed(const std::string& guideId, int shiftSeconds);
    // False when the write failed (error() says why); the build is then lost.
    bool add(const StoredProgramme& programme);
    void setMeta(const std::string& key, const std::string& value);

    // Repairs (missing stops, old programmes), indexes, the list channels
    // and how they matched, then renames the file into place.
    bool commit(const std::vector<ChannelMatch>& matches, int64_t now, GuideBuildSummary& summary);
    void abandon();

    const std::string& error() const { return m_error; }

private:
    bool exec(const char* sql);
    bool fail(const char* what);
    bool flushSearch();
    bool repair(const std::vector<ChannelMatch>& matches, int64_t now, GuideBuildSummary& summary);
    void addToSearch(int64_t id, const StoredProgramme& programme);
    int64_t titleId(const std::string& title); // 0 when it could not be written

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_insertSearch = nullptr;
    sqlite3_stmt* m_insertTitle = nullptr;
    std::string m_path, m_temporary, m_error;
    struct Maps;
    std::unique_ptr<Maps> m_maps;
};

// The file a build writes before it is renamed into place.
std::string GuideTemporaryPath(const std::string& path);
// Removes what builds that were killed left beside path.
void RemoveAbandonedGuideBuilds(const std::string& path);
