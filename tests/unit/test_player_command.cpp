/*
 * Checks how a task record becomes the player's command line. A test writes a record and a channel
 * into the global tables, BuildRecordCommand or BuildViewCommand makes the arguments from the
 * record's index, PlayerCommandLine puts the player's path in front, and SplitCommandLine shows
 * what the player would receive. Settings such as VLCLocation and DisplayRec are globals read
 * along the way, so they must be set before the build. Output paths, the type and codec tables and
 * the choice of the default record folder are checked on their own.
 */
#include "core/TaskWindow.h"
#include "sched/PlayerCommand.h"

#include "TestEnvironment.h"
#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/Settings.h"
#include "platform/CommandLineSplit.h"

#include <QDir>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const std::string Player = "/opt/vlc/vlc";
const std::string Stream = "udp://239.0.0.1:1234";

// A task in short form. The defaults give a plain TS recording of channel 1: codec 0 asks for no
// transcoding, so the bitrates and the channel count stay out of the command until a codec is
// chosen. Tracks count from 1 here and from 0 on the command line, so 1 becomes ":audio-track=0".
struct TaskSpec {
    std::string fileName;
    int32_t fileType = 2;
    int32_t audioTrack = 1;
    int32_t videoCodec = 0;
    int32_t audioCodec = 0;
    int32_t videoBitrate = 4096;
    int32_t audioBitrate = 192;
    int32_t audioChannels = 2;
    bool deinterlace = false;
    int32_t channel = 1;
};

class PlayerCommandTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // A fixed folder makes a bare name resolve alike on every machine: "radio" of type 10
        // becomes /home/u/Videos/radio.mp3. Nothing is written there, as the tests only build
        // text.
        SetDefaultRecordFolderForTests("/home/u/Videos");
        VLCLocation = Player;
        setChannels({ Stream });
        // The worked examples are for a desktop: the picture can be shown.
        const char* display = std::getenv("DISPLAY");
        // Empty means that DISPLAY was not set, which differs from set to ""; TearDown needs the
        // difference to put the environment back as it was.
        m_savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
        ::setenv("DISPLAY", ":0", 1);
    }
    void TearDown() override
    {
        // An empty folder takes the override away again, so later tests see the normal lookup.
        SetDefaultRecordFolderForTests("");
        if (m_savedDisplay)
            ::setenv("DISPLAY", m_savedDisplay->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    std::optional<std::string> m_savedDisplay;

    // Channels are numbered from 1, so urls[0] goes to row 1 and row 0 is left alone. Rows above a
    // smaller new count are not cleared; ChannelCount alone marks where the list ends.
    static void setChannels(const std::vector<std::string>& urls)
    {
        ChannelCount = static_cast<int32_t>(urls.size());
        for (size_t i = 0; i < urls.size(); ++i)
            ChannelTable[i + 1] = { "Channel " + std::to_string(i + 1), urls[i] };
    }

    // Overwrites one slot of the task table, starting from an empty record so that nothing of an
    // earlier task stays. The index is not checked and must lie inside the table. It is returned
    // so that the call can stand as the argument of a build function.
    static int put(const TaskSpec& spec, int index = 1)
    {
        TTaskRecord& task = TaskTable[static_cast<size_t>(index)];
        task = EmptyTaskRecord();
        task.FileName.assign(spec.fileName);
        task.FileType = spec.fileType;
        task.Channel = spec.channel;
        task.AudioTrack = spec.audioTrack;
        task.VideoCodec = spec.videoCodec;
        task.AudioCodec = spec.audioCodec;
        task.VideoBitrate = spec.videoBitrate;
        task.AudioBitrate = spec.audioBitrate;
        task.AudioChannels = spec.audioChannels;
        task.Deinterlace = spec.deinterlace ? 1 : 0;
        // The count only grows: writing slot 1 again does not hide a task in a higher slot.
        TaskCount = std::max(TaskCount, index);
        return index;
    }

    // Uses slot 1 each time, so a second call replaces the task of the first.
    static std::string record(const TaskSpec& spec) { return PlayerCommandLine(BuildRecordCommand(put(spec))); }
};

// One command in both of its forms: commandLine still has the quotes around file names, and argv
// is the same line after splitting, without them.
struct Example {
    const char* name;
    TaskSpec task;
    bool displayRec;
    bool view;
    std::string commandLine;
    Args argv;
};

TaskSpec Spec(std::string fileName, int32_t fileType)
{
    TaskSpec spec;
    spec.fileName = std::move(fileName);
    spec.fileType = fileType;
    return spec;
}

// These are built before any SetUp runs, so they must hold plain data and not depend on the tables
// or settings that the fixture prepares.
std::vector<Example> WorkedExamples()
{
    std::vector<Example> examples;
    examples.push_back({ "ts_shown", Spec("/home/u/Videos/news", 2), true, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :audio-track=0 "
        ":sout=#duplicate{dst=display,dst=std{access=file,mux=ts,dst=\"/home/u/Videos/news.ts\"}}",
        { Player, Stream, ":audio-track=0",
            ":sout=#duplicate{dst=display,dst=std{access=file,mux=ts,dst=/home/u/Videos/news.ts}}" } });
    // Shows the order inside the transcode step: video codec, its bitrate, deinterlace, then the
    // audio codec with bitrate and channels. The name already has an extension, so none is added.
    TaskSpec film = Spec("/srv/tv/film.mp4", 5);
    film.audioTrack = 2;
    film.videoCodec = 3;
    film.videoBitrate = 1024;
    film.deinterlace = true;
    film.audioCodec = 3;
    film.audioBitrate = 128;
    examples.push_back({ "mp4_transcoded_hidden", film, false, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :audio-track=1 "
        ":sout=#transcode{vcodec=mp4v,vb=1024,deinterlace,acodec=mp4a,ab=128,channels=2}:duplicate{dst=std{access="
        "file,mux=mp4,dst=\"/srv/tv/film.mp4\"}}",
        { Player, Stream, ":audio-track=1",
            ":sout=#transcode{vcodec=mp4v,vb=1024,deinterlace,acodec=mp4a,ab=128,channels=2}:duplicate{dst=std{access="
            "file,mux=mp4,dst=/srv/tv/film.mp4}}" } });
    // Video codec 14 means no video: it gives ":novideo" and leaves the transcode step with audio
    // only. The bare name gets both the record folder and ".mp3".
    TaskSpec radio = Spec("radio", 10);
    radio.videoCodec = 14;
    radio.audioCodec = 2;
    examples.push_back({ "mp3_simple_form", radio, true, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :novideo :audio-track=0 "
        ":sout=#transcode{acodec=mp3,ab=192,channels=2}:duplicate{dst=display,dst=std{access=file,mux="
        "raw,dst=\"/home/u/Videos/radio.mp3\"}}",
        { Player, Stream, ":novideo", ":audio-track=0",
            ":sout=#transcode{acodec=mp3,ab=192,channels=2}:duplicate{dst=display,dst=std{access=file,mux="
            "raw,dst=/home/u/Videos/radio.mp3}}" } });
    // Type 3 writes picture and sound into two files, so the output step is "es" with two
    // destinations made from one name.
    examples.push_back({ "elementary_streams", Spec("/home/u/Videos/show", 3), false, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :audio-track=0 :sout=#duplicate{dst=es{access=file,mux=raw,"
        "dst-video=\"/home/u/Videos/show.mpv\",dst-audio=\"/home/u/Videos/show.mpa\"}}",
        { Player, Stream, ":audio-track=0",
            ":sout=#duplicate{dst=es{access=file,mux=raw,dst-video=/home/u/Videos/show.mpv,dst-audio=/home/"
            "u/Videos/show.mpa}}" } });
    // Audio codec 10 means no audio: ":noaudio" takes the place of ":audio-track=", and the
    // transcode step ends after the video bitrate.
    TaskSpec clip = Spec("/home/u/Videos/clip.avi", 6);
    clip.videoCodec = 8;
    clip.videoBitrate = 2048;
    clip.audioCodec = 10;
    examples.push_back({ "avi_audio_dropped", clip, false, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :noaudio :sout=#transcode{vcodec=H264,vb=2048}:duplicate{"
        "dst=std{access=file,mux=avi,dst=\"/home/u/Videos/clip.avi\"}}",
        { Player, Stream, ":noaudio",
            ":sout=#transcode{vcodec=H264,vb=2048}:duplicate{dst=std{access=file,mux=avi,dst=/home/u/Videos/"
            "clip.avi}}" } });
    // The dump form has no output chain, so DisplayRec, although on, adds nothing, and neither
    // does the audio track.
    examples.push_back({ "raw_dump", Spec("/home/u/Videos/dump", 12), true, false,
        "/opt/vlc/vlc udp://239.0.0.1:1234 :demux=dump :demuxdump-file=\"/home/u/Videos/dump\"",
        { Player, Stream, ":demux=dump", ":demuxdump-file=/home/u/Videos/dump" } });
    // Viewing uses the same record but takes only the channel and the track from it; the file name
    // and type leave no trace.
    TaskSpec view = Spec("/home/u/Videos/news", 2);
    view.audioTrack = 2;
    examples.push_back({ "live_view", view, true, true, "/opt/vlc/vlc udp://239.0.0.1:1234 :audio-track=1",
        { Player, Stream, ":audio-track=1" } });
    return examples;
}

// GoogleTest finds this through the type's namespace and prints the name in place of the object's
// raw bytes.
void PrintTo(const Example& example, std::ostream* out)
{
    *out << example.name;
}

class WorkedExample : public PlayerCommandTest, public ::testing::WithParamInterface<Example> { };

TEST_P(WorkedExample, GivesTheTextAndTheArguments)
{
    const Example& example = GetParam();
    // Read while the command is built, so it has to be set before the build call below.
    DisplayRec = example.displayRec;
    const int index = put(example.task);
    const std::string line = PlayerCommandLine(example.view ? BuildViewCommand(index) : BuildRecordCommand(index));
    EXPECT_EQ(line, example.commandLine);
    // The quotes stand in the middle of an argument, after "dst=", and splitting must remove them
    // there without cutting the argument in two.
    EXPECT_EQ(SplitCommandLine(line), example.argv);
}

// The name becomes part of the test's name, so an example's name may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(PlayerCommand, WorkedExample, ::testing::ValuesIn(WorkedExamples()),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    std::string fileName;
    int32_t fileType;
    std::string expected;
};

