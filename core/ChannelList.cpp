// Placeholder until the channel list reader lands; replaced as a whole.
#include "core/ChannelList.h"

std::array<TChannelEntry, MaxChannels + 1> ChannelTable;
int32_t ChannelCount = 0;
std::string ChannelListPath;

void LoadChannelList(const std::string&)
{
    ChannelCount = 0;
}
