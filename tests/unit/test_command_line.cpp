// The command line's parsing: which mode, which command, and every argument
// checked for its form before anything runs; the task record --add builds
// from it by the editor's rules.
#include "TestEnvironment.h"

#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/TaskWindow.h"
#include "sched/TaskCommands.h"

#include <QDateTime>

namespace {

// The arguments start with the first real one; the program's name is not among them.
ParsedCommandLine parse(std::vector<std::string> arguments)
{
    return ParseCommandLine(arguments);
}

// Gives a complete, valid --add command with some options changed, so a test states only what it
// is about. extra is a flat list of option and value pairs; a last option without a value is
// ignored, so a flag needs an empty string after it.
std::vector<std::string> addWith(std::vector<std::string> extra)
{
    std::vector<std::string> arguments
        = { "--add", "--channel", "News", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file", "a.ts" };
    // A later value of an option given here replaces the default one.
    for (size_t i = 0; i + 1 < extra.size(); i += 2) {
        bool replaced = false;
        // Index 0 is --add, so the default options sit at 1, 3, 5 and 7 with their values right
        // after them. Anything new is appended behind them, so they keep these places even after a
        // flag without a value.
        for (size_t k = 1; k + 1 < arguments.size(); k += 2)
            if (arguments[k] == extra[i]) {
                // An empty value is put in as it is: { "--channel", "" } gives a command with an
                // empty channel name.
                arguments[k + 1] = extra[i + 1];
                replaced = true;
            }
        if (!replaced) {
            arguments.push_back(extra[i]);
            // For an option that is not among the defaults, an empty value means a bare flag: {
            // "--deinterlace", "" } appends one argument, not two.
            if (!extra[i + 1].empty())
                arguments.push_back(extra[i + 1]);
        }
    }
    return arguments;
}

} // namespace

// The first argument alone decides the mode, and /MIN is taken in either case. Every row is a
// valid command line, so the error has to stay empty too.
TEST(CommandLineModes, WhatTheFirstArgumentSelects)
{
    const struct {
        std::vector<std::string> arguments;
        RunMode mode;
        CommandKind command;
    } cases[] = {
        { {}, RunMode::Window, CommandKind::None },
        { { "/MIN" }, RunMode::Window, CommandKind::None },
        { { "/min", "--list" }, RunMode::Window, CommandKind::None }, // only the first argument counts
        { { "-MIN" }, RunMode::Window, CommandKind::None },
        { { "--headless" }, RunMode::Headless, CommandKind::None },
        { { "--help" }, RunMode::Help, CommandKind::None },
        { { "--version" }, RunMode::Version, CommandKind::None },
        { { "--list" }, RunMode::Command, CommandKind::List },
        { { "--remove", "3" }, RunMode::Command, CommandKind::Remove },
        { { "--record", "1" }, RunMode::Command, CommandKind::Record },
        { { "--stop" }, RunMode::Command, CommandKind::Stop },
        { { "--stop", "2" }, RunMode::Command, CommandKind::Stop },
        { { "--check" }, RunMode::Command, CommandKind::Check },
        { { "--history", "--json" }, RunMode::Command, CommandKind::History },
    };
    for (const auto& item : cases) {
        const ParsedCommandLine parsed = parse(item.arguments);
        EXPECT_EQ(parsed.mode, item.mode) << ::testing::PrintToString(item.arguments);
        EXPECT_EQ(parsed.command, item.command) << ::testing::PrintToString(item.arguments);
        EXPECT_EQ(parsed.error, "") << ::testing::PrintToString(item.arguments);
    }
    EXPECT_TRUE(parse({ "--history", "--json" }).json);
    EXPECT_TRUE(parse({ "--list", "--json" }).json);
    EXPECT_TRUE(parse({ "--check", "--json" }).json);
    EXPECT_FALSE(parse({ "--list" }).json);
    // The history's filters, in any order, with "=" or apart.
    const ParsedCommandLine history
        = parse({ "--history", "--since=2031-03-04 20:15", "--json", "--outcome", "missed" });
    // The time was given without seconds and is read as 20:15:00.
    EXPECT_EQ(history.error, "");
    EXPECT_TRUE(history.json);
    EXPECT_EQ(history.historyOutcome, "missed");
    ASSERT_TRUE(history.historySince.has_value());
    EXPECT_EQ(FormatLocalDateTime(*history.historySince), "2031-03-04 20:15:00");
    // A filter that was not given stays unset, or empty for the outcome, so that it can be told
    // from one that was.
    EXPECT_FALSE(parse({ "--history" }).historySince.has_value());
    EXPECT_EQ(parse({ "--history" }).historyOutcome, "");
    EXPECT_EQ(parse({ "--remove", "3" }).row, 3);
    // --stop alone stops every recording (row 0), --stop N the one of row N.
    EXPECT_EQ(parse({ "--stop" }).row, 0);
    EXPECT_EQ(parse({ "--stop", "12" }).row, 12);
    // Asking for a command's help is honoured even next to an unknown option.
    EXPECT_TRUE(parse({ "--add", "--bogus", "--help" }).commandHelp);
}

// Only the presence of an error is checked, not its text. Rows made with addWith are valid apart
// from the options named in them, so the error must come from those.
TEST(CommandLineModes, UsageErrors)
{
    // --stop 0 is refused although a bare --stop yields row 0: stopping everything can't be asked
    // for by number. 2031 is no leap year, so February 29 does not exist in it. --deinterlace is
    // refused next to the defaults alone, while ValuesAndTheEditorsRules accepts it together with
    // a video codec.
    const std::vector<std::vector<std::string>> cases = {
        { "--frobnicate" },
        { "--headless", "--list" },
        { "--list", "x" },
        { "--remove" },
        { "--remove", "1", "2" },
        { "--remove", "0" },
        { "--remove", "-1" },
        { "--remove", "1x" },
        { "--remove", "99999999999" },
        { "--stop", "0" },
        { "--stop", "-1" },
        { "--stop", "two" },
        { "--stop", "1", "2" },
        { "--stop", "--json" },
        { "--history", "--xml" },
        { "--history", "--outcome", "ok" },
        { "--history", "--outcome", "DONE" },
        { "--history", "--outcome" },
        { "--history", "--outcome=" },
        { "--history", "--since", "2031-03-04" },
        { "--history", "--since", "2031-02-30 10:00:00" },
        { "--history", "--since" },
        { "--history", "--since", "2031-03-04 10:00", "--since", "2031-03-05 10:00" },
        { "--history", "--json", "--json" },
        { "--list", "--json", "--json" },
        { "--check", "--json", "x" },
        { "--stop", "--json" },
        { "--add" },
        addWith({ "--channel", "" }),
        addWith({ "--start", "2031-03-04" }),
        addWith({ "--start", "2031-13-01 10:00" }),
        addWith({ "--start", "2031-02-29 10:00" }),
        addWith({ "--start", "2031-03-04 24:00" }),
        addWith({ "--start", " 2031-03-04 10:00" }),
        addWith({ "--duration", "0:00:00" }),
        addWith({ "--duration", "24:00:00" }),
        addWith({ "--duration", "1:60" }),
        addWith({ "--duration", "+1:00" }),
        addWith({ "--duration", "1h" }),
        addWith({ "--end", "2031-03-04 21:00" }), // both --duration and --end
        addWith({ "--type", "mkv" }),
        addWith({ "--type", "13" }),
        addWith({ "--audio-track", "0" }),
        addWith({ "--audio-bitrate", "abc" }),
        addWith({ "--repeat", "mon,funday" }),
        addWith({ "--video-codec", "vp9" }),
        addWith({ "--file", "x.mp3", "--audio-codec", "aac" }),
        addWith({ "--file", "x.wav", "--video-codec", "h264" }),
        addWith({ "--type", "raw", "--audio-codec", "mp3" }),
        addWith({ "--video-codec", "novideo", "--audio-codec", "noaudio" }),
        addWith({ "--deinterlace", "" }),
        { "--add", "--channel", "News", "--channel", "Other", "--start", "2031-03-04 20:15:00", "--duration", "1:00",
            "--file", "a.ts" },
    };
    for (const auto& arguments : cases) {
        const ParsedCommandLine parsed = parse(arguments);
        EXPECT_NE(parsed.error, "") << ::testing::PrintToString(arguments);
    }
}

// Checks what the parser fills in by itself: the file type from the extension, and codecs that
// suit that type.
TEST(CommandLineAdd, ValuesAndTheEditorsRules)
{
    ParsedCommandLine parsed = parse(addWith({ "--file", "/v/a.mp3", "--repeat", "weekends", "--audio-track", "3" }));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.add.fileType, 10);
    EXPECT_EQ(parsed.add.videoCodec, 14); // MP3 carries no video...
    EXPECT_EQ(parsed.add.audioCodec, 2); // ... and its own audio codec
    // Monday is bit 0, so Saturday and Sunday are bits 5 and 6: 0x20 + 0x40 = 0x60.
    EXPECT_EQ(parsed.add.repeatMask, 0x60);
    EXPECT_EQ(parsed.add.audioTrack, 3);
    EXPECT_EQ(parsed.add.durationSeconds, 3600);

