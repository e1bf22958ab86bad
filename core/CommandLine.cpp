/*
 * Turns the program's arguments into a ParsedCommandLine: the first argument picks the run mode or
 * command, and that command's branch reads the rest. Nothing is thrown. The first usage error is
 * kept as text in the result while later checks may still run, so a caller has to look at error
 * before using fields that may be half filled. For --add the raw option strings are gathered
 * first, then converted one by one, and the codecs are settled against the file type once
 * everything else has passed. The free functions that convert dates, durations, repeat days, types
 * and codecs hold no parsing state and work without the Parser.
 */
#include "core/CommandLine.h"

#include "core/FileTypes.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <map>

namespace {

// One row serves both directions: Parser::run finds the kind by the typed name, CommandName finds
// the name by the kind. None has no row.
struct CommandEntry {
    const char* name;
    CommandKind kind;
};
// Names are compared whole, so --guide and --guide-update may stand in either order. A kind added
// here also needs its case in parseCommand and in CommandHelpText; without them its arguments go
// unread and its help is the program's.
constexpr CommandEntry commands[] = {
    { "--list", CommandKind::List },
    { "--add", CommandKind::Add },
    { "--remove", CommandKind::Remove },
    { "--record", CommandKind::Record },
    { "--stop", CommandKind::Stop },
    { "--check", CommandKind::Check },
    { "--history", CommandKind::History },
    { "--guide-update", CommandKind::GuideUpdate },
    { "--guide", CommandKind::Guide },
    { "--guide-search", CommandKind::GuideSearch },
    { "--record-programme", CommandKind::RecordProgramme },
    { "--rules", CommandKind::Rules },
    { "--explain", CommandKind::Explain },
};

// Positions in the codec lists, as the task record stores them.
constexpr int32_t VideoNone = 0, NoVideo = 14;
// None and NoAudio are different choices: 0 asks for no codec, 10 leaves the sound out. The
// numbers must match the positions in audioCodecNames, where mp3 is entry 2, pcm16 entry 8 and
// noaudio entry 10.
constexpr int32_t AudioNone = 0, AudioMp3 = 2, AudioPcm16 = 8, NoAudio = 10;
// The numbers FileTypeByName gives for mp3, wav and raw, the three types that settleTranscoding
// treats apart from the others.
constexpr int32_t TypeMp3 = 10, TypeWav = 11, TypeRaw = 12;

// The position is the stored value (h264 is 8, novideo is 14), so entries must not be reordered or
// inserted in the middle. They are written as normalName leaves a text, because only the typed
// side is normalised before comparing.
const char* const videoCodecNames[] = { "none", "mpeg1", "mpeg2", "mpeg4", "divx1", "divx2", "divx3", "h263", "h264",
    "wmv1", "wmv2", "wmv3", "mjpeg", "theora", "novideo" };
const char* const audioCodecNames[]
    = { "none", "mp2", "mp3", "aac", "ac3", "vorbis", "flac", "speex", "pcm16", "pcm32", "noaudio" };
// The position is the bit number in a repeat mask: mon is bit 0 (value 1), sun is bit 6 (value
// 64).
const char* const dayNames[] = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };

