// The parts of a recording started again: their names, which containers are
// joined, and the join itself on real files (ffmpeg, where installed).
#include "SchedulerTestSupport.h"
#include "TestEnvironment.h"

#include "sched/MediaScan.h"
#include "sched/OutcomeJudge.h"
#include "sched/PartJoin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A TS file of the given length made by ffmpeg; false when it cannot be made.
bool makeTs(const std::string& path, int seconds)
{
    // Picture and tone are generated by ffmpeg, so no sample files are needed. Both sources are
    // endless, and -t sets the length. With -y a file left under the same name is written over,
    // and -nostdin keeps ffmpeg from waiting for an answer.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
            "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", "mpeg2video", "-c:a",
            "mp2", "-f", "mpegts", QString::fromStdString(path) });
    // A program that cannot be started or takes over 30 s already fails the wait, so the exit code
    // is only asked of one that finished.
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// A part of the given length whose streams come in the given order
// ("va": picture first, "av": sound first, "v": picture only), in the
// container its name says.
bool makePart(const std::string& path, int seconds, const std::string& order)
{
    // Unlike makeTs, no format is given: ffmpeg picks the container from the extension, so one
    // helper serves .ts, .mpg and .mp4.
    QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
        QString::number(seconds) };
    // Output streams are numbered in the order of the -map options. "av" therefore makes the sound
    // stream 0 and the picture stream 1, and "v" leaves the tone out.
    for (char kind : order)
        arguments << "-map" << (kind == 'v' ? "0:v" : "1:a");
    // Every part gets the same two codecs, because streams are paired by kind and codec when parts
    // are joined.
    arguments << "-c:v"
              << "mpeg2video"
              << "-c:a"
              << "mp2" << QString::fromStdString(path);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// Decoding errors of a file (ffmpeg at "-v error"): -1 when it does not decode.
int decodingErrors(const std::string& path)
{
    // Every stream is decoded and the result thrown away, so faults show up even in a stream that
    // is not the first of its kind.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-nostdin", "-v", "error", "-i", QString::fromStdString(path), "-map", "0", "-f", "null", "-" });
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return -1;
    // Counts lines of output: at this level ffmpeg writes errors only.
    return static_cast<int>(ffmpeg.readAllStandardError().count('\n'));
}

// What the join reported to its callback; error tells why when joined is false.
struct JoinResult {
    bool joined = false;
    std::string error;
};

// Runs one join to its end. An empty result means that it could not be started or did not report
// within 60 s, so callers check for a value before they look at joined.
std::optional<JoinResult> join(const std::vector<std::string>& parts, double seconds)
{
    // Declared before the join, so it is destroyed after it: the callback writes into it by
    // reference.
    std::optional<JoinResult> result;
    PartJoin join(parts, seconds, [&](bool joined, const std::string& error) {
        result = JoinResult { joined, error };
    });
    if (!join.Start())
        return std::nullopt;
    // The wait's own answer is not needed, as a timeout leaves result empty.
    WaitUntil([&] { return result.has_value(); }, 60000);
    return result;
}

} // namespace