    // The name "a" has no extension to go by, so the type comes from --type alone.
    parsed = parse(addWith({ "--file", "a", "--type", "raw" }));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.add.fileType, 12);
    EXPECT_EQ(parsed.add.videoCodec, 0);
    EXPECT_EQ(parsed.add.audioCodec, 0);

    // The codec's name contains a blank and must arrive as one argument.
    parsed = parse(addWith({ "--video-codec", "H 264", "--deinterlace", "", "--video-bitrate", "2000" }));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.add.videoCodec, 8);
    EXPECT_TRUE(parsed.add.deinterlace);
    EXPECT_EQ(parsed.add.videoBitrate, 2000);

    // Here the end is given instead of a duration, and the options use "=" throughout.
    parsed = parse({ "--add", "--channel=News", "--start=2031-03-04 20:15", "--end=2031-03-05 01:00", "--file=x.mpg" });
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.add.fileType, 1); // .mpg: MPEG-PS, the first type with it
    ASSERT_TRUE(parsed.add.end);
    // Times are counted in days: from 20:15 to 01:00 the next day is 4.75 hours, or 4.75 / 24. The
    // tolerance of 1e-9 days is below a tenth of a millisecond.
    EXPECT_NEAR(*parsed.add.end - parsed.add.start, 4.75 / 24, 1e-9);
}

