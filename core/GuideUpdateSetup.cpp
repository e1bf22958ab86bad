/*
 * Joins settings and stored paths into options for UpdateGuide, and picks the text that fits a
 * progress report's stage and sizes.
 */
#include "core/GuideUpdateSetup.h"

#include "core/ChannelSource.h"
#include "core/GuideStore.h"
#include "core/Settings.h"
#include "core/Texts.h"

#include <cstdio>

namespace {

// Decimal megabytes: 12345678 bytes give "12.3 MB". The largest uint64_t has 14 digits before the
// point, so it still fits the buffer.
std::string megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

} // namespace

GuideUpdateOptions GuideUpdateFromSettings(int64_t now, const std::string& addresses)
{
    GuideUpdateOptions options;
    options.guideAddresses = addresses.empty() ? GuideUrl : addresses;
    options.listPath = SettledChannelListPath();
    options.cacheFolder = GuideCacheFolder();
    options.storePath = GuideStorePath();
    options.now = now;
    // force, fetch, progress and cancel keep their defaults; a caller sets them on the result.
    return options;
}

std::string GuideProgressLine(const GuideProgress& progress)
{
    if (progress.stage == GuideProgress::Stage::Storing)
        return Text("guide.progress.storing");
    if (progress.total > 0)
        return Text(
            progress.stage == GuideProgress::Stage::Fetching ? "guide.progress.fetching" : "guide.progress.reading",
            { progress.address, megabytes(progress.done), megabytes(progress.total) });
    // A total of 0 lands here for Fetching and Reading alike.
    return Text("guide.progress.fetching-unknown", { progress.address, megabytes(progress.done) });
}