// The first part's streams are the order; the others' are found by kind and
// codec, whatever their index.
TEST(PartJoin, StreamOrderPairsKindAndCodec)
{
    // The index of each stream is its place in the list, as it would be in a file. Every stream
    // gets 10 packets, so none counts as empty unless a case changes that.
    const auto scanOf = [](std::vector<std::pair<const char*, const char*>> streams) {
        MediaScan scan;
        scan.complete = scan.readable = true;
        for (const auto& [kind, codec] : streams)
            scan.streams.push_back({ static_cast<int>(scan.streams.size()), kind, codec, 10, 1.0, 0, 0, {} });
        return scan;
    };
    const MediaScan va = scanOf({ { "video", "mpeg2video" }, { "audio", "mp2" } });
    const MediaScan av = scanOf({ { "audio", "mp2" }, { "video", "mpeg2video" } });
    const MediaScan two = scanOf({ { "audio", "mp2" }, { "video", "mpeg2video" }, { "audio", "ac3" } });
    const MediaScan twoOther = scanOf({ { "audio", "ac3" }, { "audio", "mp2" }, { "video", "mpeg2video" } });
    MediaScan emptyAudio = scanOf({ { "audio", "mp2" }, { "video", "mpeg2video" }, { "audio", "mp2" } });
    // An announced stream without packets must not be taken for the sound, though its kind and
    // codec fit. The real one is stream 2.
    emptyAudio.streams[0].packets = 0;
    using Orders = std::vector<std::vector<int>>;
    // One list for each part. Its k-th number is the stream of that part which continues stream k
    // of the first part, so the first list is always in plain order.
    EXPECT_EQ(JoinStreamOrder({ va, va }), (Orders { { 0, 1 }, { 0, 1 } }));
    EXPECT_EQ(JoinStreamOrder({ va, av, va }), (Orders { { 0, 1 }, { 1, 0 }, { 0, 1 } }));
    EXPECT_EQ(JoinStreamOrder({ av, va }), (Orders { { 0, 1 }, { 1, 0 } }));
    // The first part has mp2, picture, ac3. In the second these are streams 1, 2 and 0, so the
    // codec decides between the two sounds.
    EXPECT_EQ(JoinStreamOrder({ two, twoOther }), (Orders { { 0, 1, 2 }, { 1, 2, 0 } }));
    // The second part has three streams against two, but the empty one is left out of the count.
    EXPECT_EQ(JoinStreamOrder({ va, emptyAudio }), (Orders { { 0, 1 }, { 1, 2 } }));
    // From here on no order exists, and an empty result is expected, not a partial one.
    EXPECT_FALSE(JoinStreamOrder({ va, two })); // a stream more
    EXPECT_FALSE(JoinStreamOrder({ va, scanOf({ { "video", "h264" }, { "audio", "mp2" } }) })); // another codec
    EXPECT_FALSE(JoinStreamOrder({ va, scanOf({ { "video", "mpeg2video" } }) })); // the sound missing
    EXPECT_FALSE(JoinStreamOrder({}));
}

// Regression test: parts whose streams came in different orders were joined
// by index (the second part's picture into the sound), and passed the check.
TEST(PartJoin, PartsWithStreamsInDifferentOrdersJoinAndDecodeCleanly)
{
    // An empty answer for /dev/null is taken to mean that ffprobe is missing. The test is then
    // skipped, not failed.
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    struct Case {
        const char* name;
        std::vector<const char*> orders;
        const char* extension;
    };
    // The orders differ between parts in each container, with the odd one out both first and
    // later, since the first part sets the order of the result.
    for (const Case& c : { Case { "TS, sound first in the second part", { "va", "av" }, ".ts" },
             Case { "TS, sound first in the first part", { "av", "va", "av" }, ".ts" },
             Case { "MPEG-PS", { "va", "av" }, ".mpg" }, Case { "MP4", { "av", "va" }, ".mp4" } }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> parts;
        int partErrors = 0;
        for (size_t i = 0; i < c.orders.size(); ++i) {
            parts.push_back(dir + "/order" + (i ? " (" + std::to_string(i + 1) + ")" : std::string()) + c.extension);
            // The parts last 2, 3 and 4 s. With different lengths, a part that is lost or used
            // twice changes the total.
            ASSERT_TRUE(makePart(parts.back(), 2 + static_cast<int>(i), c.orders[i]));
            // Errors that the parts have on their own are counted first, so that the join answers
            // only for what it adds.
            partErrors += decodingErrors(parts.back());
        }
        // 2 + 3 for two parts, 2 + 3 + 4 for three.
        const double seconds = c.orders.size() == 2 ? 5.0 : 9.0;
        const std::optional<JoinResult> result = join(parts, seconds);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->joined) << result->error;
        // The joined recording takes the place of the first part, so the result is read under that
        // name.
        const MediaScan joined = ScanMediaFile(parts[0]);
        ASSERT_TRUE(joined.complete);
        EXPECT_NEAR(joined.coveredSeconds(), seconds, 0.3);
        ASSERT_EQ(joined.streams.size(), 2u);
        EXPECT_EQ(joined.streams[0].kind, c.orders[0][0] == 'v' ? "video" : "audio");
        // Each stream has to last the whole length. The file's overall figure alone could hide a
        // sound that ends with the first part.
        for (const ScannedStream& s : joined.streams)
            EXPECT_NEAR(s.coveredSeconds, seconds, 0.3) << s.kind;
        EXPECT_LE(decodingErrors(parts[0]), partErrors + 1);
        // decodingErrors gives -1 for a file that does not decode, which would pass the upper
        // bound above.
        EXPECT_GE(decodingErrors(parts[0]), 0);
        for (size_t i = 1; i < parts.size(); ++i)
            EXPECT_FALSE(QFile::exists(QString::fromStdString(parts[i])));
        // The next case uses the same base name, and the check for leftovers should start from an
        // empty place.
        QFile::remove(QString::fromStdString(parts[0]));
    }
}

