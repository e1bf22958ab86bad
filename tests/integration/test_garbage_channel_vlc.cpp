// A channel that sends bytes that are no media stream, on the real VLC: the
// recording fails with that reason, distinct from a channel that sends
// nothing at all, over UDP and HTTP.
#include "ChannelServer.h"
#include "HealingFixture.h"

class GarbageOnVlc : public HealingOnVlc {
protected:
    // A window of seconds from 1 s from now on channel 1 at url, to its end.
    JournalEntry record(const std::string& name, const std::string& url, int seconds)
    {
        ChannelTable[1] = { "Test", url };
        const size_t journalBefore = ReadJournal().size();
        const int row = addTask(name, 1, seconds);
        ScheduleNextTask();
        EXPECT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
        EXPECT_TRUE(
            WaitUntil([&] { return !Recording && ReadJournal().size() > journalBefore; }, (seconds + 30) * 1000));
        const JournalEntry e = lastEntry();
        printEntry(e);
        EXPECT_EQ(view.rowTexts(row).back(), "Failed");
        return e;
    }
};

// Regression test: random bytes on the channel's UDP port read "no data came
// from the channel", as if it had been silent.
TEST_F(GarbageOnVlc, UdpGarbageAndSilenceReadApart)
{
    LiveStream garbage(1);
    garbage.enableRelay();
    garbage.sendGarbage();
    ASSERT_TRUE(garbage.start()) << garbage.error();
    const JournalEntry g = record("garbage", garbage.url(), 24);
    EXPECT_EQ(g.outcome, "failed");
    EXPECT_EQ(g.reason, "the channel sent data that is not a stream the player can read");
    EXPECT_GE(g.restarts, 1) << "a failed try is tried again";
    garbage.stop();

    LiveStream silent(1);
    silent.enableRelay();
    silent.pause();
    ASSERT_TRUE(silent.start()) << silent.error();
    const JournalEntry s = record("silent", silent.url(), 24);
    EXPECT_EQ(s.outcome, "failed");
    EXPECT_EQ(s.reason, "no data came from the channel");
}

// An HTTP server that answers 200 with random bytes.
TEST_F(GarbageOnVlc, HttpGarbageReadsAsSuch)
{
    TestServer server("http", output.path());
    ASSERT_GT(server.port(), 0);
    const JournalEntry e
        = record("http garbage", "http://127.0.0.1:" + std::to_string(server.port()) + "/garbage/60", 24);
    EXPECT_EQ(e.outcome, "failed");
    EXPECT_EQ(e.reason, "the channel sent data that is not a stream the player can read");
}

// Garbage for a while, then the stream: the recording holds playable data
// and is never called garbage.
TEST_F(GarbageOnVlc, GarbageThenTheStreamIsNotCalledGarbage)
{
    LiveStream stream(1);
    stream.enableRelay();
    stream.sendGarbage();
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("late stream", 1, 40);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(18000);
    stream.resume();
    ASSERT_TRUE(waitForOutcome(row, 70000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_GT(e.coveredSeconds, 5.0);
    EXPECT_EQ(e.reason.find("not a stream"), std::string::npos) << e.reason;
    EXPECT_EQ(e.reason.find("no data"), std::string::npos) << e.reason;
}