TEST_F(PlayerCommandTest, ResolveOutputPathCompletesExtensionAndFolder)
{
    // Any dot in the last component, even a trailing one, counts as an extension and stops the
    // type's own from being added, which is why news.2008 stays as it is. A slash anywhere counts
    // as a folder, so tv/x stays relative and does not move to the record folder. A type outside
    // the list is treated as TS.
    const PathCase cases[] = {
        { "bare_name_gets_both", "radio", 10, "/home/u/Videos/radio.mp3" },
        { "dot_number_kept", "/tv/news.2008", 2, "/tv/news.2008" },
        { "trailing_dot_kept", "/tv/show.", 2, "/tv/show." },
        { "only_last_component_counts", "/rec.d/show", 5, "/rec.d/show.mp4" },
        { "colon_is_no_folder_on_linux", "D:show", 2, "/home/u/Videos/D:show.ts" },
        { "raw_gets_no_extension", "dump", 12, "/home/u/Videos/dump" },
        { "relative_folder_kept", "tv/x", 1, "tv/x.mpg" },
        { "type_outside_list_as_ts", "x", 0, "/home/u/Videos/x.ts" },
        { "type_far_outside_list_as_ts", "x", 99, "/home/u/Videos/x.ts" },
    };
    for (const PathCase& c : cases) {
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign(c.fileName);
        task.FileType = c.fileType;
        EXPECT_EQ(ResolveOutputPath(task), c.expected) << c.name;
        EXPECT_EQ(task.FileName.str(), c.fileName) << "the record keeps the name as typed";
    }
}

