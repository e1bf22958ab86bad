/*
 * Reads episode numbers into one-based season, episode and part, and builds from them the key by
 * which two airings count as the same programme. DuplicateKey asks EpisodeOf for the best number
 * among the guide's lines; EpisodeOf passes the values to ParseEpisodeNumber, which reads xmltv_ns
 * by position and other systems by patterns. Text that cannot be read gives no number rather than
 * an error, and the key then falls back to the sub-title or description.
 */
#include "core/GuideEpisode.h"

#include "core/GuideText.h"

#include <QRegularExpression>
#include <QString>

namespace {

// A zero-based part of xmltv_ns ("1", " 2 ", "0/3"): its number, or none when blank.
std::optional<int> nsPart(const QString& text, bool& valid)
{
    // What follows the slash is dropped: "0/3" gives 1 and " 2 " gives 3.
    const QString number = text.section(QLatin1Char('/'), 0, 0).trimmed();
    if (number.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok || value < 0 || value > 100000) {
        // valid is only ever cleared here, so one flag serves all the parts of a value; a blank
        // part leaves it alone.
        valid = false;
        return std::nullopt;
    }
    return value + 1;
}

} // namespace

std::optional<EpisodeNumber> ParseEpisodeNumber(const std::string& system, const std::string& text)
{
    const QString value = QString::fromStdString(text).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    EpisodeNumber number;
    if (system == "xmltv_ns") {
        const QStringList parts = value.split(QLatin1Char('.'));
        if (parts.size() > 3)
            return std::nullopt;
        bool valid = true;
        number.season = nsPart(parts.value(0), valid);
        if (parts.size() > 1)
            number.episode = nsPart(parts.value(1), valid);
        if (parts.size() > 2)
            number.part = nsPart(parts.value(2), valid);
        // A part alone ("..0/2") gives nothing, but a season alone ("1..") is returned as season 2
        // without an episode, so callers must test episode, as DuplicateKey does.
        if (!valid || (!number.season && !number.episode))
            return std::nullopt;
        return number;
    }
    // The forms people write on screen.
    static const QRegularExpression seasonEpisode(
        QStringLiteral("(?:^|[^a-z])(?:s|season|series|staffel|sezona)\\.?\\s*(\\d{1,4})\\s*[,.]?\\s*"
                       "(?:e|ep|episode|folge|epizoda)\\.?\\s*(\\d{1,5})(?:\\s*/\\s*\\d+)?"),
        QRegularExpression::CaseInsensitiveOption);
    // The non-digit wanted before the season keeps a picture size such as "1920x1080" from being
    // read as season 20.
    static const QRegularExpression crossed(
        QStringLiteral("(?:^|\\D)(\\d{1,2})x(\\d{1,4})(?:\\D|$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression episodeOnly(
        QStringLiteral("(?:^|[^a-z])(?:e|ep|episode|folge|epizoda)\\.?\\s*(\\d{1,5})(?:\\s*/\\s*\\d+)?"),
        QRegularExpression::CaseInsensitiveOption);
    // The fullest pattern goes first: episodeOnly would also match "S01E02", at its "E02", and
    // lose the season. These numbers already count from one, so nothing is added.
    if (const QRegularExpressionMatch m = seasonEpisode.match(value); m.hasMatch()) {
        number.season = m.captured(1).toInt();
        number.episode = m.captured(2).toInt();
    } else if (const QRegularExpressionMatch m = crossed.match(value); m.hasMatch()) {
        number.season = m.captured(1).toInt();
        number.episode = m.captured(2).toInt();
    } else if (const QRegularExpressionMatch m = episodeOnly.match(value); m.hasMatch()) {
        number.episode = m.captured(1).toInt();
    } else {
        return std::nullopt;
    }
    return number;
}

std::optional<EpisodeNumber> EpisodeOf(const std::string& episodeNumbers)
{
    std::optional<EpisodeNumber> other;
    size_t begin = 0;
    while (begin < episodeNumbers.size()) {
        size_t end = episodeNumbers.find('\n', begin);
        if (end == std::string::npos)
            end = episodeNumbers.size();
        const std::string line = episodeNumbers.substr(begin, end - begin);
        begin = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string system = line.substr(0, equals);
        const std::optional<EpisodeNumber> number = ParseEpisodeNumber(system, line.substr(equals + 1));
        // The first readable xmltv_ns line ends the search wherever it stands; an unreadable one
        // does not.
        if (number && system == "xmltv_ns")
            return number;
        if (number && !other)
            other = number;
    }
    return other;
}

std::string DuplicateKey(const std::string& title, const std::string& subTitle, const std::string& description,
    const std::string& episodeNumbers)
{
    const std::string folded = MatchKey(title);
    // Without a title, equal episode numbers of unrelated programmes would give equal keys.
    if (folded.empty())
        return {};
    if (const std::optional<EpisodeNumber> number = EpisodeOf(episodeNumbers); number && number->episode) {
        // "xmltv_ns=0.1.0/1" adds "S1E2P1" to the title. Numbers are written without leading
        // zeros, so "S01E02" and "s1e2" give one key.
        std::string key = folded + "|";
        if (number->season)
            key += "S" + std::to_string(*number->season);
        key += "E" + std::to_string(*number->episode);
        if (number->part)
            key += "P" + std::to_string(*number->part);
        return key;
    }
    // The "|sub|" and "|desc|" marks keep a sub-title from passing for another airing's
    // description.
    if (const std::string sub = MatchKey(subTitle); !sub.empty())
        return folded + "|sub|" + sub;
    if (const std::string desc = MatchKey(description); !desc.empty())
        return folded + "|desc|" + desc;
    return {};
}
