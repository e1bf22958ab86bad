/*
 * Tests build XMLTV text with the free functions at the end, put it in the folder with write() or
 * writeGzip(), set the channel list, run update() and read the outcome through store(). The public
 * options tie these steps together: the constructor fills in the paths and the time, and update()
 * and store() read them afresh at each call.
 */
#pragma once

// A guide world for tests: a channel list, guide files and the store in a
// temporary folder, and one call that runs a whole guide update on them.

#include "core/GuideStore.h"
#include "core/GuideTime.h"
#include "core/GuideUpdate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <string>

class GuideWorld {
public:
    GuideWorld()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("cache"));
        options.listPath = path("tv.m3u");
        options.cacheFolder = path("cache");
        options.storePath = path("cache/guide.db");
        // A fixed time, so that results do not depend on the day the test runs.
        options.now = *ParseXmltvTime("20270101120000");
    }

    std::string path(const std::string& name) const { return (m_dir.path() + "/").toStdString() + name; }

    std::string write(const std::string& name, const std::string& content) const
    {
        // Opening for writing empties the file, so a second call with the same name replaces the
        // content.
        QFile file(QString::fromStdString(path(name)));
        file.open(QIODevice::WriteOnly);
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path(name);
    }

    std::string writeGzip(const std::string& name, const std::string& content) const
    {
        gzFile file = gzopen(path(name).c_str(), "wb");
        gzwrite(file, content.data(), static_cast<unsigned>(content.size()));
        // Closing flushes what zlib still buffers and writes the gzip trailer; until then the file
        // is incomplete.
        gzclose(file);
        return path(name);
    }

    void list(const std::string& content) const { write("tv.m3u", content); }

    GuideUpdateResult update()
    {
        GuideUpdateResult result = UpdateGuide(options);
        return result;
    }

    std::unique_ptr<GuideStore> store() const
    {
        std::string error;
        return GuideStore::open(options.storePath, error);
    }

    GuideUpdateOptions options;

private:
    QTemporaryDir m_dir;
};

// A time as XMLTV writes it, in UTC: "YYYYMMDDhhmmss +0000".
inline std::string XmltvTime(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[32];
    // The offset is fixed text, true because gmtime_r splits the time in UTC: 86400 gives
    // "19700102000000 +0000".
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &parts);
    return text;
}

// "<tv>...</tv>" with channels (id and display names) and programmes.
inline std::string GuideChannelXml(const std::string& id, const std::string& name)
{
    // The texts go in unescaped, so a caller passes & or < as XML entities.
    return "<channel id=\"" + id + "\"><display-name>" + name + "</display-name></channel>\n";
}

inline std::string GuideProgrammeXml(
    const std::string& channel, const std::string& start, const std::string& stop, const std::string& title)
{
    // An empty stop leaves the whole attribute out, for a programme without an end time.
    return "<programme start=\"" + start + "\"" + (stop.empty() ? std::string() : " stop=\"" + stop + "\"")
        + " channel=\"" + channel + "\"><title>" + title + "</title></programme>\n";
}

inline std::string GuideXml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "</tv>\n";
}