TEST(CommandLineAdd, TextsOfTimesAndDays)
{
    EXPECT_EQ(ParseDuration("0:00:01"), 1);
    EXPECT_EQ(ParseDuration("23:59:59"), 86399);
    // Two parts are hours and minutes, not minutes and seconds: 1:30 is 90 minutes, or 5400
    // seconds.
    EXPECT_EQ(ParseDuration("1:30"), 5400);
    EXPECT_EQ(ParseDuration("-0:30"), std::nullopt);
    EXPECT_EQ(ParseRepeatDays("once"), 0);
    // Monday is bit 0 and Sunday bit 6: 0x01 + 0x40 = 0x41. FormatRepeatDays turns the same mask
    // back into text below.
    EXPECT_EQ(ParseRepeatDays("Mon,Sun"), 0x41);
    EXPECT_EQ(ParseRepeatDays("daily"), 0x7F);
    // An empty text is an error, unlike "once", which is a valid mask of 0; callers have to tell
    // the two apart.
    EXPECT_EQ(ParseRepeatDays(""), std::nullopt);
    EXPECT_EQ(FormatRepeatDays(0x41), "mon,sun");
    EXPECT_EQ(FormatRepeatDays(0x80), "once"); // bit 7 is not a day
    const auto start = ParseLocalDateTime("2031-03-04 20:15:07");
    ASSERT_TRUE(start);
    EXPECT_EQ(FormatLocalDateTime(*start), "2031-03-04 20:15:07");
    EXPECT_EQ(FileTypeByExtension("/v/x.TS"), 2);
    // The dot belongs to the directory, so the file itself has no extension.
    EXPECT_EQ(FileTypeByExtension("/v.d/x"), std::nullopt);
    // A name that only starts with a dot has no extension either.
    EXPECT_EQ(FileTypeByExtension(".ts"), std::nullopt);
}

