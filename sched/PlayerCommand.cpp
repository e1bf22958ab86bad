#include "sched/PlayerCommand.h"

#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/Settings.h"
#include "core/TaskWindow.h"
#include "platform/CommandLineSplit.h"
#include "platform/ExecutableSearch.h"
#include "sched/PlayerProgram.h"

const std::array<const char*, 13> MuxNames { "", "ps", "ts", "es", "mpeg1", "mp4", "avi", "ogg", "asf", "mov", "raw",
    "wav", "dump" };

const std::array<const char*, 14> VideoCodecNames { "", "mp1v", "mp2v", "mp4v", "DIV1", "DIV2", "DIV3", "H263", "H264",
    "WMV1", "WMV2", "WMV3", "MJPG", "theo" };

const std::array<const char*, 10> AudioCodecNames { "", "mp2a", "mp3", "mp4a", "a52", "vorb", "flac", "spx", "s16l",
    "fl32" };

namespace {

constexpr int32_t NoVideo = 14;
constexpr int32_t NoAudio = 10;

std::string Decimal(int64_t value)
{
    return std::to_string(value);
}

// The file type the builder works with: one outside the list records as MPEG-TS.
int32_t EffectiveFileType(int32_t fileType)
{
    return fileType >= 1 && fileType <= FileTypeCount ? fileType : 2;
}

size_t LastComponentStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// F with its extension (from the last "." of its last component) replaced by
// ".mpa", or ".mpa" appended when it has none. A name that already ends in
// ".mpa" would give the audio file the video file's name: it gets ".mpa" added.
std::string AudioStreamPath(const std::string& path)
{
    const size_t start = LastComponentStart(path);
    const size_t dot = path.rfind('.');
    std::string audio = (dot == std::string::npos || dot < start) ? path + ".mpa" : path.substr(0, dot) + ".mpa";
    if (audio == path)
        audio += ".mpa";
    return audio;
}

// The characters that VLC's option chain reads as syntax in an unquoted value
// (or trims), so that the name must be passed in the chain's own quotes.
bool NeedsChainQuoting(const std::string& path)
{
    if (path.find_first_of(",\"'\\") != std::string::npos)
        return true;
    return !path.empty() && (path.back() == ' ' || path.back() == '\t');
}

// The escaping of VLC's option chain (config_StringUnescape reverses it).
std::string ChainEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '\'')
            out += '\\';
        out += c;
    }
    return out;
}

// The text for Q + F + Q inside the stream-output chain, which is nested in
// duplicate{...}: VLC unescapes the value once per level. An ordinary name
// is written as it stands; the Windows split then removes the quotes and VLC
// reads the unquoted value, exactly as the player reads it on Windows.
std::string ChainFileText(std::string path)
{
    for (char& c : path) {
        if (c == '{')
            c = '(';
        else if (c == '}')
            c = ')';
    }
    if (!NeedsChainQuoting(path))
        return '"' + path + '"';
    // The player must see dst="<escaped twice>": quotes that survive the
    // Windows split are written \" inside a quoted part.
    const std::string chainValue = '"' + ChainEscape(ChainEscape(path)) + '"';
    return '"' + EscapeInsideQuotes(chainValue) + '"';
}

// Q + F + Q for a plain option value (":demuxdump-file="): only the Windows
// split applies.
std::string OptionFileText(const std::string& path)
{
    return '"' + EscapeInsideQuotes(path) + '"';
}

const TTaskRecord* TaskAt(int index)
{
    if (index < 1 || index > MaxTasks)
        return nullptr;
    return &TaskTable[static_cast<size_t>(index)];
}

} // namespace

