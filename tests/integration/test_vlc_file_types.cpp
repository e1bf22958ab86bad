// The built record commands on Debian's real VLC: a live MPEG-TS test stream
// over UDP, the player started as the player layer starts it (split by the
// Windows rules, adapted, hidden, as an unprivileged user when run as root),
// stopped with SIGTERM, and every file checked with ffprobe.
//
// VELNARO_CODEC_MATRIX=1 also records every codec in every container and
// prints which pairs VLC 3.0 writes (a survey, not a test: it asserts nothing).
#include "LiveStream.h"
#include "MediaProbe.h"
#include "TestEnvironment.h"
#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/RefusedPairs.h"
#include "core/Settings.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int RecordSeconds = 5;

struct Recording {
    std::string name;
    TTaskRecord task;
    int audioTracksInStream = 2;
    // Expected: -1 means "do not check".
    int videoStreams = -1;
    int audioStreams = -1;
    std::string videoCodec;
    std::string audioCodec;
    int toneTrack = -1; // the stream's track whose tone the file must carry
    // Filled by the run.
    std::unique_ptr<LiveStream> stream;
    pid_t pid = -1;
    std::vector<std::string> argv;
    std::string outputPath;
    std::string logPath;
};

TTaskRecord Task(const std::string& fileName, int32_t fileType, int32_t video, int32_t audio, int32_t audioTrack = 1)
{
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign(fileName);
    task.FileType = fileType;
    task.VideoCodec = video;
    task.AudioCodec = audio;
    task.VideoBitrate = 800;
    task.AudioBitrate = 128;
    task.AudioChannels = 2;
    task.AudioTrack = audioTrack;
    return task;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& log)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// SIGTERM, as the program stops a recording; true when the player ended within the bound.
bool Stop(pid_t pid)
{
    if (pid <= 0)
        return false;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

std::string Tail(const std::string& path)
{
    std::string text = ReadFileBytes(path);
    return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

class VlcFileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/vlc")))
            GTEST_SKIP() << "no /usr/bin/vlc";
        VLCLocation = TestPlayerPath();
        DisplayRec = false;
        ASSERT_TRUE(m_dir.isValid());
        // VLC runs as the test user: it must be able to write here.
        OpenFolderToTestPlayer(m_dir.path());
        SetDefaultRecordFolderForTests(m_dir.path().toStdString());
    }
    void TearDown() override { SetDefaultRecordFolderForTests(""); }

    std::string path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    // Starts a stream per recording, builds and starts every player, records
    // RecordSeconds, stops them all with SIGTERM.
    void RecordAll(std::vector<Recording>& recordings, int startSeconds = 30)
    {
        ChannelCount = 0;
        for (size_t i = 0; i < recordings.size(); ++i) {
            Recording& r = recordings[i];
            r.stream = std::make_unique<LiveStream>(r.audioTracksInStream);
            ASSERT_TRUE(r.stream->start()) << r.stream->error();
            ChannelTable[i + 1] = { r.name, r.stream->url() };
            ChannelCount = static_cast<int32_t>(i + 1);
            r.task.Channel = static_cast<int32_t>(i + 1);
        }
        for (size_t i = 0; i < recordings.size(); ++i) {
            Recording& r = recordings[i];
            TaskTable[i + 1] = r.task;
            TaskCount = static_cast<int32_t>(i + 1);
            r.outputPath = ResolveOutputPath(r.task);
            const std::string commandLine = PlayerCommandLine(BuildRecordCommand(static_cast<int>(i + 1)));
            const bool hidden = PlayerRunsHidden(PlayerUse::Recording);
            r.argv = PlayerArgv(commandLine, PlayerUse::Recording, hidden);
            r.logPath = path("vlc-" + std::to_string(i) + ".log");
            r.pid = Spawn(r.argv, PlayerEnvironment(hidden), r.logPath);
            ASSERT_GT(r.pid, 0) << r.name;
        }
        // Record RecordSeconds from the moment every player writes (a loaded machine starts VLC slowly).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(startSeconds);
        auto writing = [&] {
            for (const Recording& r : recordings)
                if (QFileInfo(QString::fromStdString(r.outputPath)).size() <= 0)
                    return false;
            return true;
        };
        while (!writing() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(RecordSeconds));
        std::vector<std::thread> stoppers;
        std::vector<char> stopped(recordings.size(), 0);
        for (size_t i = 0; i < recordings.size(); ++i)
            stoppers.emplace_back([&, i] { stopped[i] = Stop(recordings[i].pid) ? 1 : 0; });
        for (std::thread& t : stoppers)
            t.join();
        for (size_t i = 0; i < recordings.size(); ++i) {
            EXPECT_TRUE(stopped[i]) << recordings[i].name << ": the player did not end on SIGTERM";
            recordings[i].stream->stop();
        }
    }

    static std::string Describe(const Recording& r)
    {
        std::string text = r.name + "\n  argv:";
        for (const std::string& arg : r.argv)
            text += " [" + arg + "]";
        return text + "\n  log tail: " + Tail(r.logPath);
    }

    static void Check(const Recording& r, const std::string& file)
    {
        SCOPED_TRACE(Describe(r));
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file))) << "no file " << file;
        const ProbedMedia media = ProbeMedia(file);
        ASSERT_TRUE(media.readable) << file;
        if (r.videoStreams >= 0) {
            EXPECT_EQ(media.count("video"), r.videoStreams) << media.summary();
        }
        if (r.audioStreams >= 0) {
            EXPECT_EQ(media.count("audio"), r.audioStreams) << media.summary();
        }
        for (const ProbedStream& stream : media.streams) {
            if (stream.type == "video" && !r.videoCodec.empty()) {
                EXPECT_EQ(stream.codec, r.videoCodec) << media.summary();
            }
            if (stream.type == "audio" && !r.audioCodec.empty()) {
                EXPECT_EQ(stream.codec, r.audioCodec) << media.summary();
            }
        }
        if (r.toneTrack >= 0) {
            const double tone = AudioToneHz(file);
            const double expected = LiveStream::ToneHz(r.toneTrack);
            EXPECT_NEAR(tone, expected, expected * 0.05) << "the file carries another audio track";
        }
    }

    QTemporaryDir m_dir;
};