// A repeating task records each occurrence into a file of its own, dated by its start.
TEST_F(PlayerCommandTest, ARepeatingTaskRecordsIntoADatedFile)
{
    // The date goes before the last dot of the file name, or at the end where there is no
    // extension, so my.show.ts becomes "my.show 2026-12-22.ts". Folder and extension are completed
    // as for a task that runs once.
    const PathCase cases[] = {
        { "full_name", "/tv/News.ts", 2, "/tv/News 2026-12-22.ts" },
        { "extension_from_the_type", "/tv/News", 5, "/tv/News 2026-12-22.mp4" },
        { "bare_name", "radio", 10, "/home/u/Videos/radio 2026-12-22.mp3" },
        { "dot_only_in_the_folder", "/rec.d/show", 1, "/rec.d/show 2026-12-22.mpg" },
        { "raw_without_extension", "dump", 12, "/home/u/Videos/dump 2026-12-22" },
        { "two_dots", "/tv/my.show.ts", 2, "/tv/my.show 2026-12-22.ts" },
    };
    for (const PathCase& c : cases) {
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign(c.fileName);
        task.FileType = c.fileType;
        task.StartTime = ToOleDate(QDateTime(QDate(2026, 12, 22), QTime(23, 59)));
        // Half a day after 23:59 is 11:59 on the 23rd, so a date taken from the end would show up
        // as 2026-12-23.
        task.EndTime = task.StartTime + 0.5; // the date is the start's, not the end's
        // It is the mask that turns dating on: the same record with mask 0 resolves without a date
        // below.
        SetRepeatMask(task, 0x1F);
        EXPECT_EQ(ResolveOutputPath(task), c.expected) << c.name;
        SetRepeatMask(task, 0);
        EXPECT_EQ(ResolveOutputPath(task).find("2026"), std::string::npos) << c.name << ": a once task is not dated";
    }
}

// The expected text is what comes after the player's path, as BuildRecordCommand alone leaves that
// out.
struct ArgumentsCase {
    const char* name;
    TaskSpec task;
    bool displayRec;
    std::string arguments;
};

