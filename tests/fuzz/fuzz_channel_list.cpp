// Fuzz target: the M3U channel-list reader. Any bytes must give at most
// MaxChannels channels, each name valid UTF-8 of at most 64 characters, each
// address one line without surrounding blanks.
#include "core/ChannelList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

size_t Characters(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadChannelList(std::string_view(reinterpret_cast<const char*>(data), size));
    Require(ChannelCount >= 0 && ChannelCount <= MaxChannels);
    for (int32_t i = 1; i <= ChannelCount; ++i) {
        const TChannelEntry& entry = ChannelTable[static_cast<size_t>(i)];
        Require(IsValidUtf8(entry.Name));
        Require(IsValidUtf8(entry.Group));
        Require(Characters(entry.Group) <= static_cast<size_t>(MaxChannelNameLength));
        Require(Characters(entry.Name) <= static_cast<size_t>(MaxChannelNameLength));
        Require(entry.URL.find_first_of("\r\n") == std::string::npos);
        Require(!entry.URL.empty());
        Require(entry.URL.front() != ' ' && entry.URL.front() != '\t');
        Require(entry.URL.back() != ' ' && entry.URL.back() != '\t');
    }
    return 0;
}
