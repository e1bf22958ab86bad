/*
 * Pairs list channels with guide channels as the guide is read. The constructor indexes the list
 * by id and by name; addGuideChannel looks each guide channel up in those indexes and passes every
 * hit to consider(), which keeps the best match and notes the wanted shift. wantedShifts can be
 * asked at any point, but result() is final only after the last guide channel.
 */
#include "core/GuideMatch.h"

#include "core/GuideText.h"

#include <algorithm>

const char* MatchRuleName(MatchRule rule)
{
    switch (rule) {
    case MatchRule::TvgIdExact:
        return "tvg-id";
    case MatchRule::TvgIdCase:
        return "tvg-id-case";
    case MatchRule::TvgName:
        return "tvg-name";
    case MatchRule::Name:
        return "name";
    case MatchRule::None:
        break;
    }
    return "";
}

// The indexes hold positions in m_matches, so its order must not change later. Blank ids and keys
// are left out, or channels lacking them would match each other.
GuideMatcher::GuideMatcher(std::vector<GuideListChannel> channels)
{
    m_matches.reserve(channels.size());
    for (GuideListChannel& channel : channels) {
        const size_t index = m_matches.size();
        if (!channel.tvgId.empty()) {
            m_byId.emplace(channel.tvgId, index);
            m_byFoldedId.emplace(FoldCase(channel.tvgId), index);
        }
        if (const std::string key = MatchKey(channel.tvgName); !key.empty())
            m_byTvgName.emplace(key, index);
        if (const std::string key = MatchKey(channel.name); !key.empty())
            m_byName.emplace(key, index);
        ChannelMatch match;
        // Moved only after the keys have been taken from channel.
        match.list = std::move(channel);
        m_matches.push_back(std::move(match));
    }
}

void GuideMatcher::consider(size_t listIndex, MatchRule rule, const std::string& guideId, const std::string& guideName)
{
    ChannelMatch& match = m_matches[listIndex];
    // A better rule wins; among equals the guide channel seen first.
    if (match.rule == MatchRule::None || static_cast<int>(rule) < static_cast<int>(match.rule)) {
        match.rule = rule;
        match.guideId = guideId;
        match.guideName = guideName;
    }
    // Noted even when the rule does not win, and not withdrawn later: a channel matched first by
    // name to A and then by id to B leaves both wanted. Equal shifts are kept once.
    std::vector<int>& shifts = m_wanted[guideId];
    if (std::find(shifts.begin(), shifts.end(), match.list.shiftSeconds) == shifts.end())
        shifts.push_back(match.list.shiftSeconds);
}

void GuideMatcher::addGuideChannel(const GuideChannel& channel)
{
    const std::string firstName = channel.displayNames.empty() ? std::string() : channel.displayNames.front();
    // Marks the id as declared even if nothing matches; shifts already noted for it stay.
    m_wanted.try_emplace(channel.id);
    auto each = [&](const std::unordered_multimap<std::string, size_t>& index, const std::string& key, MatchRule rule) {
        const auto [from, to] = index.equal_range(key);
        for (auto it = from; it != to; ++it)
            consider(it->second, rule, channel.id, firstName);
    };
    each(m_byId, channel.id, MatchRule::TvgIdExact);
    // An exact hit comes up here again, but the weaker rule cannot displace it.
    each(m_byFoldedId, FoldCase(channel.id), MatchRule::TvgIdCase);
    for (const std::string& name : channel.displayNames) {
        const std::string key = MatchKey(name);
        if (key.empty())
            continue;
        each(m_byTvgName, key, MatchRule::TvgName);
        each(m_byName, key, MatchRule::Name);
    }
}

const std::vector<int>& GuideMatcher::wantedShifts(const std::string& guideId)
{
    if (const auto found = m_wanted.find(guideId); found != m_wanted.end())
        return found->second;
    // Programmes of a channel the guide did not declare: matched by id alone.
    GuideChannel undeclared;
    undeclared.id = guideId;
    addGuideChannel(undeclared);
    // The entry exists now, so the next call for this id returns early. Later guide channels with
    // the same id can still add shifts to the vector referred to.
    return m_wanted[guideId];
}

std::vector<ChannelMatch> GuideMatcher::result() const
{
    return m_matches;
}
