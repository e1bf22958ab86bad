// The outcome of recordings on the real VLC, judged from what is in their
// files: a channel that falls silent inside one run of the player, every
// container the program records, a channel without sound, a first part that
// cannot be played. Each line printed ("truth:") gives the judged covered time
// beside the truth measured by decoding the file's frames.
#include "HealingFixture.h"

#include "core/FileTypes.h"

#include <QRegularExpression>

namespace {

struct Container {
    const char* name;
    int32_t fileType;
};

} // namespace

class JudgingOnVlc : public HealingOnVlc {
protected:
    // One task from 1 s from now, lasting seconds, into fileType.
    int addTyped(const std::string& name, int seconds, int32_t fileType)
    {
        TaskTable[++TaskCount] = TestTaskLasting(folder + "/" + name + FileTypeExtension(fileType),
            QDateTime::currentDateTime().addSecs(1), seconds, fileType);
        // As the editor leaves the sound types: no video, their own codec.
        if (fileType == 10 || fileType == 11) {
            TaskTable[TaskCount].VideoCodec = 14;
            TaskTable[TaskCount].AudioCodec = fileType == 10 ? 2 : 8;
            TaskTable[TaskCount].AudioBitrate = 192;
            TaskTable[TaskCount].AudioChannels = 2;
        }
        return TaskCount;
    }
    // The truth of a file: its decoded picture (or, without one, sound).
    static double truthSeconds(const std::string& file, const DecodedMedia& media)
    {
        (void)file;
        return media.videoFrames > 0 ? media.videoSeconds() : media.audioSeconds;
    }
    static void printTruth(const char* scenario, const JournalEntry& e, const DecodedMedia& media)
    {
        std::printf("truth: %s | %s | %s | covered %.1f s | frames %.1f s (%lld pictures, %.1f s of sound)\n", scenario,
            e.outcome.c_str(), e.reason.c_str(), e.coveredSeconds, truthSeconds(e.file, media),
            static_cast<long long>(media.videoFrames), media.audioSeconds);
    }
};

// Regression test: a channel silent for 10 s inside one run of the player
// read "done, covered 39.8 s" for a file with 29.2 s of pictures: the
// container's length spans the silence. Now short, the hole named, the
// covered time within 2 s of what the file's frames hold.
TEST_F(JudgingOnVlc, ASilenceOf10SecondsInsideOneRunIsShort)
{
    for (const Container& c : { Container { "TS", 2 }, Container { "MPEG-PS", 1 }, Container { "MP4", 5 },
             Container { "MPEG-1", 4 }, Container { "MOV", 9 } }) {
        SCOPED_TRACE(c.name);
        LiveStream stream(1);
        stream.enableRelay();
        ASSERT_TRUE(stream.start()) << stream.error();
        ChannelTable[1] = { "Test", stream.url() };
        const size_t journalBefore = ReadJournal().size();
        const int row = addTyped(std::string("silent ") + c.name, 32, c.fileType);
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
        RunEventsFor(11000);
        stream.pause();
        RunEventsFor(10000);
        stream.resume();
        ASSERT_TRUE(WaitUntil([&] { return !Recording && ReadJournal().size() > journalBefore; }, 40000));
        const JournalEntry e = lastEntry();
        printEntry(e);
        const DecodedMedia media = DecodeMedia(e.file);
        printTruth((std::string("10 s silence, ") + c.name).c_str(), e, media);
        EXPECT_EQ(e.outcome, "short");
        EXPECT_EQ(view.rowTexts(row).back(), "Short");
        EXPECT_EQ(e.restarts, 0) << "one run of the player";
        EXPECT_NEAR(e.coveredSeconds, truthSeconds(e.file, media), 2.0);
        EXPECT_LT(e.coveredSeconds, 26.0);
        // Where the player kept the clock's timestamps the hole is named.
        if (c.fileType == 1 || c.fileType == 2 || c.fileType == 4) {
            EXPECT_TRUE(
                QString::fromStdString(e.reason).contains(QRegularExpression("^1[01] s missing after 0:1[0-4]")))
                << e.reason;
        }
    }
}

