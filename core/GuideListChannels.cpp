#include "core/GuideListChannels.h"

#include "core/ChannelList.h"

#include <QFile>

#include <cmath>

namespace {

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
    if (text.empty())
        return 0;
    try {
        size_t used = 0;
        const double hours = std::stod(text, &used);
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
        const bool startsWord = from == 0 || line[from - 1] == ' ' || line[from - 1] == '\t' || line[from - 1] == ':';
        size_t at = from + name.size();
        from = at;
        if (!startsWord || at >= line.size() || line[at] != '=')
            continue;
        ++at;
        if (at < line.size() && line[at] == '"') {
            const size_t end = line.find('"', at + 1);
            return std::string(
                line.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
        }
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',')
            ++end;
        return std::string(line.substr(at, end - at));
    }
    return {};
}

GuideListInfo ReadGuideListInfo(std::string_view text)
{
    GuideListInfo info;
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
        if (end < text.size() && text[end] == '\r' && begin < text.size() && text[begin] == '\n')
            ++begin;
    }
    int headerShift = 0;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i]);
        if (line.empty())
            continue;
        if (line.substr(0, 7) == "#EXTM3U") {
            const std::string header = ConvertUtf8Letters(line);
            info.guideAddresses = TagAttribute(header, "x-tvg-url");
            if (info.guideAddresses.empty())
                info.guideAddresses = TagAttribute(header, "url-tvg");
            headerShift = shiftSeconds(TagAttribute(header, "tvg-shift"));
        }
        break;
    }
    for (i = 0; i < lines.size() && static_cast<int>(info.channels.size()) < MaxChannels; ++i) {
        if (lines[i].find("#EXTINF") == std::string_view::npos)
            continue;
        const std::string tag = ConvertUtf8Letters(lines[i]);
        bool found = false;
        while (++i < lines.size()) {
            const std::string_view address = trimmed(lines[i]);
            if (IsAddressLine(address)) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        GuideListChannel channel;
        channel.row = static_cast<int>(info.channels.size()) + 1;
        channel.name = ChannelName(tag, tag.find("#EXTINF"));
        channel.tvgId = TagAttribute(tag, "tvg-id");
        channel.tvgName = TagAttribute(tag, "tvg-name");
        const std::string shift = TagAttribute(tag, "tvg-shift");
        channel.shiftSeconds = shift.empty() ? headerShift : shiftSeconds(shift);
        info.channels.push_back(std::move(channel));
    }
    return info;
}

GuideListInfo LoadGuideListInfo(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return {};
    // A list holds at most 999 channels: 16 MiB is far more than any needs.
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    return ReadGuideListInfo(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::vector<std::string> SplitGuideAddresses(const std::string& addresses)
{
    std::vector<std::string> out;
    size_t begin = 0;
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