Recording Expect(std::string name, TTaskRecord task, int video, int audio, std::string videoCodec = "",
    std::string audioCodec = "", int toneTrack = -1)
{
    Recording r;
    r.name = std::move(name);
    r.task = task;
    r.videoStreams = video;
    r.audioStreams = audio;
    r.videoCodec = std::move(videoCodec);
    r.audioCodec = std::move(audioCodec);
    r.toneTrack = toneTrack;
    return r;
}

// Every file type as the simple mode stores it (the advanced-only types with
// "None"/"None", as a new task stores them), from a stream with two audio
// tracks: only the chosen track is written.
TEST_F(VlcFileTypes, EveryFileTypeRecordsTheChosenStreams)
{
    std::vector<Recording> recordings;
    recordings.push_back(Expect("ps", Task("ps", 1, 0, 0), 1, 1, "mpeg2video", "mp2", 0));
    recordings.push_back(Expect("ts_second_track", Task("ts", 2, 0, 0, 2), 1, 1, "mpeg2video", "mp2", 1));
    recordings.push_back(Expect("mpeg1", Task("mpeg1", 4, 0, 0), 1, 1, "mpeg2video", "mp2", 0));
    recordings.push_back(Expect("avi", Task("avi", 6, 0, 0), 1, 1, "mpeg2video", "mp2", 0));
    // ffprobe may name MPEG audio in MP4 and MOV "mp3" whatever its layer: the tone shows it is the stream's.
    recordings.push_back(Expect("mp4", Task("mp4", 5, 0, 0), 1, 1, "mpeg2video", "", 0));
    recordings.push_back(Expect("mov", Task("mov", 9, 0, 0), 1, 1, "mpeg2video", "", 0));
    recordings.push_back(Expect("mp3_second_track", Task("radio", 10, 14, 2, 2), 0, 1, "", "mp3", 1));
    recordings.push_back(Expect("wav", Task("wav", 11, 14, 8), 0, 1, "", "pcm_s16le", 0));
    recordings.push_back(Expect("raw_dump", Task("dump", 12, 0, 0), 1, 2, "mpeg2video", "mp2"));
    Recording es = Expect("es_video", Task("show", 3, 0, 0), 1, 0, "mpeg2video");
    recordings.push_back(std::move(es));
    recordings.push_back(Expect("ogm", Task("ogm", 7, 0, 0), 1, 1, "mpeg2video", "mp2", 0));
    recordings.push_back(Expect("asf", Task("asf", 8, 0, 0), 1, 1, "mpeg2video", "mp2", 0));
    RecordAll(recordings);
    for (const Recording& r : recordings) {
        if (r.name == "es_video") {
            Check(r, r.outputPath);
            Recording audio = Expect("es_audio", r.task, 0, 1, "", "mp2", 0);
            audio.argv = r.argv;
            audio.logPath = r.logPath;
            Check(audio, path("show.mpa"));
        } else {
            Check(r, r.outputPath);
        }
    }
}