// "H 264", "h-264" and "H264" are one name.
std::string normalName(const std::string& text)
{
    std::string out;
    // Only ASCII letters are lowered, by arithmetic, so the locale has no say. Other bytes pass
    // unchanged, among them the commas of a day list and the dot of an extension.
    for (char c : text)
        if (c != ' ' && c != '-' && c != '_')
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// N comes from the array itself, so the search follows a list that grows. An empty text finds
// nothing, as no entry is empty.
template <size_t N> std::optional<int32_t> indexOfName(const char* const (&names)[N], const std::string& text)
{
    const std::string wanted = normalName(text);
    for (size_t i = 0; i < N; ++i)
        if (wanted == names[i])
            return static_cast<int32_t>(i);
    return std::nullopt;
}

// A whole decimal number within [low, high], nothing else (no sign for positives, no blanks).
std::optional<int32_t> wholeNumber(const std::string& text, int64_t low, int64_t high)
{
    // Ten digits keep toLongLong far from overflow and still admit the largest int32_t,
    // 2147483647.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,10}$"));
    const QString value = QString::fromStdString(text);
    if (!pattern.match(value).hasMatch())
        return std::nullopt;
    const long long number = value.toLongLong();
    // The range is tested in 64 bits before narrowing: 9999999999 passes the pattern but is
    // refused here instead of wrapping. Callers must keep low and high within int32_t.
    if (number < low || number > high)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

// Made for one parse: m_result starts at its defaults and is filled along the way, so a second
// run() would begin with leftovers.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments)
        : m_args(arguments)
    {
    }

    ParsedCommandLine run()
    {
        if (m_args.empty())
            return m_result;
        const std::string& first = m_args[0];
        // Arguments behind --help or --version are not looked at.
        if (first == "--help" || first == "-h") {
            m_result.mode = RunMode::Help;
            return m_result;
        }
        if (first == "--version") {
            m_result.mode = RunMode::Version;
            return m_result;
        }
        if (first == "--headless") {
            m_result.mode = RunMode::Headless;
            if (m_args.size() > 1) {
                // Only the argument right after --headless is examined. With an extra one the mode
                // stays Headless, so the error text is the only sign that the line was wrong.
                if (m_args[1] == "--help")
                    m_result.mode = RunMode::Help;
                else
                    fail(Text("cli.usage.extra", { first, m_args[1] }));
            }
            return m_result;
        }
        // --add=x is let through as Add so that parseAdd can refuse it with a message about --add.
        // Other commands written with an equals sign end as unknown commands below.
        for (const CommandEntry& entry : commands)
            if (first == entry.name || (entry.kind == CommandKind::Add && first.rfind("--add=", 0) == 0)) {
                m_result.mode = RunMode::Command;
                m_result.command = entry.kind;
                parseCommand();
                return m_result;
            }
        // "/MIN" and anything else a desktop entry may pass start the window;
        // an option of the command line that does not exist is a mistake.
        if (first.rfind("--", 0) == 0) {
            // The mode is Command while the command stays None, so a mistyped option is reported
            // as a failed command and does not open the window.
            m_result.mode = RunMode::Command;
            fail(Text("cli.usage.unknown-command", { first }));
            return m_result;
        }
        m_result.windowArguments = m_args;
        return m_result;
    }

private:
    // Later failures often follow from an earlier one, so the first message stays and the others
    // are dropped. Parsing goes on unless the caller of fail() returns.
    void fail(const std::string& message)
    {
        if (m_result.error.empty())
            m_result.error = message;
    }

    void parseCommand()
    {
        const std::string name = CommandName(m_result.command);
        // --help wins from any position before the other arguments are checked, even where it
        // would be an option's value, as in --add --file --help.
        for (size_t i = 1; i < m_args.size(); ++i)
            if (m_args[i] == "--help") {
                m_result.commandHelp = true;
                return;
            }
        switch (m_result.command) {
        case CommandKind::Stop:
            // --stop: every recording; --stop N: the one of row N.
            if (m_args.size() > 2)
                fail(Text("cli.usage.extra", { name, m_args[2] }));
            else if (m_args.size() == 2) {
                // Rows start at 1 because a row left at 0 stands for every recording: --stop 0 is
                // an error and does not stop them all.
                if (const auto row = wholeNumber(m_args[1], 1, std::numeric_limits<int32_t>::max()))
                    m_result.row = *row;
                else
                    fail(Text("cli.usage.bad-row", { m_args[1] }));
            }
            break;
        case CommandKind::List:
        case CommandKind::Check:
        case CommandKind::Rules:
            // m_result.json doubles as the "seen" flag: the first --json sets it, a second one
            // finds it set and becomes the error.
            for (size_t i = 1; i < m_args.size(); ++i)
                if (m_args[i] == "--json" && !m_result.json)
                    m_result.json = true;
                else
                    fail(Text(m_args[i] == "--json" ? "cli.usage.twice" : "cli.usage.extra",
                        m_args[i] == "--json" ? std::vector<std::string> { "--json" }
                                              : std::vector<std::string> { name, m_args[i] }));
            break;
        case CommandKind::History:
            parseHistory();
            break;
        case CommandKind::Remove:
        case CommandKind::Record:
            // The size counts the command itself, so 2 means exactly one argument, the row.
            if (m_args.size() != 2) {
                fail(m_args.size() < 2 ? Text("cli.usage.missing", { name, "N" })
                                       : Text("cli.usage.extra", { name, m_args[2] }));
                break;
            }
            if (const auto row = wholeNumber(m_args[1], 1, std::numeric_limits<int32_t>::max()))
                m_result.row = *row;
            else
                fail(Text("cli.usage.bad-row", { m_args[1] }));
            break;
        case CommandKind::Add:
            parseAdd();
            break;
        case CommandKind::GuideUpdate:
        case CommandKind::Guide:
        case CommandKind::GuideSearch:
        case CommandKind::RecordProgramme:
            // The returned message goes straight to fail(): an empty one leaves m_result.error
            // empty, so no test is needed here.
            fail(ParseGuideArguments(GuideCommandByName(m_args[0]), m_args, m_result.guide));
            break;
        case CommandKind::Explain:
            // The ID is stored as typed; only its presence is checked.
            if (m_args.size() != 2)
                fail(m_args.size() < 2 ? Text("cli.usage.missing", { name, "ID" })
                                       : Text("cli.usage.extra", { name, m_args[2] }));
            else
                m_result.programmeId = m_args[1];
            break;
        case CommandKind::None:
            break;
        }
    }

    // --json, --outcome NAME, --since TIME (--name=value too), each once.
    void parseHistory()
    {
        bool outcomeGiven = false;
        bool sinceGiven = false;
        for (size_t i = 1; i < m_args.size(); ++i) {
            std::string option = m_args[i];
            std::optional<std::string> value;
            // The split is at the first equals sign, so a value may contain more of them. An empty
            // value (--outcome=) still counts as given and fails later as an unknown outcome,
            // whereas no value at all makes the next argument the value.
            if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
                value = option.substr(equals + 1);
                option = option.substr(0, equals);
            }
            // --json=x carries a value, misses this branch and is reported as an extra argument.
            if (option == "--json" && !value) {
                if (m_result.json)
                    fail(Text("cli.usage.twice", { option }));
                m_result.json = true;
                continue;
            }
            if (option != "--outcome" && option != "--since") {
                fail(Text("cli.usage.extra", { "--history", m_args[i] }));
                return;
            }
            // A reference to the flag of the option at hand, so one test and one assignment serve
            // both options.
            bool& given = option == "--outcome" ? outcomeGiven : sinceGiven;
            if (given) {
                fail(Text("cli.usage.twice", { option }));
                return;
            }
            given = true;
            if (!value) {
                if (i + 1 >= m_args.size()) {
                    fail(Text("cli.usage.missing-value", { option }));
                    return;
                }
                // The next argument is taken whatever it looks like, and i steps past it: in
                // --outcome --json the outcome is "--json", which is then refused.
                value = m_args[++i];
            }
            if (option == "--outcome") {
                static const char* const outcomes[] = { "done", "short", "failed", "missed", "stopped" };
                bool known = false;
                for (const char* outcome : outcomes)
                    known = known || *value == outcome;
                if (!known)
                    fail(Text("cli.usage.bad-outcome", { *value }));
                m_result.historyOutcome = *value;
            } else if (const auto since = ParseLocalDateTime(*value)) {
                m_result.historySince = *since;
            } else {
                fail(Text("cli.usage.bad-date", { *value }));
            }
        }
    }

    // --name value or --name=value.
    void parseAdd()
    {
        // Strings are only collected in the loop and converted after it, so options may come in
        // any order and checks that span two options see both.
        std::map<std::string, std::string> values;
        bool deinterlace = false;
        static const std::array<const char*, 13> valued
            = { "--channel", "--start", "--duration", "--end", "--file", "--type", "--audio-track", "--repeat",
                  "--video-codec", "--audio-codec", "--video-bitrate", "--audio-bitrate", "--audio-channels" };
        std::vector<std::string> args(m_args.begin(), m_args.end());
        if (args[0].rfind("--add=", 0) == 0) {
            fail(Text("cli.usage.unknown-option", { "--add", args[0] }));
            return;
        }
        for (size_t i = 1; i < args.size(); ++i) {
            std::string option = args[i];
            std::optional<std::string> value;
            if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
                value = option.substr(equals + 1);
                option = option.substr(0, equals);
            }
            // This switch is not counted, so repeating it changes nothing; --deinterlace=1 has a
            // value and fails as an unknown option.
            if (option == "--deinterlace" && !value) {
                deinterlace = true;
                continue;
            }
            bool known = false;
            for (const char* name : valued)
                known = known || option == name;
            if (!known) {
                fail(Text("cli.usage.unknown-option", { "--add", args[i] }));
                return;
            }
            if (!value) {
                if (i + 1 >= args.size()) {
                    fail(Text("cli.usage.missing-value", { option }));
                    return;
                }
                value = args[++i];
            }
            // A repeated option is refused, the last one does not win. Both spellings share a key,
            // so --file a.ts --file=b.ts is caught too.
            if (values.count(option)) {
                fail(Text("cli.usage.twice", { option }));
                return;
            }
            values[option] = *value;
        }

        AddTaskOptions& add = m_result.add;
        // Missing options return at once. From the conversions on, a bad value only records its
        // error and the remaining options are still read.
        for (const char* required : { "--channel", "--start", "--file" })
            if (!values.count(required)) {
                fail(Text("cli.usage.missing", { "--add", required }));
                return;
            }
        // count() is 0 or 1 in a map, so equal counts mean neither or both, and the message tells
        // the two apart.
        if (values.count("--duration") == values.count("--end")) {
            fail(Text(values.count("--duration") ? "cli.usage.duration-and-end" : "cli.usage.missing",
                { "--add", "--duration | --end" }));
            return;
        }
        add.channel = values["--channel"];
        if (add.channel.empty())
            fail(Text("cli.usage.missing-value", { "--channel" }));
        add.file = values["--file"];
        if (add.file.empty())
            fail(Text("cli.usage.missing-value", { "--file" }));

        if (const auto start = ParseLocalDateTime(values["--start"]))
            add.start = *start;
        else
            fail(Text("cli.usage.bad-date", { values["--start"] }));
        // OLE dates count days, so a start at 22:00 and an end at 01:30 the next day differ by 3.5
        // / 24, about 0.146, and pass; an end equal to the start or 24 hours later does not. The
        // comparison waits for an error-free result, because a bad --start leaves add.start at 0
        // and would make a good end look wrong.
        if (values.count("--duration")) {
            if (const auto seconds = ParseDuration(values["--duration"]))
                add.durationSeconds = *seconds;
            else
                fail(Text("cli.usage.bad-duration", { values["--duration"] }));
        } else if (const auto end = ParseLocalDateTime(values["--end"])) {
            // The editor's duration box holds less than a day.
            if (m_result.error.empty() && !(*end > add.start && *end - add.start < 1.0))
                fail(Text("cli.usage.bad-end", { values["--end"] }));
            add.end = *end;
        } else {
            fail(Text("cli.usage.bad-date", { values["--end"] }));
        }

        // A given type beats the extension: --file a.ts --type mp4 yields 5, not 2.
        if (values.count("--type")) {
            add.fileType = FileTypeByName(values["--type"]);
            if (!add.fileType)
                fail(Text("cli.usage.bad-type", { values["--type"] }));
        } else {
            add.fileType = FileTypeByExtension(add.file);
            if (!add.fileType && !add.file.empty())
                fail(Text("cli.usage.no-type", { add.file }));
        }
        numberOption(values, "--audio-track", 1, 99, add.audioTrack);
        numberOption(values, "--video-bitrate", 1, 1000000, add.videoBitrate);
        numberOption(values, "--audio-bitrate", 1, 10000, add.audioBitrate);
        numberOption(values, "--audio-channels", 1, 8, add.audioChannels);
        if (values.count("--repeat")) {
            if (const auto mask = ParseRepeatDays(values["--repeat"]))
                add.repeatMask = *mask;
            else
                fail(Text("cli.usage.bad-repeat", { values["--repeat"] }));
        }
        if (values.count("--video-codec")) {
            add.videoCodec = VideoCodecByName(values["--video-codec"]);
            if (!add.videoCodec)
                fail(Text("cli.usage.bad-codec", { "--video-codec", values["--video-codec"] }));
        }
        if (values.count("--audio-codec")) {
            add.audioCodec = AudioCodecByName(values["--audio-codec"]);
            if (!add.audioCodec)
                fail(Text("cli.usage.bad-codec", { "--audio-codec", values["--audio-codec"] }));
        }
        add.deinterlace = deinterlace;
        // settleTranscoding dereferences add.fileType, which is sure to hold a value only when no
        // check has failed.
        if (m_result.error.empty())
            settleTranscoding(values);
    }

    void numberOption(
        std::map<std::string, std::string>& values, const char* option, int32_t low, int32_t high, int32_t& target)
    {
        // An absent option leaves the target at the default from AddTaskOptions.
        if (!values.count(option))
            return;
        if (const auto number = wholeNumber(values[option], low, high))
            target = *number;
        else
            fail(Text("cli.usage.bad-number", { option, values[option], std::to_string(low), std::to_string(high) }));
    }

    // The editor's rules (advanced mode): raw files are not transcoded; MP3
    // and WAV files carry no video and their own audio codec.
    void settleTranscoding(std::map<std::string, std::string>& values)
    {
        AddTaskOptions& add = m_result.add;
        const int32_t type = *add.fileType;
        const std::string typeName = FileTypeLabel(type);
        // An option that was not given counts as none (0) from here on, and both codecs hold a
        // number when this method ends.
        int32_t video = add.videoCodec.value_or(VideoNone);
        int32_t audio = add.audioCodec.value_or(AudioNone);
        if (type == TypeRaw) {
            if (video != VideoNone || audio != AudioNone)
                fail(Text("cli.usage.raw-transcoded", { typeName }));
        } else if (type == TypeMp3 || type == TypeWav) {
            // --type wav without codecs ends as video 14 and audio 8. With --audio-codec mp3 the
            // audio is 2, neither none nor 8, and the command fails.
            const int32_t ownAudio = type == TypeMp3 ? AudioMp3 : AudioPcm16;
            if (video != VideoNone && video != NoVideo)
                fail(Text("cli.usage.audio-type-video", { typeName, values["--video-codec"] }));
            if (audio != AudioNone && audio != ownAudio)
                fail(Text("cli.usage.audio-type-codec", { typeName, values["--audio-codec"] }));
            video = NoVideo;
            audio = ownAudio;
        } else if (video == NoVideo && audio == NoAudio) {
            fail(Text("cli.usage.nothing-recorded"));
        }
        // Deinterlacing needs a video codec that is really used. The test follows the type rules
        // because they have set video to NoVideo for MP3 and WAV by now, so --type mp3
        // --deinterlace fails as well.
        if (add.deinterlace && (video == VideoNone || video == NoVideo))
            fail(Text("cli.usage.deinterlace"));
        add.videoCodec = video;
        add.audioCodec = audio;
    }

    // A reference, not a copy: the vector must outlive the Parser, as it does in ParseCommandLine,
    // where the Parser lasts for one expression.
    const std::vector<std::string>& m_args;
    ParsedCommandLine m_result;
};

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).run();
}

