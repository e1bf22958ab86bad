// What a file holds, from its packets: the reader of ffprobe's output (a
// table of cases), and scans of real files with holes made by ffmpeg.
#include "TestEnvironment.h"

#include "sched/MediaScan.h"

#include <QProcess>

#include <cmath>

namespace {

// ffprobe's compact lines for a stream's packets: every step seconds from
// `from` to `to` (not included).
std::vector<std::string> packets(int stream, double from, double to, double step)
{
    std::vector<std::string> lines;
    // The 1e-9 keeps rounding in the repeated additions from yielding one more packet at `to`.
    // When the step does not divide the span, the last packet runs past `to`: 0 to 1 by 0.024
    // gives 42 packets, the last from 0.984 to 1.008.
    for (double t = from; t < to - 1e-9; t += step) {
        char line[160];
        std::snprintf(line, sizeof line,
            "packet|stream_index=%d|pts_time=%.6f|dts_time=%.6f|duration_time=%.6f|flags=__", stream, t, t, step);
        lines.push_back(line);
    }
    return lines;
}

// Takes `a` by value, so a chain such as packets + packets + trailer builds one list in reading
// order and leaves its operands alone. The order matters: the reader sees packets as they stand in
// the list.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What follows the packets: both streams listed under the program and once more at the top level,
// then the container's claimed duration. Each stream must still be counted once, and the 35.4 s
// claim must not leak into the covered time of cases that are shorter.
const std::vector<std::string> videoAndAudio {
    "program|stream|index=0|codec_name=mpeg2video|codec_type=video|side_data|", "",
    "stream|index=1|codec_name=mp2|codec_type=audio", "",
    "stream|index=0|codec_name=mpeg2video|codec_type=video|side_data|", "",
    "stream|index=1|codec_name=mp2|codec_type=audio", "format|duration=35.400689"
};

// Feeds a fresh reader one line at a time, so no state passes from one case to the next.
MediaScan read(const std::vector<std::string>& lines)
{
    MediaScanReader reader;
    for (const std::string& line : lines)
        reader.Line(line);
    return reader.Finish(true);
}

// False when ffmpeg does not start, runs longer than 60 s or exits with an error. Its messages go
// to the test's own error output; -nostdin keeps it from waiting for a key and -y from asking
// before it overwrites.
bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QStringLiteral("ffmpeg"), QStringList { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" } + arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

TEST(MediaScan, ReaderTable)
{
    // An expected hole is placed in seconds from the first packet, not from timestamp zero. In the
    // 10 s silence, packets start at 1.4 and stop at 14.4, so the hole is at 13.0; the covered
    // time is 13.0 + 12.4 = 25.4.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* judgedKind;
        double covered;
        std::vector<MediaHole> holes;
    };
    // Some sums behind the table: a gap from 10 to 11.9 is 1.9 s and is counted in the 20 s; a
    // clock that falls from 110 to 0 adds 10 + 5 = 15; the packet flagged D would reach 13 s but
    // leaves 10; a packet without a duration covers nothing, so the hole begins at 0.0.
    const Case cases[] = {
        { "continuous picture and sound", packets(0, 1.4, 31.4, 0.04) + packets(1, 1.4, 31.4, 0.024) + videoAndAudio,
            "video", 30.0, {} },
        // Regression test: the container claims 35.4 s across a 10 s silence.
        { "a 10 s silence: a hole, not covered",
            packets(0, 1.4, 14.4, 0.04) + packets(0, 24.4, 36.8, 0.04) + packets(1, 1.4, 36.8, 0.024) + videoAndAudio,
            "video", 25.4, { { 13.0, 10.0 } } },
        { "gaps under 2 s count as covered", packets(0, 0, 10, 0.04) + packets(0, 11.9, 20, 0.04) + videoAndAudio,
            "video", 20.0, {} },
        { "timestamps that go back start a new stretch",
            packets(0, 100, 110, 0.04) + packets(0, 0, 5, 0.04) + videoAndAudio, "video", 15.0, {} },
        { "sound only: judged by the sound",
            packets(0, 0, 20, 0.024)
                + std::vector<std::string> { "stream|index=0|codec_name=mp3|codec_type=audio", "format|duration=20.0" },
            "audio", 20.0, {} },
        { "a declared picture without packets: judged by the sound", packets(1, 0, 8, 0.024) + videoAndAudio, "audio",
            8.0, {} },
        { "discarded packets (an MP4 edit list) are not played",
            packets(0, 0, 10, 0.04)
                + std::vector<std::string> { "packet|stream_index=0|pts_time=9.000000|dts_time=9.000000|"
                                             "duration_time=4.000000|flags=_D" }
                + videoAndAudio,
            "video", 10.0, {} },
        { "no dts: the pts places the packet",
            std::vector<std::string> { "packet|stream_index=0|pts_time=0.0|dts_time=N/A|duration_time=N/A",
                "packet|stream_index=0|pts_time=5.0|dts_time=N/A|duration_time=1.0" }
                + videoAndAudio,
            "video", 1.0, { { 0.0, 5.0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaScan scan = read(c.lines);
        EXPECT_TRUE(scan.readable);
        EXPECT_FALSE(scan.streams.empty());
        // An assertion that ends the test, since the lines below go through this pointer.
        ASSERT_NE(scan.judged(), nullptr);
        EXPECT_EQ(scan.judged()->kind, c.judgedKind);
        // The tolerance takes in the last packet's overrun: 20 s of sound in steps of 0.024 is 834
        // packets, or 20.016 s.
        EXPECT_NEAR(scan.coveredSeconds(), c.covered, 0.05);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(scan.judged()->holes.size(), c.holes.size());
        for (size_t i = 0; i < c.holes.size(); ++i) {
            EXPECT_NEAR(scan.judged()->holes[i].atSeconds, c.holes[i].atSeconds, 0.05);
            EXPECT_NEAR(scan.judged()->holes[i].seconds, c.holes[i].seconds, 0.05);
        }
    }
    // The streams once each, in the container's order, with their codecs.
    const MediaScan scan = read(packets(0, 0, 1, 0.04) + packets(1, 0, 1, 0.024) + videoAndAudio);
    ASSERT_EQ(scan.streams.size(), 2u);
    EXPECT_EQ(scan.streams[0].codec, "mpeg2video");
    EXPECT_EQ(scan.streams[1].kind, "audio");
    EXPECT_EQ(scan.streams[1].packets, 42);
    EXPECT_NEAR(scan.containerSeconds, 35.4, 0.01);
    // With no lines at all the result is unreadable and there is no stream to judge by, hence a
    // null pointer and not an empty stream.
    EXPECT_FALSE(read({}).readable);
    EXPECT_EQ(read({}).judged(), nullptr);
}

// Thousands of holes keep the listed ones bounded, the count and sum whole.
TEST(MediaScan, ManyHolesStayBounded)
{
    std::vector<std::string> lines;
    // Each round adds two packets of 0.5 s, then nothing until the next multiple of 5 s. So 1000
    // stretches of 1 s have 999 gaps of 4 s between them, 3996 s in all.
    for (int i = 0; i < 1000; ++i)
        lines = lines + packets(0, i * 5.0, i * 5.0 + 1.0, 0.5);
    const MediaScan scan = read(lines + videoAndAudio);
    ASSERT_NE(scan.judged(), nullptr);
    EXPECT_EQ(scan.judged()->holeCount, 999);
    EXPECT_EQ(scan.judged()->holes.size(), MediaScan::MaxListedHoles);
    EXPECT_NEAR(scan.judged()->holeSeconds, 999 * 4.0, 0.1);
    EXPECT_NEAR(scan.coveredSeconds(), 1000.0, 0.1);
}

// Real files: 5 s, a jump of 10 s in the timestamps, 5 s more; in each
// container that keeps the player's timestamps. ffprobe claims 20 s.
TEST(MediaScan, RealFilesWithAHole)
{
    TestEnvironment env;
    const QString dir = env.root();
    const QStringList source { "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000", "-t", "5", "-c:v", "mpeg2video", "-c:a", "mp2" };
    // The first run doubles as the check for ffmpeg: if it fails, the test is skipped. Later runs
    // must succeed.
    if (!ffmpeg(source + QStringList { "-f", "mpegts", dir + "/a.ts" }))
        GTEST_SKIP() << "needs ffmpeg";
    // Same 5 s of content with its timestamps moved 15 s on. The first part ends at about 5 s,
    // which leaves the 10 s hole.
    ASSERT_TRUE(ffmpeg(source + QStringList { "-output_ts_offset", "15", "-f", "mpegts", dir + "/b.ts" }));
    QFile whole(dir + "/holed.ts");
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    // MPEG-TS can be joined byte by byte, as it is a run of small packets with no header for the
    // whole file. The timestamps stay as they were written.
    for (const char* part : { "/a.ts", "/b.ts" }) {
        QFile file(dir + part);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole.write(file.readAll());
    }
    // Writes out what is still buffered before ffmpeg opens the file.
    whole.close();
    // Copied without encoding again, so the jump in the timestamps is carried over and not filled
    // with new frames.
    ASSERT_TRUE(ffmpeg({ "-i", dir + "/holed.ts", "-map", "0", "-c", "copy", dir + "/holed.mkv" }));
    // The name has a colon and a space in it, so the scan is also tried on such a path.
    ASSERT_TRUE(ffmpeg({ "-i", dir + "/holed.ts", "-map", "0", "-c", "copy", "-f", "vob", dir + "/holed: x.mpg" }));
    for (const char* name : { "/holed.ts", "/holed.mkv", "/holed: x.mpg" }) {
        SCOPED_TRACE(name);
        const MediaScan scan = ScanMediaFile((dir + name).toStdString());
        ASSERT_TRUE(scan.complete);
        ASSERT_NE(scan.judged(), nullptr);
        EXPECT_EQ(scan.judged()->kind, "video");
        EXPECT_GT(scan.containerSeconds, 19.0);
        EXPECT_NEAR(scan.coveredSeconds(), 10.0, 0.3);
        ASSERT_EQ(scan.judged()->holes.size(), 1u);
        EXPECT_NEAR(scan.judged()->holes[0].atSeconds, 5.0, 0.3);
        EXPECT_NEAR(scan.judged()->holes[0].seconds, 10.0, 0.3);
        EXPECT_TRUE(scan.has("audio"));
    }
    // Not media: read, but not readable.
    const MediaScan text = ScanMediaFile(env.writeFile("x.ts", std::string(5000, 'x')));
    EXPECT_TRUE(text.complete);
    EXPECT_FALSE(text.readable);
    EXPECT_EQ(text.judged(), nullptr);
}