// Gives BuildTaskRecord a known channel list to look names up in. The third channel is called "7"
// so that a name and a number can compete.
class TaskRecordTest : public ProgramTest {
protected:
    void SetUp() override
    {
        // The base class prepares its environment before the list is read.
        ProgramTest::SetUp();
        ReadChannelList("#EXTM3U\n#EXTINF:0,News\nudp://@1\n#EXTINF:0,\xC4\x8Crno\nudp://@2\n#EXTINF:0,7\nudp://@3\n");
    }
};

// The name is tried first and the number after it: "7" finds channel 3 by name, while "3" is
// nobody's name and so counts as a number. 4 is past the end of the list and 0 below its start;
// both are errors.
TEST_F(TaskRecordTest, TheChannelByNameOrNumber)
{
    const struct {
        const char* given;
        int32_t channel;
    } cases[] = {
        { "News", 1 },
        { "news", 1 }, // without regard to case
        { "\xC4\x8Drno", 2 }, // č and Č
        { "2", 2 },
        { "7", 3 }, // a channel named "7" before channel number 7
        { "3", 3 },
        { "4", 0 },
        { "0", 0 },
        { "Nope", 0 },
    };
    for (const auto& item : cases) {
        // The channel is set after parsing, so the parser has no say in it and only the lookup is
        // tested.
        AddTaskOptions options = parse(addWith({})).add;
        options.channel = item.given;
        const BuiltTask built = BuildTaskRecord(options);
        // A channel of 0 in the table means that building the record must fail.
        EXPECT_EQ(built.error.empty(), item.channel != 0) << item.given << ": " << built.error;
        if (item.channel != 0) {
            EXPECT_EQ(built.task.Channel, item.channel) << item.given;
        }
    }
}

// Follows one command from its arguments to the stored record. The bitrates are not among the
// arguments, so 4096 and 192 are the values filled in when none are given.
TEST_F(TaskRecordTest, TheRecordAsTheEditorStoresIt)
{
    const ParsedCommandLine parsed = parse(
        addWith({ "--file", "/v/a.mp4", "--repeat", "mon,wed", "--audio-codec", "aac", "--audio-channels", "6" }));
    ASSERT_EQ(parsed.error, "");
    const BuiltTask built = BuildTaskRecord(parsed.add);
    ASSERT_EQ(built.error, "");
    EXPECT_EQ(built.task.FileName.str(), "/v/a.mp4");
    EXPECT_EQ(built.task.FileType, 5);
    EXPECT_EQ(built.task.AudioCodec, 3);
    EXPECT_EQ(built.task.AudioChannels, 6);
    EXPECT_EQ(built.task.VideoBitrate, 4096);
    EXPECT_EQ(built.task.AudioBitrate, 192);
    // Monday is bit 0 and Wednesday bit 2: 1 + 4 = 5.
    EXPECT_EQ(RepeatMask(built.task), 0x05);
    // The default duration of one hour becomes an end time 1/24 of a day after the start.
    EXPECT_NEAR(built.task.EndTime - built.task.StartTime, 1.0 / 24, 1e-9);

    // A directory without a file name, a name with braces and a bare extension are all refused.
    // The other options are copied from the command that worked above, so the file name alone
    // causes the error.
    for (const char* name : { "/v/", "/v/{x}.ts", "/v/.ts" }) {
        AddTaskOptions options = parsed.add;
        options.file = name;
        EXPECT_NE(BuildTaskRecord(options).error, "") << name;
    }
}