// Every container the program records, from a channel that never falls
// silent: done, its covered time that of its frames.
TEST_F(JudgingOnVlc, EveryContainerWithoutAHoleIsDone)
{
    for (const Container& c : { Container { "TS", 2 }, Container { "MPEG-PS", 1 }, Container { "MP4", 5 },
             Container { "MPEG-1", 4 }, Container { "MOV", 9 }, Container { "MP3", 10 }, Container { "AVI", 6 },
             Container { "OGM", 7 }, Container { "ASF", 8 }, Container { "WAV", 11 }, Container { "ES", 3 } }) {
        SCOPED_TRACE(c.name);
        LiveStream stream(1);
        ASSERT_TRUE(stream.start()) << stream.error();
        ChannelTable[1] = { "Test", stream.url() };
        const size_t journalBefore = ReadJournal().size();
        addTyped(std::string("whole ") + c.name, 12, c.fileType);
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return !Recording && ReadJournal().size() > journalBefore; }, 40000));
        const JournalEntry e = lastEntry();
        printEntry(e);
        const DecodedMedia media = DecodeMedia(e.file);
        printTruth((std::string("no hole, ") + c.name).c_str(), e, media);
        EXPECT_EQ(e.outcome, "done") << e.reason;
        EXPECT_NEAR(e.coveredSeconds, truthSeconds(e.file, media), 2.0);
    }
}

// A channel without sound. Regression test: a video-only MP4 of 2:29 that
// plays read "Failed, covered 0:00". Asked for sound, it is short and says
// why; with the sound dropped by the task, it is done.
TEST_F(JudgingOnVlc, AChannelWithoutSound)
{
    for (const bool dropAudio : { false, true }) {
        SCOPED_TRACE(dropAudio ? "the task drops the sound" : "the task asks for sound");
        LiveStream stream(0, true);
        ASSERT_TRUE(stream.start()) << stream.error();
        ChannelTable[1] = { "Picture only", stream.url() };
        const size_t journalBefore = ReadJournal().size();
        const int row = addTyped(dropAudio ? "picture only, no sound asked" : "picture only", 12, 5);
        if (dropAudio)
            TaskTable[row].AudioCodec = 10;
        ScheduleNextTask();
        ASSERT_TRUE(WaitUntil([&] { return !Recording && ReadJournal().size() > journalBefore; }, 40000));
        const JournalEntry e = lastEntry();
        printEntry(e);
        const DecodedMedia media = DecodeMedia(e.file);
        printTruth(dropAudio ? "no sound on the channel, none asked (MP4)" : "no sound on the channel (MP4)", e, media);
        EXPECT_GT(media.videoFrames, 200);
        EXPECT_NEAR(e.coveredSeconds, media.videoSeconds(), 2.0);
        if (dropAudio) {
            EXPECT_EQ(e.outcome, "done") << e.reason;
        } else {
            EXPECT_EQ(e.outcome, "short");
            EXPECT_EQ(e.reason, "the file has no sound");
        }
    }
}

// A player killed with -9 in the middle of an MP4: its part has no index and
// cannot be played. The journal names the part that plays, and says so; a
// signal reads as one.
TEST_F(JudgingOnVlc, AKilledMp4FirstPartIsToldAndThePlayableFileNamed)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    addTyped("killed", 24, 5);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(6000);
    ASSERT_TRUE(recorder.Running());
    const pid_t first = recorder.ProcessInfo.ProcessId;
    ::kill(first, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !Recording && !ReadJournal().empty(); }, 45000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    const DecodedMedia media = DecodeMedia(e.file);
    printTruth("player killed -9 mid-window (MP4)", e, media);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.file, folder + "/killed (2).mp4");
    EXPECT_NE(e.reason.find("the first part " + folder + "/killed.mp4 cannot be played"), std::string::npos)
        << e.reason;
    EXPECT_NE(e.reason.find("the player was killed (signal 9)"), std::string::npos) << e.reason;
    EXPECT_NEAR(e.coveredSeconds, media.videoSeconds(), 2.0);
    EXPECT_EQ(e.bytes,
        QFileInfo(QString::fromStdString(folder + "/killed.mp4")).size()
            + QFileInfo(QString::fromStdString(e.file)).size());
}

