/*
 * Extracts from an M3U list what matching it to a guide needs. LoadGuideListInfo maps the file and
 * hands its text to ReadGuideListInfo, which goes over it twice with LazyLines: once for the
 * header, whose shift is the default for the channels, and once for the channels themselves.
 * TagAttribute picks single attributes out of a tag line and shiftSeconds turns the shifts into
 * seconds. Lines are views into the text, while the results are strings of their own and outlive
 * the mapping.
 */
#include "core/GuideListChannels.h"

#include "core/ChannelList.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cmath>
#include <unistd.h>

namespace {

// Returns a view into the same memory, without copying; only spaces and tabs are cut.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Hours as the lists write them ("+2", "-1.5"), as seconds; 0 when not a number.
int shiftSeconds(const std::string& text)
{
    // "+2" gives 7200 and "-1.5" gives -5400. Trailing text ("2h") and shifts beyond 48 hours give
    // 0.
    if (text.empty())
        return 0;
    try {
        size_t used = 0;
        const double hours = std::stod(text, &used);
        // std::stod also accepts "inf" and "nan", hence the isfinite test; for text that is no
        // number it throws, which the catch turns into 0.
        if (used != text.size() || !std::isfinite(hours) || std::fabs(hours) > 48)
            return 0;
        return static_cast<int>(std::lround(hours * 3600));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::string TagAttribute(std::string_view line, std::string_view name)
{
    size_t from = 0;
    while ((from = line.find(name, from)) != std::string_view::npos) {
        // The name must start a word: "tvg-id" is not taken from within "x-tvg-id", where a dash
        // stands before it. The search then goes on behind that place.
        const bool startsWord = from == 0 || line[from - 1] == ' ' || line[from - 1] == '\t' || line[from - 1] == ':';
        size_t at = from + name.size();
        from = at;
        if (!startsWord || at >= line.size() || line[at] != '=')
            continue;
        ++at;
        if (at < line.size() && line[at] == '"') {
            // Without a closing quote the value runs to the end of the line.
            const size_t end = line.find('"', at + 1);
            return std::string(
                line.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
        }
        size_t end = at;
        // An unquoted value ends at a blank or at the comma, which in an #EXTINF line comes before
        // the channel's name.
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',')
            ++end;
        return std::string(line.substr(at, end - at));
    }
    return {};
}

namespace {

// The lines of a text one after another (CR, LF or CRLF ends one), read
// only as far as they are asked for: the channels of a list are found without
// touching the rest of a large file.
class LazyLines {
public:
    // Keeps only a view, so the text must outlive this object and the lines it gives out.
    explicit LazyLines(std::string_view text)
        : m_text(text)
    {
    }
    bool next(std::string_view* line)
    {
        if (m_at >= m_text.size())
            return false;
        size_t end = m_text.find_first_of("\r\n", m_at);
        if (end == std::string_view::npos)
            end = m_text.size();
        *line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        // Takes CRLF as one line end; otherwise each such line would be followed by an empty one.
        if (end < m_text.size() && m_text[end] == '\r' && m_at < m_text.size() && m_text[m_at] == '\n')
            ++m_at;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

GuideListInfo ReadGuideListInfo(std::string_view text)
{
    GuideListInfo info;
    int headerShift = 0;
    LazyLines header(text);
    // Only the first line that is not blank can be the header; the loop ends there whether it is
    // one or not.
    for (std::string_view raw; header.next(&raw);) {
        const std::string_view line = trimmed(raw);
        if (line.empty())
            continue;
        if (line.substr(0, 7) == "#EXTM3U") {
            const std::string tag = ConvertUtf8Letters(line);
            info.guideAddresses = TagAttribute(tag, "x-tvg-url");
            if (info.guideAddresses.empty())
                info.guideAddresses = TagAttribute(tag, "url-tvg");
            headerShift = shiftSeconds(TagAttribute(tag, "tvg-shift"));
        }
        break;
    }
    // Starts again from the top, since a list without a header may have its first channel on the
    // line just looked at.
    LazyLines lines(text);
    std::string_view line;
    while (static_cast<int>(info.channels.size()) < MaxChannels && lines.next(&line)) {
        if (line.find("#EXTINF") == std::string_view::npos)
            continue;
        const std::string tag = ConvertUtf8Letters(line);
        bool found = false;
        // Lines that IsAddressLine rejects are passed over without being read as tags. The loop
        // overwrites line, which is why the tag was copied first.
        while (lines.next(&line)) {
            if (IsAddressLine(trimmed(line))) {
                found = true;
                break;
            }
        }
        // The text ended before an address came, so this last entry is no channel and gets no row.
        if (!found)
            break;
        GuideListChannel channel;
        channel.row = static_cast<int>(info.channels.size()) + 1;
        channel.name = ChannelName(tag, tag.find("#EXTINF"));
        channel.tvgId = TagAttribute(tag, "tvg-id");
        channel.tvgName = TagAttribute(tag, "tvg-name");
        const std::string shift = TagAttribute(tag, "tvg-shift");
        // The text is tested, not the number: a channel's own tvg-shift="0" overrides a header
        // shift of 7200.
        channel.shiftSeconds = shift.empty() ? headerShift : shiftSeconds(shift);
        info.channels.push_back(std::move(channel));
    }
    return info;
}

GuideListInfo LoadGuideListInfo(const std::string& path)
{
    if (path.empty())
        return {};
    // Opened without blocking (a FIFO in the list's place is no list), and
    // read through a mapping: a large list costs no copy of itself.
    const RegularFile opened = OpenRegularFile(path);
    QFile file;
    // Once open() succeeds, file owns the descriptor and closes it; in the other cases it must be
    // closed here.
    if (opened.state != RegularFile::State::Opened
        || !file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (opened.fd >= 0)
            ::close(opened.fd);
        return {};
    }
    // A mapping of length zero would fail, so an empty file is answered first.
    if (file.size() == 0)
        return {};
    // The mapping lasts as long as file does, which covers the whole call.
    if (const uchar* mapped = file.map(0, file.size()))
        return ReadGuideListInfo(
            std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(file.size())));
    // Reached when the file cannot be mapped; it is then read into memory.
    const QByteArray bytes = file.readAll();
    return ReadGuideListInfo(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::vector<std::string> SplitGuideAddresses(const std::string& addresses)
{
    std::vector<std::string> out;
    size_t begin = 0;
    // A piece that reaches the end sets begin to size() + 1, which ends the loop. "a, ,b" gives
    // "a" and "b".
    while (begin <= addresses.size()) {
        size_t end = addresses.find(',', begin);
        if (end == std::string::npos)
            end = addresses.size();
        const std::string_view one = trimmed(std::string_view(addresses).substr(begin, end - begin));
        if (!one.empty())
            out.emplace_back(one);
        begin = end + 1;
    }
    return out;
}
