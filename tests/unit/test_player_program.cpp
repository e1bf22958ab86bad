/*
 * Checks how a built player command becomes the argument list and environment a player is started
 * with, and when that player runs without a window. A table sends command lines through PlayerArgv
 * and compares whole lists, so a changed order fails as well as a changed word. The later tests
 * depend on DISPLAY, WAYLAND_DISPLAY and the DisplayRec global, which the whole process shares, so
 * they first set the values they rely on. The last one joins the parts, from a task record through
 * BuildRecordCommand and PlayerCommandLine to PlayerArgv.
 */
#include "core/ChannelList.h"
#include "core/TaskFile.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"

#include "TestEnvironment.h"
#include "core/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct ArgvCase {
    const char* name;
    std::string commandLine;
    PlayerUse use;
    // Changes the result for recordings only: a view row with true here still expects the switches
    // of a shown player.
    bool hidden;
    Args expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgvCase. Without it the parameter of a failing row would be printed as raw bytes.
void PrintTo(const ArgvCase& argvCase, std::ostream* out)
{
    *out << argvCase.name;
}

// Splitting drops quotes even inside an argument, so dst="/v/n.ts" arrives as dst=/v/n.ts, and a
// doubled blank yields no empty argument. In a recording :no-sout-all comes right after the audio
// track, with or without a :sout; rows without a track have none. For example, a hidden recording
// with :novideo :audio-track=0 becomes --intf=dummy, --no-one-instance, --verbose=1, the address,
// :no-sout-video, :audio-track=0, :no-sout-all and then the chain.
const ArgvCase ArgvCases[] = {
    { "shown_recording_as_built_plus_one_track",
        "/opt/vlc/vlc udp://a :audio-track=0 :sout=#duplicate{dst=display,dst=std{access=file,mux=ts,dst=\"/v/n.ts\"}}",
        PlayerUse::Recording, false,
        { "/opt/vlc/vlc", "--no-qt-privacy-ask", "--no-qt-error-dialogs", "--no-one-instance", "--verbose=1", "udp://a",
            ":audio-track=0", ":no-sout-all",
            ":sout=#duplicate{dst=display,dst=std{access=file,mux=ts,dst=/v/n.ts}}" } },
    { "hidden_recording_gets_dummy_interface_first",
        "/opt/vlc/vlc udp://a :audio-track=1 :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/n.ts\"}}",
        PlayerUse::Recording, true,
        { "/opt/vlc/vlc", "--intf=dummy", "--no-one-instance", "--verbose=1", "udp://a", ":audio-track=1",
            ":no-sout-all", ":sout=#duplicate{dst=std{access=file,mux=ts,dst=/v/n.ts}}" } },
    { "no_video_becomes_stream_output_form",
        "/opt/vlc/vlc udp://a :novideo :audio-track=0 :sout=#transcode{acodec=mp3,ab=192,channels=2}:duplicate{dst=std{"
        "access=file,mux=raw,dst=\"/v/r.mp3\"}}",
        PlayerUse::Recording, true,
        { "/opt/vlc/vlc", "--intf=dummy", "--no-one-instance", "--verbose=1", "udp://a", ":no-sout-video",
            ":audio-track=0", ":no-sout-all",
            ":sout=#transcode{acodec=mp3,ab=192,channels=2}:duplicate{dst=std{access=file,mux=raw,dst=/v/r.mp3}}" } },
    { "no_audio_becomes_stream_output_form_without_track",
        "/opt/vlc/vlc udp://a :novideo :noaudio :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}",
        PlayerUse::Recording, false,
        { "/opt/vlc/vlc", "--no-qt-privacy-ask", "--no-qt-error-dialogs", "--no-one-instance", "--verbose=1", "udp://a",
            ":no-sout-video", ":no-sout-audio", ":sout=#duplicate{dst=std{access=file,mux=ts,dst=/v/a.ts}}" } },
    { "dump_unchanged_but_interface", "/opt/vlc/vlc udp://a :demux=dump :demuxdump-file=\"/v/d\"", PlayerUse::Recording,
        true,
        { "/opt/vlc/vlc", "--intf=dummy", "--no-one-instance", "--verbose=1", "udp://a", ":demux=dump",
            ":demuxdump-file=/v/d" } },
    // A shown player asks nothing and opens no error windows; the built arguments follow as they stand.
    { "live_view_as_built_after_quiet_switches", "/opt/vlc/vlc udp://a :audio-track=1", PlayerUse::View, false,
        { "/opt/vlc/vlc", "--no-qt-privacy-ask", "--no-qt-error-dialogs", "--no-one-instance", "udp://a",
            ":audio-track=1" } },
    { "live_view_never_adapted", "/opt/vlc/vlc udp://a :novideo :audio-track=1", PlayerUse::View, true,
        { "/opt/vlc/vlc", "--no-qt-privacy-ask", "--no-qt-error-dialogs", "--no-one-instance", "udp://a", ":novideo",
            ":audio-track=1" } },
    { "quoted_player_and_address", "\"/opt/my vlc/vlc\" \"rtsp://h/my channel\" :audio-track=2", PlayerUse::Recording,
        false,
        { "/opt/my vlc/vlc", "--no-qt-privacy-ask", "--no-qt-error-dialogs", "--no-one-instance", "--verbose=1",
            "rtsp://h/my channel", ":audio-track=2", ":no-sout-all" } },
    { "missing_address_keeps_options_only", "/opt/vlc/vlc  :audio-track=0 :sout=#x", PlayerUse::Recording, true,
        { "/opt/vlc/vlc", "--intf=dummy", "--no-one-instance", "--verbose=1", ":audio-track=0", ":no-sout-all",
            ":sout=#x" } },
    { "no_program_gives_nothing", "", PlayerUse::Recording, true, {} },
    { "blank_program_gives_nothing", " udp://a", PlayerUse::View, false, {} },
};

