#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Utf8.h"

// One channel of the M3U channel list.
struct TChannelEntry {
    std::string Name; // at most 64 characters (UTF-8)
    std::string URL; // the stream address as put on the player's command line
    std::string Group {}; // the tag's group-title (or an #EXTGRP line before the address); may be empty
};

constexpr int32_t MaxChannels = 999;
constexpr int32_t MaxChannelNameLength = 64; // characters

// The channels by number, 1..MaxChannels, as an array of them: an entry is
// made when first touched, so the table of a 100-channel list holds 100
// entries, not 999 (whose strings a fixed array would construct, and so
// write, at start). Entries stay where they are while the table grows.
class TChannelTable {
public:
    TChannelEntry& operator[](size_t number)
    {
        if (number >= m_entries.size())
            m_entries.resize(number + 1);
        return m_entries[number];
    }
    const TChannelEntry& operator[](size_t number) const
    {
        static const TChannelEntry none;
        return number < m_entries.size() ? m_entries[number] : none;
    }

private:
    std::deque<TChannelEntry> m_entries;
};

// Entries 1..ChannelCount in file order (entry 0 is not used).
extern TChannelTable ChannelTable;
extern int32_t ChannelCount;
extern std::string ChannelListPath;

// A file that exists but cannot be opened: "Cannot open file <path>".
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the table from the extended M3U file at path. A missing file (or an
// empty path) gives no channels; one that exists but cannot be read throws
// EFOpenError and leaves no channels.
//
// Each "#EXTINF" tag line makes a channel. Its name is the title after the
// tag's first comma outside double quotes (today's lists put attributes such
// as tvg-id="..." before it); a tag without such a comma gives the text from
// the tenth character after the tag's "#". Its address is the first following
// line that is neither blank nor a "#" directive (#EXTVLCOPT, #EXTGRP...;
// another "#EXTINF" line is taken as the address, as old lists expect),
// without surrounding blanks and wrapped by QuoteUrl. Its group is the tag's
// group-title attribute, else the last #EXTGRP directive between the tag and
// the address (at most MaxChannelNameLength characters). A tag without any such
// line before the end of the file makes no channel. At most MaxChannels
// channels are read; further tags are ignored.
void LoadChannelList(const std::string& path);

// The same from the list's bytes in memory.
void ReadChannelList(std::string_view text);

// Brings one line of the list into UTF-8: a line that is valid UTF-8 stays as
// it is; any other line is read as Windows-1250, the encoding such lists were
// written in.
std::string ConvertUtf8Letters(std::string_view line);

// The text in double quotes when it holds a blank and no double quote, else
// unchanged.
std::string QuoteUrl(const std::string& text);

// The channel's name from its tag line (in UTF-8), the tag's "#" at byte tag:
// the rule LoadChannelList describes, at most MaxChannelNameLength characters.
std::string ChannelName(std::string_view line, size_t tag);

// Whether a line without surrounding blanks is a channel's address line: not
// blank, and no "#" directive other than another "#EXTINF" tag.
bool IsAddressLine(std::string_view trimmed);
