// Recordings that go wrong, on Debian's real VLC (as the unprivileged test
// user when run as root) and live test streams on 127.0.0.1: each ends with
// the outcome and reason it deserves, and those that can be healed are
// started again into parts that are joined afterwards.
#include "LiveStream.h"
#include "MediaProbe.h"
#include "TestEnvironment.h"
#include "TestTasks.h"
#include "unit/SchedulerTestSupport.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "platform/WakeTimer.h"
#include "sched/PlayerCommand.h"
#include "sched/RecordingWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// An HTTP test stream: ffmpeg as a one-client server ("-listen 1") that sends
// MPEG-TS in real time for a number of seconds and then hangs up.
class HttpStream {
public:
    explicit HttpStream(int port)
        : m_port(port)
    {
    }
    ~HttpStream() { stop(); }
    bool start(int seconds)
    {
        stop();
        m_process = std::make_unique<QProcess>();
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral("ffmpeg"),
            { "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
                "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                QString::number(seconds), "-c:v", "mpeg2video", "-b:v", "800k", "-g", "12", "-c:a", "mp2", "-b:a",
                "128k", "-f", "mpegts", "-listen", "1", QString::fromStdString(url()) });
        return m_process->waitForStarted(10000);
    }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/live.ts"; }

private:
    int m_port;
    std::unique_ptr<QProcess> m_process;
};

bool haveTools()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/vlc")) && QFileInfo::exists(QStringLiteral("/usr/bin/ffprobe"))
        && QFileInfo::exists(QStringLiteral("/usr/bin/ffmpeg"));
}

} // namespace

class HealingOnVlc : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!haveTools())
            GTEST_SKIP() << "needs vlc, ffmpeg and ffprobe";
        OpenFolderToTestPlayer(output.path());
        folder = output.path().toStdString();
        VLCLocation = TestPlayerPath();
        DisplayRec = false;
        SuspendMode = 0;
        ChannelCount = 1;
        recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
        AttachScheduler(&view, &recorder, nullptr);
        CreateSchedulerWakeTimer(CreateWakeTimer());
    }
    void TearDown() override
    {
        ReleaseScheduler();
        recorder.TerminateProcess(0);
        WaitUntil([&] { return !recorder.Running(); }, 3000);
    }

    // One task on channel 1 from startS from now, lasting seconds; its row.
    int addTask(const std::string& name, int startS, int seconds, const std::string& in = {})
    {
        TaskTable[++TaskCount] = TestTaskLasting(
            (in.empty() ? folder : in) + "/" + name, QDateTime::currentDateTime().addSecs(startS), seconds, 2);
        return TaskCount;
    }
    // The outcome shown and its journal line written (after any join).
    bool waitForOutcome(int row, int timeoutMs)
    {
        return WaitUntil(
            [&] { return view.rowTexts(row).size() >= 2 && !Recording && !ReadJournal().empty(); }, timeoutMs);
    }
    JournalEntry lastEntry() const
    {
        const auto entries = ReadJournal();
        return entries.empty() ? JournalEntry {} : entries.back();
    }
    static void printEntry(const JournalEntry& e)
    {
        std::printf("%s: %s (%s), %.1f s covered, %lld bytes, %d restarts, %zu files\n", e.task.c_str(),
            e.outcome.c_str(), e.reason.c_str(), e.coveredSeconds, static_cast<long long>(e.bytes), e.restarts,
            e.files.size());
    }

    QTemporaryDir output;
    std::string folder;
    RecordingView view;
    TAppRunner recorder;
};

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
    EXPECT_NE(e.reason.find("the player ended by itself"), std::string::npos) << e.reason;
    const ProbedMedia media = ProbeMedia(folder + "/killed.ts");
    ASSERT_TRUE(media.readable) << media.summary();
    std::printf("joined: %.2f s\n", media.duration);
    EXPECT_GT(media.duration, 10.0);
    EXPECT_LT(media.duration, 16.5);
}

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
