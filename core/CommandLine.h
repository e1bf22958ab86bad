#pragma once

// Velnaro's command line: how the program runs (the window, --headless) and
// the task commands that a script gives (--list, --add, --remove N,
// --record N, --stop [N], --check, --history). Parsing only checks the form of
// the arguments; what needs the tables (a channel's name, a row) is checked
// where the command runs (sched/TaskCommands.h).

#include "core/GuideCommandLine.h"
#include "core/OleDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit codes of every command (fixed): 0 done, 2 a usage error (a bad
// argument: nothing was changed). 1: --check found a problem, or the command
// could not be carried out now (the task list is full, the file cannot be
// written, no copy runs to record, the running copy does not answer).
inline constexpr int ExitDone = 0;
inline constexpr int ExitNotDone = 1;
inline constexpr int ExitUsage = 2;

enum class RunMode {
    Window, // no command: the task list window ("/MIN" as the first argument hides it)
    Headless, // --headless
    Command, // one of the task commands
    Help, // --help without a command
    Version, // --version
};

enum class CommandKind {
    None,
    List,
    Add,
    Remove,
    Record,
    Stop,
    Check,
    History,
    // The guide's (core/GuideCommandLine.h)
    GuideUpdate,
    Guide,
    GuideSearch,
    RecordProgramme,
    // The rules' (core/GuideRule.h)
    Rules,
    Explain,
};

// What --add gives; values left empty take the task editor's defaults.
struct AddTaskOptions {
    std::string channel; // a name of the channel list, or its 1-based number
    TDateTime start = 0;
    std::optional<int32_t> durationSeconds; // --duration, 1 s to 23:59:59
    std::optional<TDateTime> end; // --end, after the start and less than a day later
    std::string file;
    std::optional<int32_t> fileType; // 1..12 (core/FileTypes.h); else from the file's extension
    int32_t audioTrack = 1;
    uint8_t repeatMask = 0; // core/TaskWindow.h
    std::optional<int32_t> videoCodec; // 0..14 as the task record stores it
    std::optional<int32_t> audioCodec; // 0..10
    int32_t videoBitrate = 4096; // kbit/s
    int32_t audioBitrate = 192;
    int32_t audioChannels = 2;
    bool deinterlace = false;
};

struct ParsedCommandLine {
    RunMode mode = RunMode::Window;
    CommandKind command = CommandKind::None;
    bool commandHelp = false; // --help after a command: its help, nothing done
    bool json = false; // --json of --list, --check and --history
    // --history's filters: one outcome (done, short, failed, missed, stopped;
    // empty for all), and recordings that began at or after a time.
    std::string historyOutcome;
    std::optional<TDateTime> historySince;
    int32_t row = 0; // --remove N, --record N, --stop N (0: --stop alone, every recording)
    AddTaskOptions add;
    GuideCommandOptions guide; // the guide's commands
    std::string programmeId; // --explain ID
    std::vector<std::string> windowArguments; // what the window copy looks at ("/MIN")
    std::string error; // a usage error, in the interface language; empty when none
};

// Parses the arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The command's name as it is typed ("--add"); "" for None.
std::string CommandName(CommandKind command);

// The help texts: the program's, and one command's.
std::string ProgramHelpText();
std::string CommandHelpText(CommandKind command);

// "YYYY-MM-DD HH:MM:SS" (or without the seconds) as a local OLE date; none
// for anything else, a date that does not exist included.
std::optional<TDateTime> ParseLocalDateTime(const std::string& text);
// "H:MM:SS" or "H:MM" as seconds; none for anything else (a sign included).
std::optional<int32_t> ParseDuration(const std::string& text);
// "once", "daily", "weekdays", "weekends" or days such as "mon,wed,fri".
std::optional<uint8_t> ParseRepeatDays(const std::string& text);
// A local OLE date as "YYYY-MM-DD HH:MM:SS"; a repeat mask as "once" or "mon,tue".
std::string FormatLocalDateTime(TDateTime value);
std::string FormatRepeatDays(uint8_t mask);

// Names of the file types and codecs as the command line takes them.
std::optional<int32_t> FileTypeByName(const std::string& name); // "ts", "mp4", ... or 1..12
std::optional<int32_t> FileTypeByExtension(const std::string& fileName);
std::optional<int32_t> VideoCodecByName(const std::string& name); // "none", "h264", ... "novideo"
std::optional<int32_t> AudioCodecByName(const std::string& name); // "none", "mp3", ... "noaudio"
