/*
 * Reads season and episode numbers out of programme data, in the zero-based xmltv_ns notation or
 * as text written for viewers, and formats them. ProgrammeEpisode is the entry that tries the
 * sources in order of precedence and hands each to one of the two parsers; the first one that
 * yields a number wins. Results count from 1, and season 0 stands for no known season.
 */
#include "core/EpisodeNumber.h"

#include <QRegularExpression>

#include <cstdio>
#include <vector>

namespace {

// A number of at most five digits, white space around it allowed; none when
// empty; -1 when it is not a number.
int fieldNumber(const std::string& field)
{
    size_t begin = 0, end = field.size();
    while (begin < end && (field[begin] == ' ' || field[begin] == '\t'))
        ++begin;
    while (end > begin && (field[end - 1] == ' ' || field[end - 1] == '\t'))
        --end;
    // Empty has its own value, -2, because ParseXmltvNs accepts a missing season but not a
    // malformed one (-1).
    if (begin == end)
        return -2;
    // Five digits at most, so the sum below cannot overflow.
    if (end - begin > 5)
        return -1;
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (field[i] < '0' || field[i] > '9')
            return -1;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// The part of "n/total" before the slash.
std::string beforeSlash(const std::string& field)
{
    const size_t slash = field.find('/');
    return slash == std::string::npos ? field : field.substr(0, slash);
}

} // namespace

std::string EpisodeNumber::text() const
{
    char out[32];
    // %02d pads but does not cut: season 2, episode 5 is S02E05, episode 105 is E105.
    if (season > 0)
        std::snprintf(out, sizeof out, "S%02dE%02d", season, episode);
    else
        std::snprintf(out, sizeof out, "E%02d", episode);
    return out;
}

std::optional<EpisodeNumber> ParseXmltvNs(const std::string& value)
{
    if (value.size() > 64)
        return std::nullopt;
    std::vector<std::string> fields(1);
    for (char c : value) {
        if (c == '.')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    // At least one dot is needed, so a bare "5" is refused. The third field, the part, is accepted
    // unread.
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    const int season = fieldNumber(beforeSlash(fields[0]));
    const int episode = fieldNumber(beforeSlash(fields[1]));
    // An episode is required, so both negative codes fail here. "1.4.0/2" gives season 2, episode
    // 5; ".4." gives episode 5 without a season.
    if (season == -1 || episode < 0)
        return std::nullopt;
    return EpisodeNumber { season < 0 ? 0 : season + 1, episode + 1 };
}

std::optional<EpisodeNumber> ParseOnscreenEpisode(const std::string& value)
{
    if (value.size() > 200)
        return std::nullopt;
    // The non-letter in front keeps the tail of a word from matching: "Page 5" is not episode 5.
    static const QRegularExpression seasonEpisode(
        QStringLiteral("(?:^|[^\\p{L}])(?:s|season|series|staffel|sezona)\\s*\\.?\\s*(\\d{1,5})\\s*[,.:-]?\\s*"
                       "(?:e|ep|episode|epizoda|folge|del)\\s*\\.?\\s*(\\d{1,5})"),
        QRegularExpression::CaseInsensitiveOption);
    // The digit limits and the non-digits around them keep a picture size such as 1920x1080 out.
    static const QRegularExpression crossed(QStringLiteral("(?:^|\\D)(\\d{1,3})x(\\d{1,4})(?:\\D|$)"));
    static const QRegularExpression episodeOnly(
        QStringLiteral("(?:^|[^\\p{L}])(?:e|ep|episode|epizoda|folge)\\s*\\.?\\s*(\\d{1,5})"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromStdString(value);
    QRegularExpressionMatch match = seasonEpisode.match(text);
    if (!match.hasMatch())
        match = crossed.match(text);
    if (match.hasMatch()) {
        const int episode = match.captured(2).toInt();
        // On-screen numbers already count from 1, so nothing is added. An episode 0 ends the
        // search without trying the looser pattern.
        if (episode > 0)
            return EpisodeNumber { match.captured(1).toInt(), episode };
        return std::nullopt;
    }
    match = episodeOnly.match(text);
    if (match.hasMatch() && match.captured(1).toInt() > 0)
        return EpisodeNumber { 0, match.captured(1).toInt() };
    return std::nullopt;
}

std::optional<EpisodeNumber> ProgrammeEpisode(const std::string& episodeNumbers, const std::string& episode)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t begin = 0;
    while (begin < episodeNumbers.size()) {
        size_t end = episodeNumbers.find('\n', begin);
        if (end == std::string::npos)
            end = episodeNumbers.size();
        const std::string line = episodeNumbers.substr(begin, end - begin);
        // The first equals sign splits the line, so the value may contain others; a line without
        // one is dropped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        begin = end + 1;
    }
    for (const auto& [system, value] : lines)
        if (system == "xmltv_ns")
            if (auto found = ParseXmltvNs(value))
                return found;
    for (const auto& [system, value] : lines)
        if (system == "onscreen")
            if (auto found = ParseOnscreenEpisode(value))
                return found;
    // dd_progid is left out because an identifier such as EP01234567.0012 would match the episode
    // pattern as episode 1234.
    for (const auto& [system, value] : lines)
        if (system != "xmltv_ns" && system != "onscreen" && system != "dd_progid")
            if (auto found = ParseOnscreenEpisode(value))
                return found;
    if (auto found = ParseOnscreenEpisode(episode))
        return found;
    // Comes last, for a text such as "1.4." that has none of the on-screen words.
    return ParseXmltvNs(episode);
}
