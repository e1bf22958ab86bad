// Prints the time to load a 999-channel list and a 200,000-line list from disk
// (modern tag lines with attributes, directives between tag and address). A
// 200,000-line list with a tag every three lines stops at the 999th channel;
// one with 999 tags spread over it is read to its end.
#include "core/ChannelList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each channel: a tag line, `directives` directive lines, the address.
std::string MakeList(int lines, int directives)
{
    std::string text = "#EXTM3U\r\n";
    int channel = 0;
    int written = 1;
    while (written < lines) {
        ++channel;
        text += "#EXTINF:-1 tvg-id=\"ch" + std::to_string(channel) + "\" group-title=\"News, World\",Channel \xC4\x8D "
            + std::to_string(channel) + "\r\n";
        for (int k = 0; k < directives; ++k)
            text += "#EXTVLCOPT:network-caching=1000\r\n";
        text += "udp://@239.1." + std::to_string(channel / 250 % 250) + "." + std::to_string(channel % 250)
            + ":1234\r\n";
        written += 2 + directives;
    }
    return text;
}

void Measure(const char* label, const std::string& path, int lines)
{
    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        LoadChannelList(path);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-28s %7d lines %4d channels  median %8.3f ms  best %8.3f ms\n", label, lines, ChannelCount,
        times[times.size() / 2], times.front());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    struct Case {
        const char* label;
        int lines;
        int directives;
    } cases[] = { { "999-channel list", 3 * 999 + 1, 1 }, { "200,000 lines, 66,666 tags", 200000, 1 },
        { "200,000 lines, 999 tags", 200000, 198 } };
    for (const Case& c : cases) {
        const QString path = dir.path() + "/list.m3u";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string text = MakeList(c.lines, c.directives);
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        Measure(c.label, path.toStdString(), c.lines);
    }
    return 0;
}