// A join whose parts do not hold the same streams fails its check before
// anything is written over: every part stays as it was.
TEST(PartJoin, AJoinThatFailsItsCheckKeepsTheParts)
{
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    const std::vector<std::string> parts { dir + "/mixed.ts", dir + "/mixed (2).ts" };
    ASSERT_TRUE(makePart(parts[0], 2, "va"));
    // Only a picture, while the first part also has sound, so the streams cannot be paired.
    ASSERT_TRUE(makePart(parts[1], 3, "v"));
    // Taken before the join, to show afterwards that the first file was not written over.
    const int64_t firstSize = QFileInfo(QString::fromStdString(parts[0])).size();
    // 5 s is the true total of the two parts, so the length cannot be what makes the join fail.
    const std::optional<JoinResult> result = join(parts, 5.0);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->joined);
    EXPECT_EQ(result->error, "the parts do not hold the same streams");
    EXPECT_EQ(QFileInfo(QString::fromStdString(parts[0])).size(), firstSize);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(parts[1])));
    // Only the two parts may remain in the folder, so a working file under any visible name would
    // be noticed.
    EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::Files).size(), 2) << "no file left behind";
}

// Regression test: a name with a line break or a carriage return wrote extra
// lines into the concat list (only "'" was escaped). No name reaches the list now.
TEST(PartJoin, NamesTheListCannotHoldJoinAllTheSame)
{
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    // The stems hold what has a meaning in a concat list: line ends, quotes, a backslash and a
    // hash. The first would even start a line with the list's own word "file".
    for (const char* stem : { "/line\nfile 'x.ts", "/carriage\rreturn", "/quote's \\ and #hash" }) {
        SCOPED_TRACE(stem);
        const std::vector<std::string> parts { dir + stem + ".ts", PartPath(dir + stem + ".ts", 2) };
        ASSERT_TRUE(makePart(parts[0], 2, "va"));
        // The other stream order makes the join rearrange streams as well, not just read odd
        // names.
        ASSERT_TRUE(makePart(parts[1], 2, "av"));
        const std::optional<JoinResult> result = join(parts, 4.0);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->joined) << result->error;
        EXPECT_NEAR(ScanMediaFile(parts[0]).coveredSeconds(), 4.0, 0.3);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(parts[1])));
        QFile::remove(QString::fromStdString(parts[0]));
    }
    // After every case the folder has to be empty, which also shows that no list or half-joined
    // file was left under an unexpected name.
    EXPECT_TRUE(QDir(QString::fromStdString(dir)).entryList(QDir::Files).isEmpty());
}

