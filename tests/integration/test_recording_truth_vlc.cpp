// What Velnaro says of a recording on the real VLC has to be true, and no
// recording costs another: a channel that drops and comes back, a server that
// refuses, a recording by hand whose channel goes, a file that holds a
// recording already.
#include "HealingFixture.h"
#include "TruthOnVlc.h"

#include "sched/RecordingWatch.h"

#include <QCryptographicHash>

namespace {

QByteArray digest(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int64_t bytesOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).size();
}

} // namespace

// Regression test: after an HTTP channel dropped, every try cost a whole
// stall time (the connection refused, VLC idled), and the server back at
// +32 s was not recorded by +45 s. The drop and each refused try end at once
// (the player says so); back after 20 s, it records again within 5 s.
TEST_F(HealingOnVlc, HttpChannelBackAfterTwentySecondsRecordsAgainWithinFive)
{
    HttpStream stream(freeTcpPort());
    ChannelTable[1] = { "Http", stream.url() };
    ASSERT_TRUE(stream.start(8));
    const int row = addTask("drop", 1, 45);
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Running(); }, 5000));
    // The stream ends 8 s after the player connected; it is back 20 s later.
    RunEventsFor(9000);
    RunEventsFor(19000);
    const std::string second = folder + "/drop (2).ts";
    ASSERT_TRUE(stream.start(40));
    const int64_t back = MonotonicMs();
    // The first new part that gets data: a free part name (2), (3), ...
    std::string resumed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int n = 2; n < 40 && resumed.empty(); ++n) {
                const std::string part = folder + "/drop (" + std::to_string(n) + ").ts";
                if (bytesOf(part) > 0)
                    resumed = part;
            }
            return !resumed.empty();
        },
        15000))
        << "not recording again";
    const double afterS = (MonotonicMs() - back) / 1000.0;
    std::printf("recording again %.1f s after the channel's return (%s)\n", afterS, resumed.c_str());
    EXPECT_LT(afterS, 5.0);
    ASSERT_TRUE(waitForOutcome(row, 60000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(e.outcome, "short");
    EXPECT_NE(e.reason, "no data came from the channel");
    const double truth = FrameSeconds(e.files);
    PrintTruthRow("HTTP channel away 20 s in a 45 s window", e.outcome, e.reason, e.coveredSeconds, truth);
    EXPECT_NEAR(e.coveredSeconds, truth, 3.0);
}

// A server that refuses another connection (HTTP 503): told as such, and a
// recording by hand of it is not started again and again.
TEST_F(HealingOnVlc, RecordingByHandOfARefusingServerEndsFailedWithItsReason)
{
    const int port = freeTcpPort();
    RefusingServer server(port, 503);
    ASSERT_TRUE(server.started());
    RunEventsFor(500);
    ChannelTable[1] = { "Busy", "http://127.0.0.1:" + std::to_string(port) + "/live.ts" };
    const int row = addTask("busy", 3600, 60);
    int starts = 0;
    int64_t lastPid = 0;
    RecordButtonPressed(row);
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (recorder.Running() && recorder.ProcessInfo.ProcessId != lastPid) {
                lastPid = recorder.ProcessInfo.ProcessId;
                ++starts;
            }
            return !Recording;
        },
        40000))
        << "the recording went on";
    ASSERT_TRUE(waitForOutcome(row, 5000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_LE(starts, 3);
    EXPECT_EQ(e.outcome, "failed");
    EXPECT_EQ(e.reason, "the server refused another connection: it may allow fewer at once");
    PrintTruthRow("by hand, server answers 503", e.outcome, e.reason, e.coveredSeconds, 0);
}

// Regression test: a recording by hand whose channel went away was started
// again for ever and the row stayed "Rec". Once the channel is gone for good
// (its server hung up and refuses from then on), its player is not started
// more than three times, and what it got is kept.
TEST_F(HealingOnVlc, RecordingByHandWhoseChannelGoesIsNotStartedForEver)
{
    HttpStream stream(freeTcpPort());
    ChannelTable[1] = { "Http", stream.url() };
    ASSERT_TRUE(stream.start(5));
    RunEventsFor(1000); // listening
    const int row = addTask("gone", 3600, 60);
    int starts = 0;
    int64_t lastPid = 0;
    RecordButtonPressed(row);
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (recorder.Running() && recorder.ProcessInfo.ProcessId != lastPid) {
                lastPid = recorder.ProcessInfo.ProcessId;
                ++starts;
            }
            return !Recording;
        },
        60000))
        << "the recording went on";
    ASSERT_TRUE(waitForOutcome(row, 30000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    std::printf("player started %d times\n", starts);
    EXPECT_LE(starts, 3);
    EXPECT_GT(e.bytes, 0);
    // What it got is kept, and it is not called a full recording.
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, "the stream stopped before the end");
    const double truth = FrameSeconds(e.files);
    PrintTruthRow("by hand, HTTP channel gone after 5 s", e.outcome, e.reason, e.coveredSeconds, truth);
    EXPECT_NEAR(e.coveredSeconds, truth, 2.0);
}

// Regression test: Record on a task whose file held a finished recording
// wrote over it (60 s became 8 s). It records into a free name beside it.
TEST_F(HealingOnVlc, RecordOnATaskWhoseFileHoldsARecordingKeepsIt)
{
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();
    ChannelTable[1] = { "Test", stream.url() };
    const int row = addTask("kept", 3600, 60);
    // The finished recording: 4 s of the stream.
    RecordButtonPressed(row);
    RunEventsFor(4000);
    StopRecordingByHand();
    ASSERT_TRUE(waitForOutcome(row, 10000));
    const std::string file = ResolveOutputPath(TaskTable[row]);
    const int64_t size = bytesOf(file);
    ASSERT_GT(size, 0);
    const QByteArray before = digest(file);
    const double firstTruth = FrameSeconds(file);
    view.statuses.clear();
    RecordButtonPressed(row);
    RunEventsFor(3000);
    EXPECT_NE(view.tooltips[row].find("already holds a recording"), std::string::npos) << view.tooltips[row];
    StopRecordingByHand();
    ASSERT_TRUE(waitForOutcome(row, 10000));
    const JournalEntry e = lastEntry();
    printEntry(e);
    EXPECT_EQ(digest(file), before) << "the recording was written over";
    EXPECT_EQ(e.file, folder + "/kept [2].ts");
    const double truth = FrameSeconds(e.file);
    EXPECT_GT(truth, 1.5);
    PrintTruthRow("Record on a task whose file holds 4 s", e.outcome, "(kept " + std::to_string(firstTruth) + " s)",
        e.coveredSeconds, truth);
}
