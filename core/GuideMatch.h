#pragma once

// Matching the channels of the list to the channels of a guide, in this
// order of preference: tvg-id to <channel id> exactly, then ignoring case;
// then tvg-name, then the list's own name, to any display-name, both
// compared by MatchKey (folded, without blanks and punctuation).
//
// Guide channels arrive one by one while the guide is read, so the matcher
// says at once whether a guide channel is wanted at all (and with which
// shifts); the best match of each list channel is settled at the end.

#include "core/GuideListChannels.h"
#include "core/GuideReader.h"

#include <string>
#include <unordered_map>
#include <vector>

enum class MatchRule { None = 0, TvgIdExact = 1, TvgIdCase = 2, TvgName = 3, Name = 4 };

// How the store names a rule ("tvg-id", "tvg-id-case", "tvg-name", "name", "").
const char* MatchRuleName(MatchRule rule);

struct ChannelMatch {
    GuideListChannel list;
    MatchRule rule = MatchRule::None;
    std::string guideId; // empty when unmatched
    std::string guideName; // its first display name
};

class GuideMatcher {
public:
    explicit GuideMatcher(std::vector<GuideListChannel> channels);

    void addGuideChannel(const GuideChannel& channel);
    // The shifts (seconds) at which some list channel wants this guide
    // channel's programmes; empty when none does. A channel the guide never
    // declared can still be wanted by its id.
    const std::vector<int>& wantedShifts(const std::string& guideId);

    // Each list channel with its best match, in list order.
    std::vector<ChannelMatch> result() const;

private:
    void consider(size_t listIndex, MatchRule rule, const std::string& guideId, const std::string& guideName);

    std::vector<ChannelMatch> m_matches;
    std::unordered_multimap<std::string, size_t> m_byId, m_byFoldedId, m_byTvgName, m_byName;
    std::unordered_map<std::string, std::vector<int>> m_wanted;
};
