// Recordings that go wrong and heal, on the real VLC: a player started again
// into parts that are joined afterwards, ending short.
#include "HealingFixture.h"

// The channel hangs up after 5 s and comes back 10 s later. VLC idles on the
// dead connection (or ends, when it cannot reconnect): either way the stall
// is seen, the player is started again into a second part, and the parts are
// joined into one file that holds what the channel sent.
TEST_F(HealingOnVlc, HttpStreamThatHangsUpAndComesBackIsRestartedAndShort)
{
    HttpStream stream(freeTcpPort());
    ChannelTable[1] = { "Http", stream.url() };
    ASSERT_TRUE(stream.start(5));
    const int row = addTask("http", 1, 40);
    ScheduleNextTask();
    // The channel comes back on the same port 15 s in, long after it hung up.
    RunEventsFor(15000);
    ASSERT_TRUE(stream.start(30));
    ASSERT_TRUE(waitForOutcome(row, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(view.rowTexts(row).back(), "Short");
    EXPECT_EQ(e.outcome, "short");
    EXPECT_GE(e.restarts, 1);
    ASSERT_FALSE(e.files.empty());
    // Joined: one file with continuous timestamps, the parts removed.
    EXPECT_EQ(e.files, std::vector<std::string> { folder + "/http.ts" }) << e.files.size();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/http (2).ts")));
    const ProbedMedia media = ProbeMedia(folder + "/http.ts");
    ASSERT_TRUE(media.readable) << media.summary();
    std::printf("joined: %.2f s, covered %.1f s\n", media.duration, e.coveredSeconds);
    // What the channel sent: 5 s, then from its return to the window's end.
    EXPECT_GT(media.duration, 9.0);
    EXPECT_LT(media.duration, 36.0);
    EXPECT_NEAR(media.duration, e.coveredSeconds, 2.0);
    EXPECT_FALSE(view.notices.empty());
}

// VLC killed with -9 in the middle: started again into a second part; short.
TEST_F(HealingOnVlc, PlayerKilledMidRecordingIsRestartedAndShort)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("killed", 1, 16);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(6000);
    ASSERT_TRUE(recorder.Running());
    const pid_t first = recorder.ProcessInfo.ProcessId;
    ::kill(first, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running() && recorder.ProcessInfo.ProcessId != first; }, 8000));
    ASSERT_TRUE(waitForOutcome(row, 30000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.restarts, 1);
    EXPECT_EQ(e.reason, "the player was killed (signal 9)");
    const ProbedMedia media = ProbeMedia(folder + "/killed.ts");
    ASSERT_TRUE(media.readable) << media.summary();
    std::printf("joined: %.2f s\n", media.duration);
    EXPECT_GT(media.duration, 10.0);
    EXPECT_LT(media.duration, 16.5);
}