std::string CommandName(CommandKind command)
{
    for (const CommandEntry& entry : commands)
        if (entry.kind == command)
            return entry.name;
    return {};
}

std::string ProgramHelpText()
{
    return Text("cli.help");
}

std::string CommandHelpText(CommandKind command)
{
    switch (command) {
    case CommandKind::List:
        return Text("cli.help.list");
    case CommandKind::Add:
        return Text("cli.help.add");
    case CommandKind::Remove:
        return Text("cli.help.remove");
    case CommandKind::Record:
        return Text("cli.help.record");
    case CommandKind::Stop:
        return Text("cli.help.stop");
    case CommandKind::Check:
        return Text("cli.help.check");
    case CommandKind::History:
        return Text("cli.help.history");
    case CommandKind::GuideUpdate:
    case CommandKind::Guide:
    case CommandKind::GuideSearch:
    case CommandKind::RecordProgramme:
        // The guide's commands are looked up by their typed name, so the kind goes back through
        // CommandName to get the key that parseCommand uses.
        return GuideCommandHelp(GuideCommandByName(CommandName(command)));
    case CommandKind::Rules:
        return Text("rules.help.rules");
    case CommandKind::Explain:
        return Text("rules.help.explain");
    case CommandKind::None:
        break;
    }
    return ProgramHelpText();
}