// A representative transcoding per container, and "No audio" / "No video".
TEST_F(VlcFileTypes, TranscodedRecordings)
{
    std::vector<Recording> recordings;
    recordings.push_back(Expect("ps_simple_boxes_checked", Task("ps", 1, 2, 1), 1, 1, "mpeg2video", "mp2", 0));
    recordings.push_back(Expect("ts_simple_boxes_checked", Task("ts", 2, 2, 1, 2), 1, 1, "mpeg2video", "mp2", 1));
    recordings.push_back(Expect("es_simple_boxes_checked", Task("es", 3, 2, 1), 1, 0, "mpeg2video"));
    recordings.push_back(Expect("mpeg1_mp1v_mp2a", Task("mpeg1", 4, 1, 1), 1, 1, "mpeg1video", "mp2", 0));
    recordings.push_back(Expect("mp4_mp4v_aac", Task("mp4", 5, 3, 3), 1, 1, "mpeg4", "aac", 0));
    recordings.push_back(Expect("avi_h264_no_audio", Task("avi", 6, 8, 10), 1, 0, "h264"));
    recordings.push_back(Expect("mov_h264_aac", Task("mov", 9, 8, 3), 1, 1, "h264", "aac", 0));
    recordings.push_back(Expect("ogm_theora_vorbis", Task("ogm", 7, 13, 5), 1, 1, "theora", "vorbis", 0));
    recordings.push_back(Expect("asf_wmv2_mp2", Task("asf", 8, 10, 1), 1, 1, "wmv2", "mp2", 0));
    recordings.push_back(Expect("ts_no_video", Task("tsnv", 2, 14, 0), 0, 1, "", "mp2", 0));
    recordings.push_back(Expect("mp3_simple", Task("mp3", 10, 14, 2), 0, 1, "", "mp3", 0));
    recordings.push_back(Expect("wav_fl32", Task("wav", 11, 14, 9), 0, 1, "", "pcm_f32le", 0));
    // Shown recording on a machine without a display: records as hidden.
    RecordAll(recordings);
    for (const Recording& r : recordings)
        Check(r, r.outputPath);
}

// Names with characters the stream-output chain reads as syntax still record
// into exactly that file.
TEST_F(VlcFileTypes, FileNamesWithChainSyntaxRecordIntoThatFile)
{
    std::vector<Recording> recordings;
    const std::vector<std::string> names = {
        "news, late.ts",
        "it's.ts",
        "say \"hi\".ts",
        "back\\slash\\.ts",
        "trailing. ",
        "tab\tname.ts",
        "100% $HOME.ts",
    };
    for (const std::string& name : names)
        recordings.push_back(Expect(name, Task(name, 2, 0, 0), 1, 1, "mpeg2video", "mp2"));
    recordings.push_back(Expect("dump \"q\" \\", Task("dump \"q\" \\", 12, 0, 0), 1, 2));
    Recording es = Expect("es, 'x'", Task("es, 'x'", 3, 0, 0), 1, 0);
    recordings.push_back(std::move(es));
    // Shown while recording, without a display: the player layer runs it hidden and the file is still written.
    DisplayRec = true;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    RecordAll(recordings);
    for (const Recording& r : recordings)
        Check(r, r.outputPath);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path("es, 'x'.mpa"))));
    // Nothing else was written: the folder holds exactly the names asked for (and the players' logs).
    QStringList expected { QStringLiteral("es, 'x'.mpa") };
    for (const Recording& r : recordings)
        expected << QFileInfo(QString::fromStdString(r.outputPath)).fileName()
                 << QFileInfo(QString::fromStdString(r.logPath)).fileName();
    expected.sort();
    QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, expected) << files.join(" | ").toStdString();
}

// A private X display (Xvfb picks a free number); open to every local user so
// that the player, run as the test user, can show its window there.
class VirtualDisplay {
public:
    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-ac"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24") });
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) { }
        const QByteArray number = m_process.readLine().trimmed();
        if (number.isEmpty())
            return false;
        m_display = ":" + number.toStdString();
        return true;
    }
    ~VirtualDisplay()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    const std::string& display() const { return m_display; }

private:
    QProcess m_process;
    std::string m_display;
};