TEST(PartJoin, PartNamesAndJoinableContainers)
{
    struct Case {
        const char* first;
        int n;
        const char* part;
    };
    // The number goes before the last extension only. A dot in a folder's name or at the start of
    // a file's name begins no extension, so there the number goes at the end.
    for (const Case& c : { Case { "/v/News.ts", 2, "/v/News (2).ts" }, Case { "/v/News.ts", 11, "/v/News (11).ts" },
             Case { "/v/a.b/News", 2, "/v/a.b/News (2)" }, Case { "/v/my.show.mp4", 3, "/v/my.show (3).mp4" },
             Case { "/v/.hidden", 2, "/v/.hidden (2)" } }) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(PartPath(c.first, c.n), c.part);
    }
    // Each type from 1 to 12 is checked, so one that becomes joinable by mistake fails as well as
    // one that stops being so.
    for (int type = 1; type <= 12; ++type) {
        const bool expected = type == 1 || type == 2 || type == 4 || type == 5 || type == 9 || type == 10;
        EXPECT_EQ(JoinIsSound(type), expected) << type;
    }
}

TEST(PartJoin, JoinsIntoTheFirstFileAndRemovesThePartsOnlyWhenChecked)
{
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    struct Case {
        const char* name;
        double claimedSeconds; // what the parts are said to hold
        bool joined;
    };
    // The parts really hold 2 + 3 = 5 s. Claiming 9 s makes the check of the joined file fail
    // although the join itself has nothing against the parts.
    for (const Case& c :
        { Case { "the parts' length", 5.0, true }, Case { "a length they do not hold", 9.0, false } }) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> parts { dir + "/rec's.ts", dir + "/rec's (2).ts" };
        // Made anew for each case, as a join that succeeds uses them up.
        ASSERT_TRUE(makeTs(parts[0], 2));
        ASSERT_TRUE(makeTs(parts[1], 3));
        std::optional<bool> result;
        std::string error;
        PartJoin join(parts, c.claimedSeconds, [&](bool joined, const std::string& why) {
            result = joined;
            error = why;
        });
        ASSERT_TRUE(join.Start());
        // The start and the wait are asserted apart, so a failure tells which of them went wrong.
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_EQ(*result, c.joined) << error;
        // The length of the first file tells whether it was replaced: about 5 s when joined, still
        // about 2 s when not.
        const std::optional<double> first = ProbeMediaSeconds(parts[0]);
        ASSERT_TRUE(first);
        if (c.joined) {
            EXPECT_NEAR(*first, 5.0, 0.5);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(parts[1])));
        } else {
            EXPECT_NEAR(*first, 2.0, 0.5); // untouched
            EXPECT_TRUE(QFile::exists(QString::fromStdString(parts[1])));
        }
        // The working files are named after the first part, with ".joining" before the extension.
        // They have to be gone after a failure as well as after a success.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/rec's.joining.ts")));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/rec's.joining.ts.list")));
        QFile::remove(QString::fromStdString(parts[0]));
        // After a successful join this file is already gone, and removing it again does no harm.
        QFile::remove(QString::fromStdString(parts[1]));
    }
}

// A join cut off (Velnaro closing) reports nothing, leaves the parts as they
// were and no half-joined file.
TEST(PartJoin, AJoinCutOffLeavesThePartsAndNoHalfFile)
{
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    const std::vector<std::string> parts { dir + "/cut.ts", dir + "/cut (2).ts" };
    ASSERT_TRUE(makeTs(parts[0], 2));
    ASSERT_TRUE(makeTs(parts[1], 2));
    // Outlives the join, because the callback holds a reference to it.
    bool called = false;
    {
        // The inner block destroys the join right after its start, while ffmpeg has had no time to
        // finish. This is the cut-off under test.
        PartJoin join(parts, 4.0, [&](bool, const std::string&) { called = true; });
        ASSERT_TRUE(join.Start());
    }
    // A callback still waiting in the event queue would run now, so the check below is not passed
    // just by looking too early.
    RunEventsFor(200);
    EXPECT_FALSE(called);
    EXPECT_NEAR(*ProbeMediaSeconds(parts[0]), 2.0, 0.5);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(parts[1])));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/cut.joining.ts")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/cut.joining.ts.list")));
}