TEST_F(PlayerCommandTest, EdgeCasesOfTheRecordCommand)
{
    TaskSpec both = Spec("/v/a", 2);
    both.videoCodec = 14;
    both.audioCodec = 10;
    // Deinterlacing is part of the transcode step, and without a codec there is no such step to
    // hold it.
    TaskSpec deinterlaceAlone = Spec("/v/a", 2);
    deinterlaceAlone.deinterlace = true;
    // Codecs and a track are set on purpose: none of them may reach the dump form.
    TaskSpec dumpIgnoresAll = Spec("/v/d", 12);
    dumpIgnoresAll.videoCodec = 3;
    dumpIgnoresAll.audioCodec = 3;
    dumpIgnoresAll.audioTrack = 3;
    // The fixture sets up one channel, so 2 lies just above the count and 0 below the first one.
    // Both give an empty address while the blank that separates it from the options stays, hence
    // the leading blank in the expected text.
    TaskSpec missingChannel = Spec("/v/a", 2);
    missingChannel.channel = 2;
    TaskSpec channelZero = Spec("/v/a", 2);
    channelZero.channel = 0;
    // One past the last video codec and one below the first audio codec: both act as if no codec
    // was chosen, so the track option stays and no transcode step appears.
    TaskSpec codecsOutside = Spec("/v/a", 2);
    codecsOutside.videoCodec = 15;
    codecsOutside.audioCodec = -1;
    // The command line shows the track less one, and -2147483648 - 1 does not fit into 32 bits, so
    // the subtraction has to be done in a wider type.
    TaskSpec lowestTrack = Spec("/v/a", 2);
    lowestTrack.audioTrack = INT32_MIN;
    // The video file keeps the name as typed. The sound would by rule end in .mpa too, so it gets
    // a second .mpa; with one name for both, the two streams would write to the same file.
    TaskSpec mpaName = Spec("/v/a.mpa", 3);
    // With no video codec before it, "acodec" has to open the transcode step without a comma. The
    // bitrate of -1 is handed on as it stands.
    TaskSpec audioOnlyCodec = Spec("/v/a", 7);
    audioOnlyCodec.audioCodec = 5;
    audioOnlyCodec.audioBitrate = -1;

    const ArgumentsCase cases[] = {
        { "no_video_and_no_audio", both, false,
            "udp://239.0.0.1:1234 :novideo :noaudio :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "deinterlace_without_codec_adds_nothing", deinterlaceAlone, false,
            "udp://239.0.0.1:1234 :audio-track=0 :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "dump_ignores_display_codecs_track", dumpIgnoresAll, true,
            "udp://239.0.0.1:1234 :demux=dump :demuxdump-file=\"/v/d\"" },
        { "channel_above_count_gives_leading_blank", missingChannel, false,
            " :audio-track=0 :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "channel_zero_gives_leading_blank", channelZero, false,
            " :audio-track=0 :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "codecs_outside_lists_pass_on", codecsOutside, false,
            "udp://239.0.0.1:1234 :audio-track=0 :sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "lowest_track_does_not_overflow", lowestTrack, false,
            "udp://239.0.0.1:1234 :audio-track=-2147483649 "
            ":sout=#duplicate{dst=std{access=file,mux=ts,dst=\"/v/a.ts\"}}" },
        { "mpa_name_gets_distinct_audio_file", mpaName, false,
            "udp://239.0.0.1:1234 :audio-track=0 :sout=#duplicate{dst=es{access=file,mux=raw,dst-video=\"/v/a.mpa\","
            "dst-audio=\"/v/a.mpa.mpa\"}}" },
        { "audio_codec_alone_no_leading_comma", audioOnlyCodec, false,
            "udp://239.0.0.1:1234 :audio-track=0 "
            ":sout=#transcode{acodec=vorb,ab=-1,channels=2}:duplicate{dst=std{access="
            "file,mux=ogg,dst=\"/v/a.ogm\"}}" },
    };
    for (const ArgumentsCase& c : cases) {
        DisplayRec = c.displayRec;
        EXPECT_EQ(BuildRecordCommand(put(c.task)), c.arguments) << c.name;
    }
}

TEST_F(PlayerCommandTest, IndexOutsideTheTableBuildsNothing)
{
    put(Spec("/v/a", 2), 1);
    // The table's valid indexes run from 1 to MaxTasks, so these are the values just outside on
    // both sides and the extremes of int.
    for (int index : { 0, -1, MaxTasks + 1, INT_MIN, INT_MAX }) {
        EXPECT_EQ(BuildRecordCommand(index), "") << index;
        EXPECT_EQ(BuildViewCommand(index), "") << index;
    }
    // Only slot 1 was filled here, yet the last slot still builds: the limit is the size of the
    // table and not the number of tasks.
    EXPECT_NE(BuildRecordCommand(MaxTasks), "");
}

