// Prints the time to load a 999-channel list and a 200,000-line list from disk
// (modern tag lines with attributes, directives between tag and address). A
// 200,000-line list with a tag every three lines stops at the 999th channel;
// one with 999 tags spread over it is read to its end. Each figure stands
// beside an anchor: the bare read of the same bytes with their line ends
// counted by memchr. The target for the spread list is 1 ms per MB.
#include "core/ChannelList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The anchor: the same file read in the same 64 KiB blocks and its line ends
// counted with memchr, which is as little as any line reader can do.
double AnchorMs(const std::string& path)
{
    std::vector<double> times;
    std::vector<char> buffer(64 * 1024);
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        size_t ends = 0;
        for (qint64 n; (n = file.read(buffer.data(), static_cast<qint64>(buffer.size()))) > 0;)
            for (const char* p = buffer.data();
                 (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buffer.data() + n - p)))); ++p)
                ++ends;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (ends == 0)
            std::printf("(no lines)\n");
    }
    return Median(times);
}

void Measure(const char* label, const std::string& path, int lines, size_t bytes)
{
    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        const auto start = std::chrono::steady_clock::now();
        LoadChannelList(path);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double median = Median(times);
    const double anchor = AnchorMs(path);
    std::printf("%-28s %7d lines %6.2f MB %4d channels  median %8.3f ms  best %8.3f ms  %6.3f ms/MB"
                "  (anchor, memchr over the blocks: %6.3f ms/MB)\n",
        label, lines, megabytes, ChannelCount, median, *std::min_element(times.begin(), times.end()),
        median / megabytes, anchor / megabytes);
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
        Measure(c.label, path.toStdString(), c.lines, text.size());
    }
    return 0;
}
