#include "core/ChannelList.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

TChannelTable ChannelTable;
int32_t ChannelCount = 0;
std::string ChannelListPath;

namespace {

// Windows-1250 bytes 0x80..0xFF as Unicode code points; the five unassigned
// bytes become U+FFFD.
// clang-format off
constexpr char16_t Windows1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Lines of the list, from its bytes in memory or read block by block from a
// file, so that a long list is read only as far as the channels it gives.
// The line ends are CR LF, a lone CR or a lone LF. A line stays valid until
// the next call.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_block(text)
    {
    }

    explicit LineReader(QIODevice* file)
        : m_file(file)
        , m_buffer(BlockBytes)
    {
    }

    bool next(std::string_view& line)
    {
        if (m_skipLf) {
            // The LF of a CR LF may begin the next block.
            if (!available())
                return false;
            if (m_block[m_pos] == '\n')
                ++m_pos;
            m_skipLf = false;
        }
        if (!available())
            return false;
        m_line.clear();
        bool joined = false;
        for (;;) {
            const size_t end = lineEnd();
            if (end != std::string_view::npos) {
                const std::string_view piece = m_block.substr(m_pos, end - m_pos);
                m_skipLf = m_block[end] == '\r';
                m_pos = end + 1;
                if (!joined) {
                    line = piece;
                    return true;
                }
                m_line.append(piece);
                line = m_line;
                return true;
            }
            // The line goes on in the next block.
            m_line.append(m_block.substr(m_pos));
            joined = true;
            m_pos = m_block.size();
            if (!refill()) {
                line = m_line;
                return true;
            }
        }
    }

private:
    static constexpr size_t BlockBytes = 64 * 1024;
    static constexpr size_t Unknown = std::string_view::npos;

    // The next CR or LF at or after m_pos, or npos. Each of the two is found
    // with memchr and remembered until the reader has passed it, so that
    // every byte is looked at about once (find_first_of called memchr once
    // for every byte); a list without any LF (or CR) is not searched again
    // for each line.
    size_t lineEnd()
    {
        auto next = [this](size_t& cached, char wanted) {
            if (cached == Unknown || cached < m_pos) {
                const void* found = std::memchr(m_block.data() + m_pos, wanted, m_block.size() - m_pos);
                cached = found ? static_cast<size_t>(static_cast<const char*>(found) - m_block.data()) : m_block.size();
            }
            return cached;
        };
        const size_t end = std::min(next(m_nextLf, '\n'), next(m_nextCr, '\r'));
        return end < m_block.size() ? end : std::string_view::npos;
    }

    bool available() { return m_pos < m_block.size() || refill(); }

    bool refill()
    {
        if (!m_file)
            return false;
        const qint64 n = m_file->read(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
        if (n <= 0)
            return false;
        m_block = std::string_view(m_buffer.data(), static_cast<size_t>(n));
        m_pos = 0;
        m_nextLf = m_nextCr = Unknown;
        return true;
    }

    QIODevice* m_file = nullptr;
    std::vector<char> m_buffer;
    std::string_view m_block;
    size_t m_pos = 0;
    size_t m_nextLf = Unknown;
    size_t m_nextCr = Unknown;
    std::string m_line; // a line that spans blocks
    bool m_skipLf = false;
};

// The value of the tag's group-title="..." attribute, before the title comma.
std::string GroupTitle(std::string_view line, size_t tag)
{
    constexpr std::string_view attribute = "group-title=\"";
    bool quoted = false;
    for (size_t i = tag; i < line.size(); ++i) {
        if (line[i] == ',' && !quoted)
            break;
        if (!quoted && line.compare(i, attribute.size(), attribute) == 0
            && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            const size_t begin = i + attribute.size();
            const size_t end = line.find('"', begin);
            if (end == std::string_view::npos)
                break;
            return Utf8Prefix(Trimmed(line.substr(begin, end - begin)), MaxChannelNameLength);
        }
        if (line[i] == '"')
            quoted = !quoted;
    }
    return {};
}

} // namespace

std::string ChannelName(std::string_view line, size_t tag)
{
    bool quoted = false;
    for (size_t i = tag; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            return Utf8Prefix(line.substr(i + 1), MaxChannelNameLength);
    }
    // No title comma: the text from the tenth character after the "#", as
    // "#EXTINF:0," is ten characters long.
    const std::string_view rest = line.substr(tag);
    return Utf8Prefix(rest.substr(Utf8PrefixLength(rest, 10)), MaxChannelNameLength);
}

bool IsAddressLine(std::string_view trimmed)
{
    if (trimmed.empty())
        return false;
    return trimmed[0] != '#' || trimmed.substr(0, 7) == "#EXTINF";
}

std::string ConvertUtf8Letters(std::string_view line)
{
    if (IsValidUtf8(line))
        return std::string(line);
    std::string out;
    out.reserve(line.size() * 2);
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            AppendUtf8(out, Windows1250High[byte - 0x80]);
    }
    return out;
}

std::string QuoteUrl(const std::string& text)
{
    if (text.find(' ') != std::string::npos && text.find('"') == std::string::npos)
        return '"' + text + '"';
    return text;
}

namespace {

// Reading stops at the last channel the table holds: the rest of a long
// list is never read.
void ReadChannels(LineReader& lines)
{
    ChannelCount = 0;
    std::string_view line;
    int32_t count = 0;
    while (count < MaxChannels && lines.next(line)) {
        if (line.find("#EXTINF") == std::string_view::npos)
            continue;
        const std::string tagLine = ConvertUtf8Letters(line);
        std::string_view address;
        std::string group = GroupTitle(tagLine, tagLine.find("#EXTINF"));
        const bool groupFromTag = !group.empty();
        bool found = false;
        while (lines.next(line)) {
            address = Trimmed(line);
            if (IsAddressLine(address)) {
                found = true;
                break;
            }
            if (!groupFromTag && address.substr(0, 8) == "#EXTGRP:")
                group = Utf8Prefix(Trimmed(ConvertUtf8Letters(address.substr(8))), MaxChannelNameLength);
        }
        if (!found)
            break; // a tag at the end of the file has no address: no channel
        ++count;
        TChannelEntry& entry = ChannelTable[static_cast<size_t>(count)];
        entry.Name = ChannelName(tagLine, tagLine.find("#EXTINF"));
        entry.URL = QuoteUrl(std::string(address));
        entry.Group = std::move(group);
    }
    ChannelCount = count;
}

} // namespace

void LoadChannelList(const std::string& path)
{
    ChannelCount = 0;
    if (path.empty())
        return;
    // Opened without blocking: a FIFO or a device put in the list's place
    // (also after a check of it) is refused at once, never waited on.
    const RegularFile opened = OpenRegularFile(path);
    if (opened.state == RegularFile::State::Missing)
        return;
    QFile file;
    if (opened.state != RegularFile::State::Opened
        || !file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (opened.fd >= 0)
            ::close(opened.fd);
        throw EFOpenError("Cannot open file " + path);
    }
    LineReader lines(&file);
    ReadChannels(lines);
}

void ReadChannelList(std::string_view text)
{
    LineReader lines(text);
    ReadChannels(lines);
}