TEST_F(PlayerCommandTest, StreamAddressIsExactlyOneArgumentAndNeverAnOption)
{
    struct AddressCase {
        const char* name;
        std::string url; // as the channel table holds it
        std::string argument; // as it appears on the command line
        std::string split; // as the player receives it; empty: not put on the line
    };
    // An address that the list has already quoted is not quoted a second time. One with a quote or
    // a tab is wrapped, with inner quotes escaped by a backslash, and a backslash at the end is
    // doubled, since it would otherwise escape the closing quote. An address that starts with "-"
    // or ":" is dropped, also when the sign stands behind a quote, because the player would take
    // it as an option.
    const AddressCase cases[] = {
        { "plain", "udp://a:1", "udp://a:1", "udp://a:1" },
        { "blank_quoted_by_the_list", QuoteUrl("rtsp://host/my channel"), "\"rtsp://host/my channel\"",
            "rtsp://host/my channel" },
        { "inner_quote_escaped", "http://h/a\"b", "\"http://h/a\\\"b\"", "http://h/a\"b" },
        { "blank_and_quote_escaped", "http://h/a b\"c", "\"http://h/a b\\\"c\"", "http://h/a b\"c" },
        { "tab_kept_in_one_argument", "http://h/a\tb", "\"http://h/a\tb\"", "http://h/a\tb" },
        { "backslash_before_closing_quote", QuoteUrl("http://h/a b\\"), "\"http://h/a b\\\\\"", "http://h/a b\\" },
        { "dash_refused", "--sout=#std{dst=/etc/x}", "", "" },
        { "colon_refused", ":sout=#std{dst=/tmp/x}", "", "" },
        { "quoted_dash_refused", "\"-x y\"", "", "" },
        { "empty", "", "", "" },
    };
    for (const AddressCase& c : cases) {
        setChannels({ c.url });
        EXPECT_EQ(StreamAddressArgument(1), c.argument) << c.name;
        TaskSpec spec = Spec("/v/a", 2);
        // Track 2 gives ":audio-track=1", a known argument to look for right after the player when
        // the address is dropped.
        spec.audioTrack = 2;
        const int index = put(spec);
        // Recording and viewing put the same address on the line, so each case has to hold for
        // both.
        for (const std::string& line :
            { PlayerCommandLine(BuildRecordCommand(index)), PlayerCommandLine(BuildViewCommand(index)) }) {
            const Args args = SplitCommandLine(line);
            ASSERT_GE(args.size(), 2u) << c.name;
            // With the address gone the first option moves up into its place, and no empty
            // argument may stay behind.
            if (c.split.empty())
                EXPECT_EQ(args[1], ":audio-track=1") << c.name << ": " << line;
            else
                EXPECT_EQ(args[1], c.split) << c.name << ": " << line;
        }
    }
}

// Every combination the editor can make splits into the player, the address
// and options only, and the output file reaches the chain as one value.
TEST_F(PlayerCommandTest, EveryBuiltCommandSplitsIntoPlayerAddressAndOptions)
{
    // Blanks in the player's path, the address and the file name at once: a missing quote in any
    // one of them would raise the number of arguments.
    VLCLocation = "/opt/my vlc/vlc";
    setChannels({ QuoteUrl("rtsp://host/my channel") });
    int combinations = 0;
    for (int32_t fileType = 1; fileType <= FileTypeCount; ++fileType)
        for (int32_t video = 0; video <= 14; ++video)
            for (int32_t audio = 0; audio <= 10; ++audio)
                for (bool display : { false, true }) {
                    DisplayRec = display;
                    TaskSpec spec = Spec("/home/u/My Videos/a b", fileType);
                    spec.videoCodec = video;
                    spec.audioCodec = audio;
                    spec.deinterlace = true;
                    const Args args = SplitCommandLine(record(spec));
                    ASSERT_GE(args.size(), 3u);
                    EXPECT_EQ(args[0], "/opt/my vlc/vlc");
                    EXPECT_EQ(args[1], "rtsp://host/my channel");
                    // ":novideo", then ":noaudio" or ":audio-track=", then ":sout="; the dump form has two.
                    const size_t options = fileType == 12 ? 2 : (video == 14 ? 1 : 0) + 2;
                    // The player and the address, then the options. Type 2 with video codec 14 has
                    // 3 options, so 5 arguments; type 12 has 4 whatever the codecs are.
                    EXPECT_EQ(args.size(), 2 + options);
                    for (size_t i = 2; i < args.size(); ++i)
                        EXPECT_EQ(args[i].substr(0, 1), ":") << args[i];
                    // The last component has no dot, so the type's extension is added; type 12 has
                    // an empty one.
                    const std::string path = "/home/u/My Videos/a b" + FileTypeExtension(fileType);
                    if (fileType == 12) {
                        EXPECT_EQ(args.back(), ":demuxdump-file=" + path);
                    } else if (fileType != 3) {
                        // Type 3 is left out because it has dst-video and dst-audio in place of a
                        // single dst. The closing braces in the search show that the value ends
                        // with the path and nothing was added behind it.
                        EXPECT_NE(args.back().find(",dst=" + path + "}}"), std::string::npos) << args.back();
                    }
                    ++combinations;
                }
    // 3960 in all. The fixed numbers make the test fail when FileTypeCount changes, so that the
    // codec and type rules above are looked at again.
    EXPECT_EQ(combinations, 12 * 15 * 11 * 2);
}

