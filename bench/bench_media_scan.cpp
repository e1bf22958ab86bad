// How long the scan of a recorded file takes (ffprobe over its packet
// headers, one pass): it runs after every recording, off the UI thread.
//
// bench_media_scan                 makes a 30-minute and a 2-hour MPEG-TS at
//                                  6 Mbit/s (SD television) in a temporary
//                                  folder and scans each, twice; then joins
//                                  two 30-minute parts (PartJoin: scans, copy,
//                                  decoding check), which runs in the
//                                  background after a recording started again
// bench_media_scan FILE...         scans the given files and prints what it found
// bench_media_scan --join FILE...  joins the given parts into the first and
//                                  says how that went
#include "sched/MediaScan.h"
#include "sched/PartJoin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <sys/resource.h>

namespace {

bool run(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// A 30 s clip at 6 Mbit/s (720x576 MPEG-2, MP2 sound) looped to the length:
// the demuxer's work grows with the bytes and packets, not with the picture.
bool makeRecording(const QString& folder, const QString& name, int minutes)
{
    const QString clip = folder + QStringLiteral("/clip.ts");
    if (!QFileInfo::exists(clip)
        && !run({ "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
            "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "30",
            "-c:v", "mpeg2video", "-b:v", "6M", "-minrate", "6M", "-maxrate", "6M", "-bufsize", "2M", "-g", "12",
            "-c:a", "mp2", "-b:a", "192k", "-f", "mpegts", clip }))
        return false;
    return run({ "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-stream_loop",
        QString::number(minutes * 2 - 1), "-i", clip, "-c", "copy", "-f", "mpegts", folder + "/" + name });
}

void print(const std::string& path, const MediaScan& scan, double ms)
{
    std::printf("%s: %.0f MB, scanned in %.2f s (%s), container %.1f s, covered %.1f s\n", path.c_str(),
        QFileInfo(QString::fromStdString(path)).size() / 1e6, ms / 1000.0, scan.complete ? "complete" : "cut off",
        scan.containerSeconds, scan.coveredSeconds());
    for (const ScannedStream& s : scan.streams) {
        std::printf("  stream %d %s/%s: %lld packets, %.2f s covered, %lld holes (%.1f s)", s.index, s.kind.c_str(),
            s.codec.c_str(), static_cast<long long>(s.packets), s.coveredSeconds, static_cast<long long>(s.holeCount),
            s.holeSeconds);
        for (const MediaHole& hole : s.holes)
            std::printf(" [%.2f s at %.2f]", hole.seconds, hole.atSeconds);
        std::printf("\n");
    }
}

double timedScan(const std::string& path, MediaScan* scan)
{
    QElapsedTimer clock;
    clock.start();
    *scan = ScanMediaFile(path);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> files;
    const bool joinOnly = argc > 1 && std::string(argv[1]) == "--join";
    for (int i = joinOnly ? 2 : 1; i < argc; ++i)
        files.push_back(argv[i]);
    if (joinOnly) {
        double seconds = 0;
        for (const std::string& file : files)
            seconds += ScanMediaFile(file).coveredSeconds();
        std::optional<std::pair<bool, std::string>> result;
        PartJoin join(files, seconds, [&](bool joined, const std::string& error) {
            result = std::pair { joined, error };
        });
        if (join.Start())
            while (!result)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        std::printf("%s %s\n", result && result->first ? "joined" : "not joined", result ? result->second.c_str() : "");
        return result && result->first ? 0 : 1;
    }
    QTemporaryDir folder;
    if (files.empty()) {
        for (const auto& [name, minutes] : { std::pair { "30min.ts", 30 }, std::pair { "120min.ts", 120 } }) {
            if (!makeRecording(folder.path(), QString::fromLatin1(name), minutes)) {
                std::fprintf(stderr, "cannot make %s with ffmpeg\n", name);
                return 1;
            }
            files.push_back((folder.path() + "/" + name).toStdString());
        }
    }
    for (const std::string& file : files) {
        MediaScan scan;
        double best = 0;
        for (int round = 0; round < (argc > 1 ? 1 : 2); ++round) {
            const double ms = timedScan(file, &scan);
            best = round == 0 ? ms : std::min(best, ms);
        }
        print(file, scan, best);
    }
    if (argc == 1) {
        // The join of two 30-minute parts (the second a copy of the first).
        const std::string first = files.front();
        const std::string second = PartPath(first, 2);
        QFile::copy(QString::fromStdString(first), QString::fromStdString(second));
        MediaScan scan = ScanMediaFile(first);
        std::optional<std::pair<bool, std::string>> result;
        PartJoin join({ first, second }, 2 * scan.coveredSeconds(), [&](bool joined, const std::string& error) {
            result = std::pair { joined, error };
        });
        QElapsedTimer clock;
        clock.start();
        if (join.Start())
            while (!result)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        std::printf("join of two 30-minute parts: %.1f s, %s %s\n", clock.elapsed() / 1000.0,
            result && result->first ? "joined" : "not joined", result ? result->second.c_str() : "");
    }
    rusage self {}, children {};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak memory: this process %ld MB, ffprobe %ld MB\n", self.ru_maxrss / 1024, children.ru_maxrss / 1024);
    return 0;
}