std::optional<TDateTime> ParseLocalDateTime(const std::string& text)
{
    // The pattern fixes the number of digits, so 2024-5-1 is refused here; a month 13 or an hour
    // 25 fits it and is caught by isValid below.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})[ T]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
        match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A wall-clock time that the clock skips (spring forward) does not exist.
    const QDateTime moment(date, time);
    // For a skipped time QDateTime may be invalid or carry a shifted time, so both are tested:
    // 02:30 that comes back as 03:30 is refused.
    if (!moment.isValid() || moment.time() != time)
        return std::nullopt;
    return ToOleDate(moment);
}

std::optional<int32_t> ParseDuration(const std::string& text)
{
    // Two fields are hours and minutes, never minutes and seconds: 1:30 is 5400 seconds.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    const int seconds = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (minutes > 59 || seconds > 59)
        return std::nullopt;
    // At most 99:59:59, or 359999, so int cannot overflow. 24:00 gives 86400 and fails the next
    // test.
    const int total = hours * 3600 + minutes * 60 + seconds;
    // The editor's duration box: more than nothing, less than a day.
    if (total <= 0 || total >= 86400)
        return std::nullopt;
    return total;
}

std::optional<uint8_t> ParseRepeatDays(const std::string& text)
{
    // Blanks vanish as well, so "Mon, Wed" reads like "mon,wed".
    const std::string value = normalName(text);
    if (value == "once")
        return uint8_t { 0 };
    if (value == "daily")
        return RepeatDaysMask;
    // Bits 0 to 4, mon to fri; 0x60 below is bits 5 and 6, sat and sun.
    if (value == "weekdays")
        return uint8_t { 0x1F };
    if (value == "weekends")
        return uint8_t { 0x60 };
    uint8_t mask = 0;
    // "mon,wed,fri" becomes 1 + 4 + 16 = 21, and a day named twice sets the same bit again. An
    // empty text or a stray comma yields an empty name, which matches no day and refuses the whole
    // text.
    const QStringList days = QString::fromStdString(value).split(QLatin1Char(','));
    for (const QString& day : days) {
        const auto index = indexOfName(dayNames, day.toStdString());
        if (!index)
            return std::nullopt;
        mask = static_cast<uint8_t>(mask | (1u << *index));
    }
    return mask;
}

