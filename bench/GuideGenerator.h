/*
 * Builds a synthetic TV guide as gzipped XML, and a matching M3U playlist, from arithmetic and a
 * small seeded generator rather than from real data. writeGuide lists the channels first, then
 * walks each channel's timeline from start to end, drawing words, lengths and numbers from a
 * Random of that channel's own and handing each finished programme to Gz, which batches the text
 * for zlib. channelList opens no file; it meets the guide through channelId and channelName, so a
 * change to either function alters both outputs together. Word draws depend on pool order and
 * size, so editing a pool changes the generated guide.
 */
#pragma once

// Writes a realistic XMLTV guide for the guide benchmarks, gzipped: about
// 1.8 KB a programme (long descriptions, credits, ratings, two episode
// forms), titles of series that repeat, entities, and channels in Latin,
// Cyrillic, Greek, Arabic and Japanese scripts. The same arguments give the
// same bytes.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace guidegen {

class Random {
public:
    // The added 1 keeps small seeds away from state zero, which the shifts in next() could never
    // leave: seed 0 starts at state 1.
    explicit Random(uint64_t seed)
        : m_state(seed * 2654435761u + 1)
    {
    }
    uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Gives 0 to n - 1. n must not be zero, since it is the divisor.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }

private:
    uint64_t m_state;
};

// Built once, on the first call, and shared afterwards. writeGuide picks pools by index and
// expects the Latin one at 0. A word listed twice, such as "island", is drawn twice as often.
inline const std::vector<std::vector<std::string>>& wordPools()
{
    static const std::vector<std::vector<std::string>> pools = {
        { "the", "night", "river", "city", "journey", "secret", "house", "garden", "winter", "summer", "story", "world",
            "family", "doctor", "police", "kitchen", "island", "mountain", "news", "weather", "football", "match",
            "final", "live", "report", "history", "nature", "wild", "ocean", "road", "train", "detective", "love",
            "life", "music", "concert", "island", "cooking", "travel", "science", "planet", "stars", "village" },
        { "новости", "ночь", "река", "город", "путешествие", "тайна", "дом", "сад", "зима", "лето", "история", "мир",
            "семья", "врач", "полиция", "кухня", "остров", "гора", "погода", "футбол", "матч", "финал" },
        { "ειδήσεις", "νύχτα", "ποτάμι", "πόλη", "ταξίδι", "μυστικό", "σπίτι", "κήπος", "χειμώνας", "καλοκαίρι",
            "ιστορία", "κόσμος", "οικογένεια", "γιατρός", "αστυνομία", "κουζίνα", "νησί", "βουνό" },
        { "أخبار", "ليل", "نهر", "مدينة", "رحلة", "سر", "بيت", "حديقة", "شتاء", "صيف", "قصة", "عالم", "عائلة", "طبيب",
            "شرطة", "مطبخ", "جزيرة", "جبل" },
        { "ニュース", "夜", "川", "都市", "旅", "秘密", "家", "庭", "冬", "夏", "物語", "世界", "家族", "医者", "警察",
            "台所", "島", "山", "天気", "サッカー" },
    };
    return pools;
}

// Takes one draw per word, so count also decides how far the generator moves on for whatever
// follows. words must not be empty; a count of 0 gives an empty string.
inline std::string sentence(Random& random, const std::vector<std::string>& words, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += words[random.below(words.size())];
    }
    return out;
}

inline std::string xmltvTime(int64_t utc, int offsetMinutes)
{
    // The offset is added before gmtime_r, so the fields read as local time whatever the machine's
    // own zone is. For example, utc 0 with offset -300 gives "19691231190000 -0500".
    const std::time_t local = static_cast<std::time_t>(utc + offsetMinutes * 60);
    std::tm parts {};
    gmtime_r(&local, &parts);
    char text[40];
    // The sign is printed by itself and the digits come from the absolute value, so -90 becomes
    // "-0130" and not a pair of negative numbers.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d %c%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, offsetMinutes < 0 ? '-' : '+',
        std::abs(offsetMinutes) / 60, std::abs(offsetMinutes) % 60);
    return text;
}

