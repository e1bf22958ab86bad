#pragma once

#include <array>
#include <cstdint>
#include <string>

// One channel of the M3U channel list.
struct TChannelEntry
{
    std::string Name; // at most 64 characters
    std::string URL;  // the stream address as put on the player's command line
};

constexpr int32_t MaxChannels = 999;

// Entries 1..ChannelCount in file order (entry 0 is not used).
extern std::array<TChannelEntry, MaxChannels + 1> ChannelTable;
extern int32_t ChannelCount;
extern std::string ChannelListPath;

// Replaces the table from the extended M3U file at path. A missing file gives
// no channels; one that cannot be read throws "Cannot open file <path>".
void LoadChannelList(const std::string& path);