class PlayerArgvTable : public ::testing::TestWithParam<ArgvCase> { };

TEST_P(PlayerArgvTable, AdaptsTheSplitArguments)
{
    EXPECT_EQ(PlayerArgv(GetParam().commandLine, GetParam().use, GetParam().hidden), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the name of a new row.
INSTANTIATE_TEST_SUITE_P(PlayerProgram, PlayerArgvTable, ::testing::ValuesIn(ArgvCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerEnvironment, HiddenPlayerLosesTheGraphicalSessionOnly)
{
    // DISPLAY_X begins like DISPLAY but must survive, so the whole name up to the equals sign has
    // to match.
    const Args environment { "HOME=/home/u", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "DISPLAY_X=1",
        "PATH=/usr/bin" };
    EXPECT_EQ(PlayerEnvironment(true, environment), (Args { "HOME=/home/u", "DISPLAY_X=1", "PATH=/usr/bin" }));
    EXPECT_EQ(PlayerEnvironment(false, environment), environment);

    ::setenv("DISPLAY", ":99", 1);
    // Without a second argument the list comes from the process's own environment, so the DISPLAY
    // set just above is what must be missing.
    const Args own = PlayerEnvironment(true);
    EXPECT_EQ(std::count(own.begin(), own.end(), "DISPLAY=:99"), 0);
    // An empty list would also pass the count of 0, so this rules it out.
    EXPECT_FALSE(own.empty());
    const Args shown = PlayerEnvironment(false);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "DISPLAY=:99"), 1);
}

TEST(PlayerRunsHidden, FollowsDisplayRecAndTheSession)
{
    ResetProgramState();
    ::setenv("DISPLAY", ":99", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    DisplayRec = true;
    EXPECT_FALSE(PlayerRunsHidden(PlayerUse::Recording));
    DisplayRec = false;
    EXPECT_TRUE(PlayerRunsHidden(PlayerUse::Recording));
    EXPECT_FALSE(PlayerRunsHidden(PlayerUse::View));
    // A headless machine records as if DisplayRec were off.
    ::unsetenv("DISPLAY");
    DisplayRec = true;
    EXPECT_TRUE(PlayerRunsHidden(PlayerUse::Recording));
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    // DISPLAY is still unset here, so a Wayland session alone is enough to show the player.
    EXPECT_FALSE(PlayerRunsHidden(PlayerUse::Recording));
    ::unsetenv("WAYLAND_DISPLAY");
}

// Regression test: without a display, a recording with the picture on kept
// "dst=display" in its chain; VLC then died a second in (0.9 s of 8 s in a
// TS, an empty MP4). It is now made exactly as a hidden recording.
TEST(PlayerRunsHidden, HeadlessRecordingWithThePictureOnIsMadeAsAHiddenOne)
{
    ResetProgramState();
    ChannelCount = 1;
    ChannelTable[1] = { "Test", "udp://@127.0.0.1:1234" };
    TaskTable[1] = EmptyTaskRecord();
    TaskTable[1].FileName.assign("/tmp/headless");
    TaskTable[1].FileType = 2;
    TaskTable[1].Channel = 1;
    TaskTable[1].AudioTrack = 1;
    TaskCount = 1;
    DisplayRec = true;
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", ":99", 1);
    const std::string shown = BuildRecordCommand(1);
    EXPECT_NE(shown.find("dst=display,"), std::string::npos) << shown;
    ::unsetenv("DISPLAY");
    // The task and DisplayRec are the same as for the shown command; only the environment differs,
    // so it counts at the time of building.
    const std::string headless = BuildRecordCommand(1);
    EXPECT_EQ(headless.find("display"), std::string::npos) << headless;
    DisplayRec = false;
    EXPECT_EQ(BuildRecordCommand(1), headless);
    // Set back to true so that the hidden start below follows from the missing display alone.
    DisplayRec = true;
    const Args argv
        = PlayerArgv(PlayerCommandLine(headless), PlayerUse::Recording, PlayerRunsHidden(PlayerUse::Recording));
    // Stops the test if the list is too short, as argv[1] would otherwise read past its end.
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[1], "--intf=dummy");
    ::setenv("DISPLAY", ":99", 1);
    ResetProgramState();
}

} // namespace
