#pragma once

// A small guide store for the guide window's tests, built with the store's
// own writer: channels of the list matched by tvg-id, and an hour-long
// programme each hour of three days from the day of `day`.

#include "core/GuideStore.h"
#include "core/GuideStoreWriter.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

struct GuideFixtureChannel {
    int row = 0;
    std::string name;
    bool matched = true;
    // The title of the programme of this hour (offset from the first midnight).
    std::function<StoredProgramme(int hour, int64_t start)> programme;
};

inline bool WriteGuideFixture(const std::string& path, const QDateTime& day,
    const std::vector<GuideFixtureChannel>& channels, int64_t now, std::string& error)
{
    GuideStoreWriter writer;
    if (!writer.begin(path, error))
        return false;
    const int64_t first = QDateTime(day.date(), QTime(0, 0)).toSecsSinceEpoch();
    std::vector<ChannelMatch> matches;
    for (const GuideFixtureChannel& channel : channels) {
        ChannelMatch match;
        match.list.row = channel.row;
        match.list.name = channel.name;
        if (channel.matched) {
            match.list.tvgId = "ch" + std::to_string(channel.row);
            match.rule = MatchRule::TvgIdExact;
            match.guideId = match.list.tvgId;
            match.guideName = channel.name;
            for (int hour = 0; hour < 72; ++hour) {
                StoredProgramme programme = channel.programme(hour, first + hour * 3600);
                programme.guideId = match.guideId;
                programme.start = first + hour * 3600;
                if (programme.stop == 0)
                    programme.stop = programme.start + 3600;
                if (!writer.add(programme)) {
                    error = writer.error();
                    return false;
                }
            }
        }
        matches.push_back(match);
    }
    GuideBuildSummary summary;
    if (!writer.commit(matches, now, summary)) {
        error = writer.error();
        return false;
    }
    return true;
}