std::string ResolveOutputPath(const TTaskRecord& task)
{
    std::string path = task.FileName.str();
    if (path.find('.', LastComponentStart(path)) == std::string::npos)
        path += FileTypeExtension(EffectiveFileType(task.FileType));
    if (RepeatMask(task) != 0) {
        // Each occurrence of a repeating task into its own file: "<stem> YYYY-MM-DD.<ext>".
        const std::string date = FromOleDate(task.StartTime).date().toString(Qt::ISODate).toStdString();
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || dot < LastComponentStart(path))
            path += " " + date;
        else
            path.insert(dot, " " + date);
    }
    if (path.find('/') == std::string::npos)
        path = GetDefaultRecordFolder() + "/" + path;
    return path;
}

bool IsRecordableFileName(const std::string& fileName)
{
    return fileName.find_first_of("{}") == std::string::npos;
}

std::string BuildRecordCommand(int index)
{
    const TTaskRecord* task = TaskAt(index);
    if (!task)
        return {};
    return BuildRecordCommand(index, ResolveOutputPath(*task));
}

std::vector<std::string> RecordOutputFiles(const TTaskRecord& task, const std::string& path)
{
    if (EffectiveFileType(task.FileType) == 3)
        return { path, AudioStreamPath(path) };
    return { path };
}

std::string BuildRecordCommand(int index, const std::string& path)
{
    const TTaskRecord* task = TaskAt(index);
    if (!task)
        return {};
    const std::string url = StreamAddressArgument(task->Channel);
    const int32_t fileType = EffectiveFileType(task->FileType);

    if (fileType == 12)
        return url + " :demux=dump :demuxdump-file=" + OptionFileText(path);

    // Without a graphical session the picture cannot be shown: the chain then
    // carries no display, as for a hidden recording.
    const std::string display = !PlayerRunsHidden(PlayerUse::Recording) ? "dst=display," : "";
    std::string audioTrack = ":audio-track=" + Decimal(static_cast<int64_t>(task->AudioTrack) - 1) + " ";
    std::string options;
    std::string transcode;

    const int32_t video = task->VideoCodec;
    if (video == NoVideo) {
        options = ":novideo ";
    } else if (video >= 1 && video <= 13) {
        transcode = std::string("vcodec=") + VideoCodecNames[static_cast<size_t>(video)]
            + ",vb=" + Decimal(task->VideoBitrate);
        if (task->Deinterlace != 0)
            transcode += ",deinterlace";
    }
    const int32_t audio = task->AudioCodec;
    if (audio == NoAudio) {
        options += ":noaudio ";
        audioTrack.clear();
    } else if (audio >= 1 && audio <= 9) {
        if (!transcode.empty())
            transcode += ",";
        transcode += std::string("acodec=") + AudioCodecNames[static_cast<size_t>(audio)]
            + ",ab=" + Decimal(task->AudioBitrate) + ",channels=" + Decimal(task->AudioChannels);
    }
    if (!transcode.empty())
        transcode = "transcode{" + transcode + "}:";

    const std::string head = url + " " + options + audioTrack + ":sout=#" + transcode + "duplicate{" + display + "dst=";
    if (fileType == 3)
        return head + "es{access=file,mux=raw,dst-video=" + ChainFileText(path)
            + ",dst-audio=" + ChainFileText(AudioStreamPath(path)) + "}}";
    return head + "std{access=file,mux=" + MuxNames[static_cast<size_t>(fileType)] + ",dst=" + ChainFileText(path)
        + "}}";
}

std::string BuildViewCommand(int index)
{
    const TTaskRecord* task = TaskAt(index);
    if (!task)
        return {};
    return StreamAddressArgument(task->Channel)
        + " :audio-track=" + Decimal(static_cast<int64_t>(task->AudioTrack) - 1);
}

std::string PlayerCommandLine(const std::string& arguments)
{
    std::string player = VLCLocation.empty() ? FindExecutableOnPath("vlc") : VLCLocation;
    const bool quoted = player.size() >= 2 && player.front() == '"' && player.back() == '"';
    if (player.find(' ') != std::string::npos && !quoted)
        player = '"' + player + '"';
    return player + " " + arguments;
}