// VLC killed -9 in the middle of a TS, started again into a second part: the
// parts are joined by stream kind (VLC may write them in another order in
// each run), and the joined file decodes as cleanly as its parts.
TEST_F(JudgingOnVlc, APartJoinOnTheRealPlayerDecodesCleanly)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    addTyped("joined", 20, 2);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(6000);
    const pid_t first = recorder.ProcessInfo.ProcessId;
    ::kill(first, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running() && recorder.ProcessInfo.ProcessId != first; }, 8000));
    // The parts as they are before the join: their stream orders.
    RunEventsFor(3000);
    std::printf("first part: %s\nsecond part: %s\n", ProbeMedia(folder + "/joined.ts").summary().c_str(),
        ProbeMedia(folder + "/joined (2).ts").summary().c_str());
    ASSERT_TRUE(WaitUntil([&] { return !Recording && !ReadJournal().empty(); }, 45000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    const DecodedMedia media = DecodeMedia(e.file);
    printTruth("player killed -9 mid-window, parts joined (TS)", e, media);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.files, std::vector<std::string> { folder + "/joined.ts" }) << e.reason;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/joined (2).ts")));
    EXPECT_EQ(e.bytes, QFileInfo(QString::fromStdString(e.file)).size()) << "what is kept on disk";
    EXPECT_NEAR(e.coveredSeconds, media.videoSeconds(), 2.0);
    // Paired by index, the second part's picture went into the sound: hundreds
    // of errors, and less sound than picture. A few come from the cut itself.
    EXPECT_LE(media.errors, 40);
    EXPECT_NEAR(media.audioSeconds, media.videoSeconds(), 1.0);
}

// Regression test: a sound codec the player cannot write into an MP4 left a
// file with the picture alone, judged "Failed, covered 0:00" although it
// plays. Short now, with both reasons, covering what the picture holds.
TEST_F(JudgingOnVlc, ARefusedSoundCodecLeavesThePictureAndIsShort)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTyped("vorbis in mp4", 12, 5);
    TaskTable[row].AudioCodec = 5; // Vorbis
    TaskTable[row].AudioBitrate = 128;
    TaskTable[row].AudioChannels = 2;
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !Recording && !ReadJournal().empty(); }, 40000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    const DecodedMedia media = DecodeMedia(e.file);
    printTruth("sound codec refused by the container (Vorbis in MP4)", e, media);
    if (media.videoFrames == 0)
        GTEST_SKIP() << "this player wrote no picture either";
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, "the file has no sound; the player refused the codec and container pair");
    EXPECT_NEAR(e.coveredSeconds, media.videoSeconds(), 2.0);
}

// A silence of 15 s in an MPEG-PS: as long as the stall time, so the player
// may be started again. Either way short, covering what the files hold.
TEST_F(JudgingOnVlc, ASilenceOf15SecondsInAnMpegPsIsShort)
{
    LiveStream stream(1);
    stream.enableRelay();
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    addTyped("silent 15", 40, 1);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    RunEventsFor(11000);
    stream.pause();
    RunEventsFor(15000);
    stream.resume();
    ASSERT_TRUE(WaitUntil([&] { return !Recording && !ReadJournal().empty(); }, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    double truth = 0;
    for (const std::string& file : e.files)
        truth += DecodeMedia(file).videoSeconds();
    std::printf("truth: 15 s silence, MPEG-PS | %s | %s | covered %.1f s | frames %.1f s (%zu files)\n",
        e.outcome.c_str(), e.reason.c_str(), e.coveredSeconds, truth, e.files.size());
    EXPECT_EQ(e.outcome, "short");
    EXPECT_NEAR(e.coveredSeconds, truth, 2.0);
    EXPECT_LT(e.coveredSeconds, 28.0);
}