// The stream-output chain reads "," "'" '"' and "\" as syntax in an unquoted
// value and unescapes each nesting level once: such names are passed in the
// chain's own quotes, escaped for both levels (std and duplicate), in a
// command-line fragment that splits back into exactly that.
TEST_F(PlayerCommandTest, FileNamesWithChainSyntaxAreQuotedForTheChain)
{
    struct NameCase {
        const char* name;
        std::string fileName;
        std::string playerSees; // the dst value in the split argument
    };
    // An apostrophe grows once per level: ' becomes \' and then \\\', three backslashes in front
    // of it. One backslash becomes two and then four. A comma needs the quotes but no escape. A
    // blank inside a name needs neither, while a blank at the end needs the quotes.
    const NameCase cases[] = {
        { "comma", "/v/a,b.ts", "\"/v/a,b.ts\"" },
        { "apostrophe", "/v/it's.ts", "\"/v/it\\\\\\'s.ts\"" },
        { "double_quote", "/v/a\"b.ts", "\"/v/a\\\\\\\"b.ts\"" },
        { "backslash", "/v/a\\b.ts", "\"/v/a\\\\\\\\b.ts\"" },
        { "trailing_blank", "/v/a. ", "\"/v/a. \"" },
        { "plain_with_blank_unquoted", "/v/my show.ts", "/v/my show.ts" },
    };
    for (const NameCase& c : cases) {
        // Splitting takes off the command line's own quoting first, so what is compared here is
        // what the chain parser gets.
        const Args args = SplitCommandLine(record(Spec(c.fileName, 2)));
        EXPECT_EQ(args.back(), ":sout=#duplicate{dst=std{access=file,mux=ts,dst=" + c.playerSees + "}}") << c.name;
    }
    // The dump form is a plain option: only the command-line split applies.
    EXPECT_EQ(SplitCommandLine(record(Spec("/v/a\"b\\", 12))).back(), ":demuxdump-file=/v/a\"b\\");
}

TEST_F(PlayerCommandTest, BracesAreRefusedAndReplacedWhenATaskHoldsThem)
{
    EXPECT_FALSE(IsRecordableFileName("/v/a{1}.ts"));
    EXPECT_FALSE(IsRecordableFileName("/v/a}.ts"));
    // Commas, quotes and backslashes are accepted in a name because quoting can carry them through
    // the chain; braces are refused.
    EXPECT_TRUE(IsRecordableFileName("/v/a, 'b' \"c\" \\d.ts"));
    // A task can hold such a name without having passed the check, so the build replaces the
    // brace: "a}b" is recorded as "a)b.ts". Left in, the brace would close the chain's block
    // early.
    EXPECT_EQ(SplitCommandLine(record(Spec("/v/a}b", 2))).back(),
        ":sout=#duplicate{dst=std{access=file,mux=ts,dst=/v/a)b.ts}}");
}

TEST_F(PlayerCommandTest, PlayerPathIsQuotedWhenItHoldsABlank)
{
    VLCLocation = "/opt/my vlc/vlc";
    EXPECT_EQ(PlayerCommandLine(":x"), "\"/opt/my vlc/vlc\" :x");
    // A path that already carries its quotes gives the same line and is not wrapped twice.
    VLCLocation = "\"/opt/my vlc/vlc\"";
    EXPECT_EQ(PlayerCommandLine(":x"), "\"/opt/my vlc/vlc\" :x");
    VLCLocation = "/usr/bin/vlc";
    // The arguments are added after one blank as they are, so a leading blank of their own gives
    // two. This is the shape of a command without an address.
    EXPECT_EQ(PlayerCommandLine(" :x"), "/usr/bin/vlc  :x");
}

