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

// Regression test: garbage, then within the same try a transport stream with
// picture and sound: the player had fallen back on reading the input as
// MPEG-PS for the garbage and kept reading the stream so, and the file held a
// damaged picture and no sound. Now the player is started again once the
// stream has come, and the recording holds both, undamaged.
TEST_F(GarbageOnVlc, GarbageThenTheStreamKeepsItsSound)
{
    LiveStream stream(1);
    stream.enableRelay();
    stream.sendGarbage();
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("sound after garbage", 1, 30);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(7000);
    stream.resume();
    ASSERT_TRUE(waitForOutcome(row, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    for (const std::string& f : e.files)
        std::printf("  %s: %s\n", f.c_str(), ProbeMedia(f).summary().c_str());
    EXPECT_EQ(e.outcome, "short") << "the window's first seconds were garbage";
    EXPECT_EQ(e.reason.find("sound"), std::string::npos) << e.reason;
    const ProbedMedia media = ProbeMedia(e.file);
    EXPECT_EQ(media.count("video"), 1) << media.summary();
    EXPECT_EQ(media.count("audio"), 1) << media.summary();
    EXPECT_NEAR(AudioToneHz(e.file), LiveStream::ToneHz(0), 20);
    const DecodedMedia decoded = DecodeMedia(e.file);
    std::printf("decoded: %lld pictures, %.1f s of sound, %lld errors\n", static_cast<long long>(decoded.videoFrames),
        decoded.audioSeconds, static_cast<long long>(decoded.errors));
    EXPECT_GT(decoded.audioSeconds, 15.0);
    EXPECT_LT(decoded.errors, 20) << "the picture is not damaged";
    EXPECT_GT(e.coveredSeconds, 18.0);
}

// The same with a channel that has no sound: the player is started again once
// for the stream, and the outcome says the sound is missing.
TEST_F(GarbageOnVlc, GarbageThenAStreamWithoutSoundSaysSo)
{
    LiveStream stream(0);
    stream.enableRelay();
    stream.sendGarbage();
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("no sound after garbage", 1, 24);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(5000);
    stream.resume();
    ASSERT_TRUE(waitForOutcome(row, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_NE(e.reason.find("the file has no sound"), std::string::npos) << e.reason;
    EXPECT_EQ(e.restarts, 1) << "one new start for the stream, no more";
    EXPECT_EQ(ProbeMedia(e.file).count("video"), 1) << ProbeMedia(e.file).summary();
    EXPECT_GT(e.coveredSeconds, 15.0);
}

// A channel whose first data comes late (a slow server, a multicast join): the
// player says nothing while it waits, as for a silent channel, and the first
// player, left to wait, records the stream the moment it comes. Started again
// sooner, it would lose the stream's first seconds to the new start, and a
// later try waits less than this for its first data.
TEST_F(GarbageOnVlc, ALateFirstDataIsRecordedByTheFirstPlayer)
{
    LiveStream stream(1);
    stream.enableRelay();
    stream.pause();
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("late first data", 1, 30);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(9000);
    stream.resume();
    ASSERT_TRUE(waitForOutcome(row, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(e.restarts, 0);
    EXPECT_EQ(e.files.size(), 1u);
    EXPECT_EQ(e.outcome, "short") << "the window's first seconds had nothing";
    EXPECT_GT(e.coveredSeconds, 18.0);
    const ProbedMedia media = ProbeMedia(e.file);
    EXPECT_EQ(media.count("audio"), 1) << media.summary();
    EXPECT_EQ(media.count("video"), 1) << media.summary();
}
