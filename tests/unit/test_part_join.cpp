// The parts of a recording started again: their names, which containers are
// joined, and the join itself on real files (ffmpeg, where installed).
#include "SchedulerTestSupport.h"
#include "TestEnvironment.h"

#include "sched/OutcomeJudge.h"
#include "sched/PartJoin.h"

#include <QFile>
#include <QProcess>

namespace {

// A TS file of the given length made by ffmpeg; false when it cannot be made.
bool makeTs(const std::string& path, int seconds)
{
    QProcess ffmpeg;
    // -y lets a second call replace an earlier file of the same name without a question, and
    // -nostdin keeps ffmpeg from reading the terminal. Picture and sound are generated, so no
    // sample file is needed.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
            "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", "mpeg2video", "-c:a",
            "mp2", "-f", "mpegts", QString::fromStdString(path) });
    // waitForFinished also gives false when ffmpeg could not be started, so a missing program and
    // a run over 30 s both end as false.
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

} // namespace

TEST(PartJoin, PartNamesAndJoinableContainers)
{
    struct Case {
        const char* first;
        int n;
        const char* part;
    };
    // The number goes before the extension, which starts at the last dot of the file name. A dot
    // in a folder (/v/a.b/News) or at the start of the name (/v/.hidden) starts no extension, so
    // there the number goes at the end.
    for (const Case& c : { Case { "/v/News.ts", 2, "/v/News (2).ts" }, Case { "/v/News.ts", 11, "/v/News (11).ts" },
             Case { "/v/a.b/News", 2, "/v/a.b/News (2)" }, Case { "/v/my.show.mp4", 3, "/v/my.show (3).mp4" },
             Case { "/v/.hidden", 2, "/v/.hidden (2)" } }) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(PartPath(c.first, c.n), c.part);
    }
    for (int type = 1; type <= 12; ++type) {
        const bool expected = type == 1 || type == 2 || type == 4 || type == 5 || type == 9 || type == 10;
        EXPECT_EQ(JoinIsSound(type), expected) << type;
    }
}

TEST(PartJoin, JoinsIntoTheFirstFileAndRemovesThePartsOnlyWhenChecked)
{
    // /dev/null holds no media; what counts is whether the probe returns a value at all, which
    // shows that it could run.
    if (JoinProgram().empty() || !ProbeMediaSeconds("/dev/null"))
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    TestEnvironment env;
    const std::string dir = env.root().toStdString();
    struct Case {
        const char* name;
        double claimedSeconds; // what the parts are said to hold
        bool joined;
    };
    for (const Case& c :
        { Case { "the parts' length", 5.0, true }, Case { "a length they do not hold", 9.0, false } }) {
        SCOPED_TRACE(c.name);
        // The apostrophe checks the quoting of names on their way through the join's list file.
        const std::vector<std::string> parts { dir + "/rec's.ts", dir + "/rec's (2).ts" };
        ASSERT_TRUE(makeTs(parts[0], 2));
        ASSERT_TRUE(makeTs(parts[1], 3));
        // Empty until the callback runs, so a refused join (false) can be told from one still
        // under way. It is declared before the join, which holds a reference to it, and so
        // outlives it.
        std::optional<bool> result;
        PartJoin join(parts, c.claimedSeconds, [&](bool joined, const std::string&) { result = joined; });
        ASSERT_TRUE(join.Start());
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 30000));
        EXPECT_EQ(*result, c.joined);
        const std::optional<double> first = ProbeMediaSeconds(parts[0]);
        ASSERT_TRUE(first);
        if (c.joined) {
            // 2 s + 3 s; the tolerance allows for frame and container rounding.
            EXPECT_NEAR(*first, 5.0, 0.5);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(parts[1])));
        } else {
            EXPECT_NEAR(*first, 2.0, 0.5); // untouched
            EXPECT_TRUE(QFile::exists(QString::fromStdString(parts[1])));
        }
        // The working file and its list must be gone whether the join was accepted or not.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/rec's.joining.ts")));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/rec's.joining.ts.list")));
        // Both cases use the same names, so the files are cleared before the next one.
        QFile::remove(QString::fromStdString(parts[0]));
        QFile::remove(QString::fromStdString(parts[1]));
    }
}
