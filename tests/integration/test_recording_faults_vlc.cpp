// Recordings that cannot be healed, on the real VLC: each ends with the
// outcome and reason it deserves, told in time.
#include "HealingFixture.h"

// A channel that never sends: noticed within 20 s, with its reason.
TEST_F(HealingOnVlc, SilentChannelFailsWithItsReasonWithinTwentySeconds)
{
    ChannelTable[1] = { "Silent", "udp://@127.0.0.1:" + std::to_string(FreeUdpPort()) };
    const int row = addTask("silent", 1, 60);
    ScheduleNextTask();
    const int64_t start = MonotonicMs();
    ASSERT_TRUE(WaitUntil([&] { return !view.notices.empty(); }, 25000));
    const int64_t noticedMs = MonotonicMs() - start;
    std::printf("silent channel noticed after %.1f s: %s\n", noticedMs / 1000.0, view.notices[0].c_str());
    EXPECT_LT(noticedMs, 21000); // 1 s to the start, then at most 20 s
    EXPECT_NE(view.notices[0].find("no data came from the channel"), std::string::npos) << view.notices[0];
    RecordButtonPressed(row); // Stop
    ASSERT_TRUE(waitForOutcome(row, 10000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(view.rowTexts(row).back(), "Failed");
    EXPECT_EQ(e.outcome, "failed");
    EXPECT_EQ(e.reason, "no data came from the channel");
    EXPECT_EQ(e.bytes, 0);
}

// A folder that cannot be written: failed at once, with the folder named.
TEST_F(HealingOnVlc, UnwritableFolderFailsAtOnceWithItsReason)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const std::string locked = folder + "/locked";
    QDir().mkpath(QString::fromStdString(locked));
    bool mounted = false;
    if (::geteuid() == 0) {
        // Root writes through any mode bits: a read-only mount stops everyone.
        mounted = ::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        if (!mounted)
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
    } else {
        ::chmod(locked.c_str(), 0555);
    }
    const int row = addTask("nope", 1, 30, locked);
    ScheduleNextTask();
    const bool ended = waitForOutcome(row, 20000);
    if (mounted)
        ::umount(locked.c_str());
    ASSERT_TRUE(ended);
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(view.rowTexts(row).back(), "Failed");
    EXPECT_EQ(e.reason, "the folder " + locked + " cannot be written to");
    EXPECT_FALSE(view.notices.empty());
}

// A full disk (a small tmpfs): failed or short, because the disk is full.
TEST_F(HealingOnVlc, FullDiskIsToldAsTheReason)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const std::string small = folder + "/small";
    QDir().mkpath(QString::fromStdString(small));
    if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const int row = addTask("full", 1, 24, small);
    ScheduleNextTask();
    const bool ended = waitForOutcome(row, 45000);
    const JournalEntry e = lastEntry();
    ::umount2(small.c_str(), MNT_DETACH);
    ASSERT_TRUE(ended);
    printEntry(e);
    EXPECT_TRUE(e.outcome == "failed" || e.outcome == "short") << e.outcome;
    EXPECT_EQ(e.reason, "the disk is full");
    EXPECT_FALSE(view.notices.empty());
}

// A codec the container cannot take (DIVX 1 into MPEG-TS): the player
// writes the sound alone. That plays, so it is short (not failed), with the
// missing picture and the pair named as the reason.
TEST_F(HealingOnVlc, RefusedCodecAndContainerPairIsShortWithItsReason)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("refused", 1, 12);
    TaskTable[row].VideoCodec = 4; // DIV1
    TaskTable[row].VideoBitrate = 800;
    ScheduleNextTask();
    ASSERT_TRUE(waitForOutcome(row, 30000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(view.rowTexts(row).back(), "Short");
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, "the file has no picture; the player refused the codec and container pair");
}
