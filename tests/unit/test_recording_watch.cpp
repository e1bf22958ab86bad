// The recording watch's looks: on a disk with room it looks only when a
// stall would be due, and still tells the stall on time; on a disk with
// little room it looks every tick, and tells a full disk as soon as the
// files stop.
#include "SchedulerTestSupport.h"

#include "sched/RecordingWatch.h"

#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class RecordingWatchTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingWatch::SetTimingForTests(200, 800); }
    void TearDown() override { RecordingWatch::SetTimingForTests(0, 0); }

    // Appends a block to the file every 100 ms until stopped; the time of the last write that wrote.
    void startWriting(const std::string& path, size_t blockBytes)
    {
        writer.setInterval(100);
        QObject::connect(&writer, &QTimer::timeout, [this, path, blockBytes] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            const std::string block(blockBytes, 'x');
            if (fd >= 0 && ::write(fd, block.data(), block.size()) > 0)
                lastWriteMs = MonotonicMs();
            if (fd >= 0)
                ::close(fd);
        });
        writer.start();
    }

    QTimer writer;
    int64_t lastWriteMs = 0;
};

} // namespace

TEST_F(RecordingWatchTest, OnARoomyDiskItLooksOnlyWhenAStallWouldBeDueAndTellsTheStallOnTime)
{
    QTemporaryDir folder;
    const std::string file = folder.path().toStdString() + "/growing.ts";
    if (FreeBytesAt(file) < 4 * RecordingWatch::LowDiskBytes)
        GTEST_SKIP() << "the temporary folder's disk is low";
    RecordingWatch watch;
    std::optional<RecordingCause> cause;
    int64_t stallMs = 0;
    startWriting(file, 4096);
    watch.Start({ file }, NowMs(), [&](RecordingCause c) {
        cause = c;
        stallMs = MonotonicMs();
    });
    EXPECT_FALSE(watch.LooksOften());
    RunEventsFor(2500); // the player writes: the looks come when a stall would be due, and find growth
    EXPECT_FALSE(cause.has_value());
    EXPECT_FALSE(watch.LooksOften());
    EXPECT_GT(watch.Bytes(), 0);
    writer.stop();
    ASSERT_TRUE(WaitUntil([&] { return cause.has_value(); }, 3000));
    EXPECT_EQ(*cause, RecordingCause::StreamStopped);
    // Stall time after the last write, and the look's 100 ms.
    const int64_t after = stallMs - lastWriteMs;
    std::printf("stall told %lld ms after the last write\n", static_cast<long long>(after));
    EXPECT_GE(after, 800);
    EXPECT_LE(after, 1100);
}

// The disk's room decides: a full disk is not left to the stall look.
TEST_F(RecordingWatchTest, OnALowDiskItLooksEveryTickAndTellsTheFullDiskAsSoonAsTheFilesStop)
{
    QTemporaryDir folder;
    const std::string small = folder.path().toStdString();
    if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string file = small + "/full.ts";
    RecordingWatch watch;
    std::optional<RecordingCause> cause;
    int64_t toldMs = 0;
    startWriting(file, 256 * 1024);
    watch.Start({ file }, NowMs(), [&](RecordingCause c) {
        cause = c;
        toldMs = MonotonicMs();
    });
    EXPECT_TRUE(watch.LooksOften());
    // The writes fill the 2 MB within a second and then fail.
    const bool told = WaitUntil([&] { return cause.has_value(); }, 5000);
    writer.stop();
    ::umount2(small.c_str(), MNT_DETACH);
    ASSERT_TRUE(told);
    EXPECT_EQ(*cause, RecordingCause::DiskFull);
    // Two ticks at most after the last write (one to see it, one to see nothing more), well before the stall time.
    const int64_t after = toldMs - lastWriteMs;
    std::printf("full disk told %lld ms after the last write\n", static_cast<long long>(after));
    EXPECT_LE(after, 2 * 200 + 150);
}