std::string FormatLocalDateTime(TDateTime value)
{
    return FromOleDate(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string FormatRepeatDays(uint8_t mask)
{
    // Foreign bits go first, so a value made only of them reads as "once".
    mask &= RepeatDaysMask;
    if (mask == 0)
        return "once";
    std::string out;
    // 21 comes out as "mon,wed,fri", which ParseRepeatDays turns back into 21. The group words are
    // not produced: 0x60 is written "sat,sun".
    for (int day = 0; day < 7; ++day)
        if (mask & (1u << day))
            out.append(out.empty() ? "" : ",").append(dayNames[day]);
    return out;
}

std::optional<int32_t> FileTypeByName(const std::string& name)
{
    // Several spellings share a number, and keys must be in normalName's form: "MPEG-TS" is looked
    // up as "mpegts" and gives 2.
    static const std::map<std::string, int32_t> names = { { "mpg", 1 }, { "ps", 1 }, { "mpegps", 1 }, { "ts", 2 },
        { "mpegts", 2 }, { "mpv", 3 }, { "es", 3 }, { "mpeges", 3 }, { "mpeg1", 4 }, { "mp4", 5 }, { "mpeg4", 5 },
        { "avi", 6 }, { "ogm", 7 }, { "asf", 8 }, { "mov", 9 }, { "mp3", 10 }, { "wav", 11 }, { "raw", 12 } };
    if (const auto number = wholeNumber(name, 1, FileTypeCount))
        return number;
    const auto found = names.find(normalName(name));
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

std::optional<int32_t> FileTypeByExtension(const std::string& fileName)
{
    // The folders are cut off first, so the dot in /tv.rec/news is not taken for an extension.
    const size_t slash = fileName.rfind('/');
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // A dot in first place marks a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    // The dot stays in the compared text, and lowering makes NEWS.TS equal to news.ts.
    const std::string extension = normalName(base.substr(dot));
    // ".mpg" is the first type that carries it, MPEG-PS, as the save dialog's default.
    for (int32_t type = 1; type < FileTypeCount; ++type)
        if (extension == FileTypeExtension(type))
            return type;
    return std::nullopt;
}

std::optional<int32_t> VideoCodecByName(const std::string& name)
{
    return indexOfName(videoCodecNames, name);
}

std::optional<int32_t> AudioCodecByName(const std::string& name)
{
    // An unknown name gives an empty optional, which parseAdd can tell from "none", a valid 0.
    return indexOfName(audioCodecNames, name);
}
