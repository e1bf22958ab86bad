#pragma once

// One guide update from start to end: the sources fetched (core/GuideSources.h),
// each read as a stream (core/GuideInflate.h, core/GuideReader.h), its
// channels matched to the list's (core/GuideMatch.h) and the programmes of
// the matched ones stored (core/GuideStoreWriter.h). Reading, parsing and
// storing run in three threads side by side, with bounded queues between
// them, so memory stays small whatever the guide's size. Only one update
// runs at a time for the user (a lock in the cache folder); a cancelled or
// failed update leaves the last good store as it was.

#include "core/GuideListChannels.h"
#include "core/GuideReader.h"
#include "core/GuideSources.h"
#include "core/GuideStoreWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct GuideProgress {
    enum class Stage { Fetching, Reading, Storing } stage = Stage::Fetching;
    std::string address;
    uint64_t done = 0, total = 0; // bytes (total 0 when unknown)
};

struct GuideUpdateOptions {
    std::string guideAddresses; // the GuideUrl setting; empty: the list's header
    std::string listPath; // the channel list's local file
    std::optional<GuideListInfo> list; // instead of reading listPath (benchmarks)
    std::string cacheFolder; // where the store and the downloads live
    std::string storePath;
    int64_t now = 0;
    bool force = false; // build even when nothing changed
    GuideFetchOptions fetch;
    // Called from the update's threads; keep it short and thread-safe.
    std::function<void(const GuideProgress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct GuideUpdateResult {
    bool ok = false;
    bool unchanged = false; // nothing changed: the store was kept as it was
    bool cancelled = false;
    std::string error; // why no guide could be built (English, a cause)
    std::vector<std::string> problems; // sources that could not be fetched, the update still done
    GuideBuildSummary summary;
    std::vector<std::string> unmatched; // list channels that no guide channel matched
    GuideReadCounts counts;
    uint64_t droppedProgrammes = 0; // stop before start, unreadable time, ended long ago
};

GuideUpdateResult UpdateGuide(const GuideUpdateOptions& options);

// When an update last found the guide current (built or unchanged), in the
// cache folder: an unchanged guide is not rebuilt, so the store's own age
// does not say when it was last looked at.
void RememberGuideChecked(const std::string& cacheFolder, int64_t now);
int64_t LastGuideCheck(const std::string& cacheFolder);

// The summary line --guide-update prints.
std::string GuideSummaryLine(const GuideUpdateResult& result);