TEST_F(PlayerCommandTest, TablesHoldThePlayersNames)
{
    // The index is the type or codec number stored in the task, so moving an entry would change
    // what saved tasks record.
    EXPECT_STREQ(MuxNames[1], "ps");
    EXPECT_STREQ(MuxNames[7], "ogg");
    EXPECT_STREQ(MuxNames[12], "dump");
    EXPECT_STREQ(VideoCodecNames[13], "theo");
    EXPECT_STREQ(VideoCodecNames[4], "DIV1");
    EXPECT_STREQ(AudioCodecNames[4], "a52");
    EXPECT_STREQ(AudioCodecNames[9], "fl32");
    EXPECT_EQ(FileTypeExtension(1), ".mpg");
    EXPECT_EQ(FileTypeExtension(12), "");
    // One past the last type: the lookup gives an empty text, the same as for type 12, which has
    // no extension.
    EXPECT_EQ(FileTypeExtension(13), "");
    EXPECT_EQ(FileTypeLabel(10), "MP3 Audio Files (*.mp3)");
    // The simple list holds only some of the types and has its own numbering: its entry 4 is type
    // 10. A type that is not in it, such as 5, maps back to 0.
    EXPECT_EQ(SimpleToFullType(4), 10);
    EXPECT_EQ(FullToSimpleType(12), 6);
    EXPECT_EQ(FullToSimpleType(5), 0);
    // The filters are the labels and patterns in order, "|"-separated.
    std::string full;
    // Rebuilds the filter from the per-type functions, so a label or pattern changed in one place
    // but not the other is noticed. The separator goes before each entry but the first.
    for (int32_t type = 1; type <= FileTypeCount; ++type)
        full += (type > 1 ? "|" : "") + FileTypeLabel(type) + "|" + FileTypePattern(type);
    EXPECT_EQ(full, FullTypeFilter);
    std::string simple;
    for (int32_t index = 1; index <= SimpleFileTypeCount; ++index)
        simple += (index > 1 ? "|" : "") + FileTypeLabel(SimpleToFullType(index)) + "|"
            + FileTypePattern(SimpleToFullType(index));
    EXPECT_EQ(simple, SimpleTypeFilter);
}

// The record folder: the XDG video folder, else documents, else home; each
// only when it exists.
class DefaultRecordFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Takes away any fixed folder left from another test; with one set, the lookup tested here
        // would not be reached.
        SetDefaultRecordFolderForTests("");
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        ::setenv("HOME", m_env.root().toUtf8().constData(), 1);
        m_root = m_env.root().toStdString();
        // Names both folders but creates neither, so the test decides which of them exists. Both
        // are given relative to $HOME, which now points to the temporary root.
        m_env.writeFile("config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Vids\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    }
    void TearDown() override { ::setenv("HOME", m_savedHome.c_str(), 1); }

    // A member of the fixture, so the temporary root exists before SetUp uses it and is removed
    // only after TearDown has put HOME back.
    TestEnvironment m_env;
    std::string m_savedHome;
    std::string m_root;
};

TEST_F(DefaultRecordFolder, FallsBackToDocumentsThenHome)
{
    // Neither folder exists yet, so the lookup ends at home. The expected path is cleaned first,
    // as the root may be spelled differently from the result.
    EXPECT_EQ(GetDefaultRecordFolder(), QDir::cleanPath(QString::fromStdString(m_root)).toStdString());
    // The folders are made in reverse order of preference, so each step must change the answer.
    // This also shows that the lookup goes to the disk again on each call and does not keep its
    // first result.
    QDir().mkpath(QString::fromStdString(m_root + "/Docs"));
    EXPECT_EQ(GetDefaultRecordFolder(), m_root + "/Docs");
    QDir().mkpath(QString::fromStdString(m_root + "/Vids"));
    EXPECT_EQ(GetDefaultRecordFolder(), m_root + "/Vids");
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign("news");
    task.FileType = 2;
    // A bare file name goes through the same lookup, so it lands in the video folder that was just
    // made.
    EXPECT_EQ(ResolveOutputPath(task), m_root + "/Vids/news.ts");
}

} // namespace
