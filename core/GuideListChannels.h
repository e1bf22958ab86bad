#pragma once

// What the guide needs of the M3U channel list beyond names and addresses:
// the header's guide addresses and time shift, and each channel's tvg-id,
// tvg-name and tvg-shift. Read by the channel list's own rules (see
// core/ChannelList.h), so channel N here is channel N of ChannelTable.

#include <string>
#include <string_view>
#include <vector>

struct GuideListChannel {
    int row = 0; // 1-based, as in ChannelTable
    std::string name;
    std::string tvgId;
    std::string tvgName;
    int shiftSeconds = 0; // tvg-shift of the channel, else of the header
};

struct GuideListInfo {
    std::string guideAddresses; // x-tvg-url, else url-tvg, of the #EXTM3U header
    std::vector<GuideListChannel> channels;
};

GuideListInfo ReadGuideListInfo(std::string_view listText);
// The same from a file; a missing or unreadable file gives nothing.
GuideListInfo LoadGuideListInfo(const std::string& path);

// The addresses of a comma-separated list, without blanks, empty ones left out.
std::vector<std::string> SplitGuideAddresses(const std::string& addresses);

// An attribute name="value" of an M3U tag line, or empty.
std::string TagAttribute(std::string_view line, std::string_view name);