// Gathers text and passes it to zlib in large pieces. file must be open before the first flush,
// and the owner has to call flush() and then gzclose itself, as there is no destructor to do it.
struct Gz {
    gzFile file = nullptr;
    std::string buffer;
    // Counts bytes before compression, and grows at flush, so text still in the buffer is not
    // included yet.
    uint64_t plainBytes = 0;
    void flush()
    {
        gzwrite(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        plainBytes += buffer.size();
        buffer.clear();
    }
    void put(const std::string& text)
    {
        buffer += text;
        // The check comes after the append, so a piece can exceed 1 MiB by up to the last text
        // put.
        if (buffer.size() > (1 << 20))
            flush();
    }
};

inline std::string channelId(int channel)
{
    return "ch" + std::to_string(channel) + ".bench.tv";
}

inline std::string channelName(int channel)
{
    return "Bench " + std::to_string(channel) + " TV";
}

// Writes the guide: channels × days from start (UTC, on the hour). Returns
// the inflated size, 0 when the file cannot be written.
inline uint64_t writeGuide(const std::string& path, int channels, int days, int64_t start)
{
    Gz gz;
    gz.file = gzopen(path.c_str(), "wb6");
    if (!gz.file)
        return 0;
    gz.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"bench\" source-info-name=\"Bench &amp; Co\">\n");
    for (int c = 1; c <= channels; ++c)
        gz.put("  <channel id=\"" + channelId(c) + "\">\n    <display-name lang=\"en\">" + channelName(c)
            + "</display-name>\n    <display-name>" + std::to_string(c) + "</display-name>\n    <icon src=\"http://"
            + "logos.bench.tv/" + std::to_string(c) + ".png\" />\n  </channel>\n");
    const auto& pools = wordPools();
    static const int durations[] = { 5, 10, 15, 20, 25, 30, 30, 30, 45, 45, 60, 60, 90 };
    static const char* const categories[]
        = { "News", "Sports", "Movie", "Series", "Documentary", "Kids", "Entertainment", "Music", "Weather", "Talk" };
    for (int c = 1; c <= channels; ++c) {
        // Seeding by channel number makes a channel's programmes independent of how many other
        // channels are written.
        Random random(static_cast<uint64_t>(c));
        // Three channels in seven are forced to Latin and the rest go by c % 5: channel 8 (8 % 7 =
        // 1) is Latin, channel 3 Arabic, channel 4 Japanese. Channel 5 is Latin too, as 5 % 5 is
        // 0.
        const auto& words = pools[static_cast<size_t>(c) % 7 < 3 ? 0 : static_cast<size_t>(c) % pools.size()];
        // Minutes from UTC: channel 3 is written at +0000, channel 1 at +0100, channel 2 at -0500.
        const int offset = (c % 3 == 0) ? 0 : (c % 3 == 1 ? 60 : -300);
        // Each channel has a set of series that return.
        std::vector<std::string> series;
        // The series text goes into the XML unchanged, so its ampersand is already written as an
        // entity.
        for (int s = 0; s < 40; ++s)
            series.push_back(sentence(random, words, 1 + random.below(3)) + (s % 7 == 0 ? " &amp; Friends" : ""));
        int64_t at = start;
        const int64_t end = start + static_cast<int64_t>(days) * 86400;
        // Programmes follow each other without gaps. The last one starts before end but may finish
        // after it.
        while (at < end) {
            // The table is in minutes; its repeated entries make 30, 45 and 60 more likely.
            const int64_t length = durations[random.below(std::size(durations))] * 60;
            const size_t which = random.below(series.size());
            // The season follows from the series index, so a returning series keeps its season
            // while the episode varies.
            const int season = 1 + static_cast<int>(which % 9), episode = 1 + static_cast<int>(random.below(24));
            std::string p;
            p.reserve(2400);
            p += "  <programme start=\"" + xmltvTime(at, offset) + "\" stop=\"" + xmltvTime(at + length, offset)
                + "\" channel=\"" + channelId(c) + "\">\n";
            p += "    <title lang=\"en\">" + series[which] + "</title>\n";
            p += "    <sub-title lang=\"en\">" + sentence(random, words, 2 + random.below(4)) + "</sub-title>\n";
            p += "    <desc lang=\"en\">";
            const size_t sentences = 6 + random.below(8);
            // The second sentence and every fourth after it end in entities, giving a parser
            // references to decode inside long text.
            for (size_t s = 0; s < sentences; ++s)
                p += sentence(random, words, 8 + random.below(10))
                    + (s % 4 == 1 ? " &quot;quoted&quot; &#8211; " : ". ");
            p += "</desc>\n    <credits>\n";
            for (int a = 0; a < 4; ++a)
                p += "      <actor role=\"" + sentence(random, words, 1) + "\">" + sentence(random, words, 2)
                    + "</actor>\n";
            p += "      <director>" + sentence(random, words, 2) + "</director>\n    </credits>\n";
            p += "    <date>20" + std::to_string(10 + random.below(17)) + "</date>\n";
            p += "    <category lang=\"en\">" + std::string(categories[random.below(std::size(categories))])
                + "</category>\n    <category lang=\"en\">"
                + std::string(categories[random.below(std::size(categories))]) + "</category>\n";
            // xmltv_ns counts from zero and the onscreen form from one: season 3, episode 12
            // becomes "2.11." and "S3E12".
            p += "    <episode-num system=\"xmltv_ns\">" + std::to_string(season - 1) + "."
                + std::to_string(episode - 1) + ".</episode-num>\n    <episode-num system=\"onscreen\">S"
                + std::to_string(season) + "E" + std::to_string(episode) + "</episode-num>\n";
            p += "    <icon src=\"http://img.bench.tv/p/" + std::to_string(random.next() % 1000000)
                + ".jpg?w=300&amp;h=200\" />\n    <video><aspect>16:9</aspect><quality>HDTV</quality></video>\n"
                  "    <rating system=\"VCHIP\"><value>TV-PG</value></rating>\n";
            p += "  </programme>\n";
            gz.put(p);
            at += length;
        }
    }
    gz.put("</tv>\n");
    // The buffer's tail must reach zlib before gzclose, which finishes the stream and frees the
    // handle. It also completes plainBytes for the return value.
    gz.flush();
    if (gzclose(gz.file) != Z_OK)
        return 0;
    return gz.plainBytes;
}

// The channel list: the first count channels of the guide, every fourth one
// matched by its name instead of its tvg-id.
inline std::string channelList(const std::string& guideUrl, int count)
{
    std::string list = "#EXTM3U x-tvg-url=\"" + guideUrl + "\"\n";
    for (int c = 1; c <= count; ++c) {
        // Without a tvg-id, channels 4, 8, 12 and so on can be tied to the guide only through the
        // display name.
        if (c % 4 == 0)
            list += "#EXTINF:-1," + channelName(c) + "\n";
        else
            list += "#EXTINF:-1 tvg-id=\"" + channelId(c) + "\"," + channelName(c) + "\n";
        // The last address part repeats every 250 channels, so channels 1 and 251 share an
        // address.
        list += "udp://@239.0.0." + std::to_string(c % 250) + ":1234\n";
    }
    return list;
}

} // namespace guidegen
