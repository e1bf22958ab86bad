// End to end on Debian's real VLC (as the unprivileged test user when run as
// root): two timed tasks record a live test stream, one into MPEG-TS and one
// transcoded into MP4; the real wake timer starts them and the scheduler's
// close request ends them. ffprobe checks both files. It runs as on a machine
// without a display with "View while recording" on: such a machine records
// as if the picture were off.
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
#include "sched/PowerActions.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int RecordSeconds = 8;

} // namespace

class RecordingOnVlc : public ProgramTest { };

TEST_F(RecordingOnVlc, TimedTasksRecordCompleteFilesOfTheirLength)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/vlc")) || !QFileInfo::exists(QStringLiteral("/usr/bin/ffprobe")))
        GTEST_SKIP() << "needs vlc and ffprobe";
    LiveStream stream(1);
    ASSERT_TRUE(stream.start()) << stream.error();

    QTemporaryDir output;
    // The player may run as the test user: it must be able to write here.
    QFile::setPermissions(output.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const std::string folder = output.path().toStdString();

    VLCLocation = std::string(VELNARO_SOURCE_DIR) + "/tools/vlc-as-test-user.sh";
    // Regression test: with the picture on and no display, VLC died a second
    // in (0.9 s of an 8 s TS, an empty MP4) and the rows still read "Done".
    DisplayRec = true;
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    SuspendMode = 0;
    ChannelCount = 1;
    ChannelTable[1] = { "Test", stream.url() };

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime tsStart = now.addSecs(3);
    const QDateTime mp4Start = tsStart.addSecs(RecordSeconds + 3);
    TaskTable[1] = TestTaskLasting(folder + "/e2e-ts", tsStart, RecordSeconds, 2);
    TTaskRecord mp4 = TestTaskLasting(folder + "/e2e-mp4", mp4Start, RecordSeconds, 5);
    mp4.VideoCodec = 3; // MPEG-4 video
    mp4.AudioCodec = 3; // AAC
    mp4.VideoBitrate = 800;
    mp4.AudioBitrate = 128;
    mp4.AudioChannels = 2;
    TaskTable[2] = mp4;
    TaskTable[3] = TestTaskLasting(folder + "/later", now.addSecs(3600), 60, 2);
    TaskCount = 3;

    RecordingView view;
    TAppRunner recorder;
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    AttachScheduler(&view, &recorder, nullptr);
    CreateSchedulerWakeTimer(CreateWakeTimer());
    ScheduleNextTask();
    ASSERT_EQ(NextTask, 1);

    const bool done = WaitUntil(
        [&] {
            return view.rowTexts(2) == std::vector<std::string> { "Rec", "Done" };
        },
        (2 * RecordSeconds + 30) * 1000);
    // The timed stop's power action (here: only the task file) follows its pause.
    RunEventsFor(3500);
    ReleaseScheduler();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    ASSERT_TRUE(done) << "messages: " << (view.messages.empty() ? "" : view.messages[0]);
    EXPECT_EQ(view.rowTexts(1), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_TRUE(view.rowTexts(3).empty());
    EXPECT_EQ(NextTask, 3); // the next task was armed after the last recording
    EXPECT_TRUE(view.messages.empty()) << view.messages[0];
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(TaskFilePath())));
    // Both windows covered: done, one line each in the journal.
    const std::vector<JournalEntry> journal = ReadJournal();
    ASSERT_EQ(journal.size(), 2u);
    for (const JournalEntry& e : journal) {
        std::printf("%s: %s, %.1f s covered, %lld bytes\n", e.task.c_str(), e.outcome.c_str(), e.coveredSeconds,
            static_cast<long long>(e.bytes));
        EXPECT_EQ(e.outcome, "done") << e.reason;
        EXPECT_EQ(e.restarts, 0);
        EXPECT_GT(e.bytes, 0);
    }

    struct Expected {
        std::string path;
        std::string video;
        std::string audio;
    };
    for (const Expected& e : { Expected { folder + "/e2e-ts.ts", "mpeg2video", "mp2" },
             Expected { folder + "/e2e-mp4.mp4", "mpeg4", "aac" } }) {
        SCOPED_TRACE(e.path);
        const ProbedMedia media = ProbeMedia(e.path);
        ASSERT_TRUE(media.readable) << media.summary();
        std::printf("%s: %.3f s, %s\n", e.path.c_str(), media.duration, media.summary().c_str());
        EXPECT_NEAR(media.duration, RecordSeconds, 0.5) << media.summary();
        ASSERT_EQ(media.count("video"), 1) << media.summary();
        ASSERT_EQ(media.count("audio"), 1) << media.summary();
        for (const ProbedStream& s : media.streams)
            EXPECT_EQ(s.codec, s.type == "video" ? e.video : e.audio);
    }
}