// Shown while recording, on a display: the player gets the arguments as built
// (no --intf=dummy) after the switches that keep VLC from asking or opening
// error windows (VLC 3 refuses an option it does not know, so this also pins
// that they exist), keeps the display, shows the picture and still writes the file.
TEST_F(VlcFileTypes, ShownRecordingOnADisplay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb";
    VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.display().c_str(), 1);
    DisplayRec = true;
    std::vector<Recording> recordings;
    recordings.push_back(Expect("ts_shown", Task("shown", 2, 0, 0, 2), 1, 1, "mpeg2video", "mp2", 1));
    recordings.push_back(Expect("mp4_shown_transcoded", Task("shown4", 5, 3, 3), 1, 1, "mpeg4", "aac", 0));
    RecordAll(recordings);
    ::unsetenv("DISPLAY");
    for (const Recording& r : recordings) {
        EXPECT_EQ(std::count(r.argv.begin(), r.argv.end(), "--intf=dummy"), 0) << Describe(r);
        for (std::string_view option : ShownPlayerOptions)
            EXPECT_EQ(std::count(r.argv.begin(), r.argv.end(), option), 1) << Describe(r);
        EXPECT_NE(r.argv.back().find("duplicate{dst=display,"), std::string::npos) << Describe(r);
        Check(r, r.outputPath);
    }
}

// Every pair of the refused table (core/RefusedPairs.h) writes nothing
// playable on this VLC, while in each batch a pair outside the table, in the
// same file type, records: the table is the player's, not the machine's.
TEST_F(VlcFileTypes, EveryRefusedPairWritesNothingPlayable)
{
    auto name = [](const RefusedPair& p) {
        return "t" + std::to_string(p.fileType) + (p.video ? "_v" : "_a") + std::to_string(p.codec);
    };
    std::vector<RefusedPair> pairs(RefusedPairsBegin(), RefusedPairsEnd());
    const size_t batch = 12;
    for (size_t start = 0; start < pairs.size(); start += batch) {
        std::vector<Recording> part;
        std::vector<bool> refused;
        for (size_t i = start; i < std::min(pairs.size(), start + batch); ++i) {
            const RefusedPair& p = pairs[i];
            const std::string n = name(p);
            part.push_back(p.video ? Expect(n, Task(n, p.fileType, p.codec, 10), 1, 0)
                                   : Expect(n, Task(n, p.fileType, 14, p.codec), 0, 1));
            refused.push_back(true);
        }
        // The control: MPEG-2 video or MP2 audio, which every file type of the batch takes.
        const RefusedPair& first = pairs[start];
        const std::string control = "control_" + name(first);
        part.push_back(first.video
                ? Expect(control, Task(control, first.fileType, 2, 10), 1, 0)
                : Expect(control, Task(control, first.fileType, 14, first.fileType == 10 ? 2 : 1), 0, 1));
        refused.push_back(false);
        RecordAll(part, 3);
        for (size_t i = 0; i < part.size(); ++i) {
            const Recording& r = part[i];
            const ProbedMedia media = ProbeMedia(r.outputPath);
            const bool playable
                = media.readable && media.count("video") == r.videoStreams && media.count("audio") == r.audioStreams;
            EXPECT_EQ(playable, !refused[i]) << Describe(r) << "\n  " << media.summary();
        }
    }
}

// The survey of codec and container pairs (run on demand).
TEST_F(VlcFileTypes, CodecMatrixSurvey)
{
    if (!std::getenv("VELNARO_CODEC_MATRIX"))
        GTEST_SKIP() << "set VELNARO_CODEC_MATRIX=1 to survey every codec in every container";
    const int containers[] = { 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 };
    std::vector<Recording> all;
    for (int type : containers) {
        if (type != 10 && type != 11)
            for (int video = 0; video <= 13; ++video)
                all.push_back(Expect("t" + std::to_string(type) + "_v" + std::to_string(video),
                    Task("t" + std::to_string(type) + "_v" + std::to_string(video), type, video, 10), 1, 0));
        for (int audio = 0; audio <= 9; ++audio)
            all.push_back(Expect("t" + std::to_string(type) + "_a" + std::to_string(audio),
                Task("t" + std::to_string(type) + "_a" + std::to_string(audio), type, 14, audio), 0, 1));
    }
    const size_t batch = 16;
    for (size_t start = 0; start < all.size(); start += batch) {
        std::vector<Recording> part;
        for (size_t i = start; i < std::min(all.size(), start + batch); ++i)
            part.push_back(std::move(all[i]));
        RecordAll(part, 3);
        for (const Recording& r : part) {
            const ProbedMedia media = ProbeMedia(r.outputPath);
            const bool ok
                = media.readable && media.count("video") == r.videoStreams && media.count("audio") == r.audioStreams;
            const qint64 size = QFileInfo(QString::fromStdString(r.outputPath)).size();
            std::printf("SURVEY %-10s %-4s %8lld bytes  %s\n", r.name.c_str(), ok ? "OK" : "FAIL",
                static_cast<long long>(size), media.summary().c_str());
        }
        std::fflush(stdout);
    }
}

} // namespace
