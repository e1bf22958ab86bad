/*
 * Runs the scheduler against a real recorder process and lets a test wait for the result. A task
 * added to the task table is recorded by the attached runner, whose end comes back through
 * RecorderTerminated, and the outcome is then read from the view and the journal. For a source
 * that breaks off, a test takes a free port, gives it to the HTTP stream and uses the stream's
 * address.
 */
#pragma once

// A fixture for recordings on Debian's real VLC (as the unprivileged test
// user when run as root) from live test streams on 127.0.0.1, with the
// scheduler attached, and an HTTP test stream that hangs up.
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

inline int freeTcpPort()
{
    // The address keeps port 0, so bind lets the kernel choose a port and getsockname reads it
    // back. The result is 0 if either call fails.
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
        // Ends an earlier ffmpeg first, so that a second start can listen on the same port and the
        // address stays valid.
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
        // True means that the ffmpeg process runs, not that it listens already.
        return m_process->waitForStarted(10000);
    }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            // Waits for the process to be gone, since its port is taken until then.
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/live.ts"; }

private:
    int m_port;
    std::unique_ptr<QProcess> m_process;
};

inline bool haveTools()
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
        // GoogleTest calls TearDown after a skip too, so TearDown also runs with no scheduler
        // attached here.
        if (!haveTools())
            GTEST_SKIP() << "needs vlc, ffmpeg and ffprobe";
        // QTemporaryDir makes a folder for its owner alone, and the player may run as another
        // user.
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
        // The scheduler holds pointers to view and recorder, so it lets go of them while both
        // still exist.
        ReleaseScheduler();
        recorder.TerminateProcess(0);
        WaitUntil([&] { return !recorder.Running(); }, 3000);
    }

    // One task on channel 1 from startS from now, lasting seconds; its row.
    int addTask(const std::string& name, int startS, int seconds, const std::string& in = {})
    {
        // The count goes up first, so rows start at 1: with TaskCount 0 the task lands in
        // TaskTable[1] and 1 is returned. A folder given as "in" is not opened to the player here.
        TaskTable[++TaskCount] = TestTaskLasting(
            (in.empty() ? folder : in) + "/" + name, QDateTime::currentDateTime().addSecs(startS), seconds, 2);
        return TaskCount;
    }
    // The outcome shown and its journal line written (after any join).
    bool waitForOutcome(int row, int timeoutMs)
    {
        // The journal condition covers the whole journal, not this row: once an earlier task has
        // its line, the row's texts and Recording decide.
        return WaitUntil(
            [&] { return view.rowTexts(row).size() >= 2 && !Recording && !ReadJournal().empty(); }, timeoutMs);
    }
    JournalEntry lastEntry() const
    {
        const auto entries = ReadJournal();
        // An empty journal gives a default entry, as back() on an empty container is undefined.
        return entries.empty() ? JournalEntry {} : entries.back();
    }
    static void printEntry(const JournalEntry& e)
    {
        std::printf("%s: %s (%s), %.1f s covered, %lld bytes, %d restarts, %zu files\n", e.task.c_str(),
            e.outcome.c_str(), e.reason.c_str(), e.coveredSeconds, static_cast<long long>(e.bytes), e.restarts,
            e.files.size());
    }

    // Members are destroyed in reverse order, so the folder is removed only after the recorder is
    // gone.
    QTemporaryDir output;
    std::string folder;
    RecordingView view;
    TAppRunner recorder;
};
