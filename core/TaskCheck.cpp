#include "core/TaskCheck.h"

#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/GuideTaskLinks.h"
#include "core/Language.h"
#include "core/RecordFolder.h"
#include "core/RecordingPlan.h"
#include "core/RefusedPairs.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/StreamAddress.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/ExecutableSearch.h"
#include "platform/WakeCapability.h"
#include "platform/WakeTimer.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// OLE dates count in days, so a difference of two dates times this gives seconds.
constexpr double secondsPerDay = 86400.0;

// Indexed by a task's VideoCodec, so the order is the numbering: 0 is None, 8 is H 264, 14 is No
// video.
const std::array<const char*, 15> videoCodecLabels { "None", "MPEG-1", "MPEG-2", "MPEG-4", "DIVX 1", "DIVX 2", "DIVX 3",
    "H 263", "H 264", "WMV 1", "WMV 2", "WMV 3", "MJPEG", "Theora", "No video" };
// Indexed by AudioCodec in the same way; the cases of EstimatedRecordingBytes (6 FLAC, 8 PCM-16, 9
// PCM-32, 10 No audio) follow this order.
const std::array<const char*, 11> audioCodecLabels { "None", "MP2", "MP3", "AAC", "AC3", "Vorbis", "FLAC", "Speex",
    "PCM-16", "PCM-32", "No audio" };

// "MPEG-TS" of "MPEG-TS Files (*.ts)", "MP3" of "MP3 Audio Files (*.mp3)".
std::string FileTypeName(int32_t fileType)
{
    std::string label = FileTypeLabel(fileType);
    // The longer tail is tried first: " Files" also occurs in "MP3 Audio Files" and would leave
    // "MP3 Audio".
    for (const char* tail : { " Audio Files", " Files" }) {
        const size_t at = label.find(tail);
        if (at != std::string::npos)
            return label.substr(0, at);
    }
    return label;
}

bool IsRepeating(const TTaskRecord& task)
{
    return RepeatMask(task) != 0;
}

std::string MomentText(TDateTime when, const QString& timeFormat)
{
    return FormatWeekdayDateTime(when, timeFormat).toStdString();
}

std::string SizeText(int64_t bytes)
{
    // SI units go by powers of 1000, with one decimal: 1500000 bytes read as 1.5 MB.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

// A task's occurrence as the overlap check compares it.
struct Occurrence {
    TDateTime start;
    TDateTime end;
};

// The occurrences of every task that are still to end, up to a horizon: a
// once task's window, a repeating task's windows day by day (each the next
// occurrence's window moved by whole days).
struct Booking {
    Occurrence window;
    int32_t row;
};

// isDone(row): the task's current window will not be started again, so it takes no part.
std::vector<Booking> Bookings(const TTaskRecord* tasks, int32_t count, const std::vector<Occurrence>& windows,
    TDateTime now, const std::function<bool(int32_t)>& isDone)
{
    // Far enough to meet every once task, and every repeating task's week;
    // at most two months.
    TDateTime horizon = now;
    for (int32_t i = 1; i <= count; ++i) {
        const Occurrence& w = windows[static_cast<size_t>(i)];
        horizon = std::max(horizon, IsRepeating(tasks[i]) ? std::max(w.end, now) + 8 : w.end);
    }
    horizon = std::min(horizon, now + 62);
    std::vector<Booking> bookings;
    bookings.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        const Occurrence& w = windows[static_cast<size_t>(i)];
        const bool currentDone = isDone(i);
        if (!IsRepeating(tasks[i])) {
            if (w.end > now && !currentDone)
                bookings.push_back({ w, i });
            continue;
        }
        const uint8_t mask = RepeatMask(tasks[i]);
        if (!IsUsableOleDate(tasks[i].StartTime) || !IsUsableOleDate(w.start) || !IsUsableOleDate(w.end))
            continue; // a damaged date has no occurrences to compare
        const int64_t firstDay = static_cast<int64_t>(OleInt(tasks[i].StartTime));
        // Occurrences that ended before now take no part: begin two days before it.
        const int64_t fromDay = std::max(firstDay, static_cast<int64_t>(OleInt(now)) - 2);
        for (int64_t day = fromDay; w.start + static_cast<double>(day - firstDay) < horizon; ++day) {
            const double shift = static_cast<double>(day - firstDay);
            if ((day == firstDay || (WeekdayBit(static_cast<double>(day)) & mask)) && w.end + shift > now
                && !(day == firstDay && currentDone))
                bookings.push_back({ { w.start + shift, w.end + shift }, i });
        }
    }
    // In the order the recorder takes them: by start, at the same start the upper row first.
    std::sort(bookings.begin(), bookings.end(), [](const Booking& a, const Booking& b) {
        return a.window.start != b.window.start ? a.window.start < b.window.start : a.row < b.row;
    });
    return bookings;
}

struct FolderFacts {
    bool exists = false;
    bool writable = false;
    dev_t device = 0;
    // Empty when the figure could not be had; the space check then leaves the folder out.
    std::optional<int64_t> freeBytes;
};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/rec/a.ts" gives "/rec"; for "/a.ts" the cut would leave an empty text, so the root is
    // named.
    return slash == 0 ? "/" : path.substr(0, slash);
}

FolderFacts LookAtFolder(const std::string& folder, const TaskCheckOptions& options)
{
    FolderFacts facts;
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return facts;
    facts.exists = true;
    // Creating a file in a folder needs the right to search it as well as to write to it.
    facts.writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    facts.device = info.st_dev;
    if (options.freeBytes) {
        facts.freeBytes = options.freeBytes(folder);
    } else {
        struct statvfs fs { };
        // f_bavail counts the blocks an ordinary user may fill, without those reserved for root.
        // When the call fails, freeBytes stays empty.
        if (::statvfs(folder.c_str(), &fs) == 0)
            facts.freeBytes = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    }
    return facts;
}

bool WakeAvailable(const TaskCheckOptions& options)
{
    if (options.wakeAvailable)
        return *options.wakeAvailable;
    // Not told (the command line): what the scheduler would get, asked once. The alarm timer costs
    // nothing to try; whether the wake helper would have it is read from its file, without starting it.
    static const bool probed = [] {
        if (CreateAlarmWakeTimer())
            return true;
        return ProgramGetsWakeAlarm(WakeHelperPath());
    }();
    return probed;
}

using TextFunction = std::function<std::string(std::string_view, const std::vector<std::string>&)>;
using AddFunction = std::function<void(int32_t, TaskCheckKind, std::string, int32_t)>;

std::string StripQuotes(const std::string& text)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string TaskReference(const TTaskRecord* tasks, int32_t row, const TextFunction& text)
{
    return text("check.task_ref", { TaskRowName(tasks[row].FileName.str()), std::to_string(row) });
}

// The overlaps as the recorders take the windows (core/RecordingPlan.h). A
// window that waits or cannot record tells of the first time that happens to
// its task; each task that holds others up (or that another collides with)
// names each of them once. With one recorder, or when a task waits for its
// channel, the one it waits for is named; when it waits for the limit, every
// recording then running and the limit. The recordings that run now come
// into the plan as running (their windows: start now, end theirs).
void ReportOverlaps(const TTaskRecord* tasks, int32_t count, const std::vector<Booking>& bookings,
    const std::vector<Booking>& runningNow, int32_t limit, const TextFunction& text, const QString& timeFormat,
    const AddFunction& add)
{
    std::vector<PlanWindow> windows;
    std::vector<int32_t> rows; // of each window
    windows.reserve(bookings.size() + runningNow.size());
    std::map<int32_t, std::string> keys; // per channel
    const auto planned = [&](const Booking& b, bool running) {
        const int32_t channel = tasks[b.row].Channel;
        auto key = keys.find(channel);
        if (key == keys.end())
            key = keys.emplace(channel, ChannelUnicastKey(channel)).first;
        windows.push_back({ b.window.start, b.window.end, { b.row, channel, key->second }, running });
        rows.push_back(b.row);
    };
    for (const Booking& b : bookings)
        planned(b, false);
    for (const Booking& b : runningNow)
        planned(b, true);
    const std::vector<PlannedRecording> plan = PlanRecordings(windows, limit);
    std::vector<char> waitReported(static_cast<size_t>(count) + 1, 0);
    std::set<std::pair<int32_t, int32_t>> othersReported;
    auto name = [tasks](int32_t row) { return TaskRowName(tasks[row].FileName.str()); };
    for (size_t i = 0; i < plan.size(); ++i) {
        const PlannedRecording& p = plan[i];
        if (p.fate == PlanFate::Records || p.by.empty())
            continue;
        const int32_t row = rows[i];
        const int32_t holder = rows[p.by.front()];
        const bool first = !waitReported[static_cast<size_t>(row)];
        waitReported[static_cast<size_t>(row)] = 1;
        if (p.fate == PlanFate::Conflict) {
            const std::string address = ChannelTable[static_cast<size_t>(tasks[row].Channel)].URL;
            if (first)
                add(row, TaskCheckKind::AddressConflict,
                    text("check.address_conflict", { name(holder), std::to_string(holder), address }), holder);
            if (othersReported.insert({ holder, row }).second)
                add(holder, TaskCheckKind::AddressConflictOther,
                    text("check.address_conflict_other", { name(row), std::to_string(row), address }), row);
            continue;
        }
        const bool notRecorded = p.fate == PlanFate::NotRecorded;
        const std::string late = MomentText(p.start, timeFormat);
        const std::string limitText = std::to_string(limit);
        if (p.heldBy == StartBlock::Limit && limit > 1) {
            std::string running;
            for (size_t other : p.by)
                running += (running.empty() ? "" : ", ") + TaskReference(tasks, rows[other], text);
            if (first)
                add(row, notRecorded ? TaskCheckKind::OverlapNotRecorded : TaskCheckKind::OverlapStartsLate,
                    notRecorded ? text("check.limit_swallowed", { running, limitText })
                                : text("check.limit_late", { running, limitText, late }),
                    holder);
            for (size_t other : p.by) {
                const int32_t otherRow = rows[other];
                if (!othersReported.insert({ otherRow, row }).second)
                    continue;
                if (notRecorded)
                    add(otherRow, TaskCheckKind::OverlapHidesOther,
                        text("check.limit_hides", { name(row), std::to_string(row), limitText }), row);
                else
                    add(otherRow, TaskCheckKind::OverlapDelaysOther,
                        text("check.limit_delays", { name(row), std::to_string(row), late, limitText }), row);
            }
            continue;
        }
        if (first) {
            if (notRecorded)
                add(row, TaskCheckKind::OverlapNotRecorded,
                    text("check.overlap_swallowed", { name(holder), std::to_string(holder) }), holder);
            else
                add(row, TaskCheckKind::OverlapStartsLate,
                    text("check.overlap_late", { name(holder), std::to_string(holder), late }), holder);
        }
        if (othersReported.insert({ holder, row }).second) {
            if (notRecorded)
                add(holder, TaskCheckKind::OverlapHidesOther,
                    text("check.overlap_hides", { name(row), std::to_string(row) }), row);
            else
                add(holder, TaskCheckKind::OverlapDelaysOther,
                    text("check.overlap_delays", { name(row), std::to_string(row), late }), row);
        }
    }
}

} // namespace

bool PlayerProgramFound()
{
    const std::string player = StripQuotes(VLCLocation);
    if (player.empty())
        return !FindExecutableOnPath("vlc").empty();
    // A bare name is searched on PATH like a command in a shell; a text with a slash is taken as
    // the path of the file itself.
    if (player.find('/') == std::string::npos)
        return !FindExecutableOnPath(player).empty();
    const QFileInfo info(QString::fromStdString(player));
    return info.isFile() && info.isExecutable();
}

// Adds a video and an audio rate in kbit/s and multiplies by the length. As received, 8000 + 256
// kbit/s make 1032000 bytes a second, so one hour is estimated at 3715200000 bytes.
int64_t EstimatedRecordingBytes(const TTaskRecord& task, double seconds)
{
    constexpr int64_t videoAsReceived = 8000; // kbit/s: a broadcast TV channel
    constexpr int64_t audioAsReceived = 256;
    const int32_t type = task.FileType;
    const bool audioOnlyType = type == 10 || type == 11;
    int64_t video = 0;
    // Codecs 1 to 13 take the task's own bit rate, with a negative one as 0. Codec 14, and file
    // types 10 and 11, leave video at 0.
    if (task.VideoCodec >= 1 && task.VideoCodec <= 13 && !audioOnlyType)
        video = std::max<int32_t>(task.VideoBitrate, 0);
    else if (task.VideoCodec == 0 && !audioOnlyType)
        video = videoAsReceived;
    int64_t audio = 0;
    // A channel count of 0 or less is taken as 1, so the PCM and FLAC estimates never become zero
    // or negative.
    const int64_t channels = std::clamp<int32_t>(task.AudioChannels, 1, 8);
    switch (task.AudioCodec) {
    case 0:
        audio = type == 11 ? 48 * 16 * 2 : audioAsReceived;
        break;
    case 6: // FLAC: about two thirds of PCM-16
        // kHz times bits times channels is kbit/s: two channels give 48 * 16 * 2 * 2 / 3 = 1024.
        audio = 48 * 16 * channels * 2 / 3;
        break;
    case 8:
        audio = 48 * 16 * channels;
        break;
    case 9:
        audio = 48 * 32 * channels;
        break;
    case 10:
        audio = 0;
        break;
    default:
        audio = std::max<int32_t>(task.AudioBitrate, 0);
    }
    if (type == 12) // the stream as received, whatever the codecs say
        video = videoAsReceived, audio = audioAsReceived;
    // A window is at most a day and the padding either way; a damaged date gives no more.
    constexpr double longestWindow = 86400.0 + 2.0 * MaxPaddingSeconds;
    // NaN and infinity count as 0 seconds, as does a negative length. The upper limit is 86400 + 2
    // * 21600 = 129600 seconds.
    const double counted = std::isfinite(seconds) ? std::clamp(seconds, 0.0, longestWindow) : 0.0;
    const double bytes = (video + audio) * 1000.0 / 8.0 * counted;
    return static_cast<int64_t>(bytes);
}

bool HasProblem(const std::vector<TaskFinding>& findings)
{
    return std::any_of(findings.begin(), findings.end(), [](const TaskFinding& f) { return f.problem; });
}

std::vector<std::vector<TaskFinding>> CheckTasks(
    const TTaskRecord* tasks, int32_t count, const TaskCheckOptions& options)
{
    const TDateTime now = options.now != 0 ? options.now : OleNow();
    const int32_t base = options.languageBase != 0 ? options.languageBase : LanguageBase;
    auto text = [base](std::string_view key, const std::vector<std::string>& arguments = {}) {
        return TextIn(base, key, arguments);
    };
    std::vector<std::vector<TaskFinding>> findings(static_cast<size_t>(std::max(count, 0)) + 1);
    if (count <= 0)
        return findings;
    auto add = [&](int32_t row, TaskCheckKind kind, std::string reason, int32_t other = 0) {
        findings[static_cast<size_t>(row)].push_back({ kind, kind != TaskCheckKind::NoWake, other, std::move(reason) });
    };

    std::vector<Occurrence> windows(static_cast<size_t>(count) + 1);
    for (int32_t i = 1; i <= count; ++i) {
        const RecordingWindow w = TaskRecordingWindowIn(tasks, count, i);
        windows[static_cast<size_t>(i)] = { w.start, w.end };
    }
    const QString timeFormat = LongTimeFormat();
    const bool playerFound = PlayerProgramFound();
    // Asked only for a task still to come: the answer may start the wake helper.
    std::optional<bool> wakes;
    const auto wakesSystem = [&] {
        if (!wakes)
            wakes = WakeAvailable(options);
        return *wakes;
    };
    const std::string player = VLCLocation.empty() ? std::string("vlc") : StripQuotes(VLCLocation);
    std::map<std::string, FolderFacts> folders;
    std::string defaultFolder; // asked once: names without a folder record there
    bool haveDefaultFolder = false;
    // Bytes still to come per file system: the future recordings in start order.
    struct Pending {
        TDateTime start;
        int32_t row;
        dev_t device;
        int64_t bytes;
        std::string folder;
    };
    std::vector<Pending> pending;

    for (int32_t i = 1; i <= count; ++i) {
        const TTaskRecord& task = tasks[i];
        const Occurrence& w = windows[static_cast<size_t>(i)];
        const bool ended = w.end <= now;
        const std::string name = TaskRowName(task.FileName.str());

        if (task.FileType != 12 && task.FileType != 3) {
            if (PlayerRefusesVideo(task.FileType, task.VideoCodec))
                add(i, TaskCheckKind::RefusedVideo,
                    text("check.refused_video",
                        { videoCodecLabels[static_cast<size_t>(task.VideoCodec)], FileTypeName(task.FileType) }));
            if (PlayerRefusesAudio(task.FileType, task.AudioCodec))
                add(i, TaskCheckKind::RefusedAudio,
                    text("check.refused_audio",
                        { audioCodecLabels[static_cast<size_t>(task.AudioCodec)], FileTypeName(task.FileType) }));
        }

        if (task.Channel < 1 || task.Channel > ChannelCount)
            add(i, TaskCheckKind::ChannelBeyondList, text("check.channel_beyond", { std::to_string(task.Channel) }));
        else if (StreamAddressArgument(task.Channel).empty())
            add(i, TaskCheckKind::ChannelAddressUnplayable,
                text("check.channel_address", { ChannelTable[static_cast<size_t>(task.Channel)].Name }));

        if (!playerFound)
            add(i, TaskCheckKind::PlayerNotFound, text("check.player_missing", { player }));

        // A window that had its recording is done with, whatever became of it.
        if (ended && !IsRepeating(task) && !(options.hadRecording && options.hadRecording(task)))
            add(i, TaskCheckKind::WindowPassed, text("check.window_passed", { MomentText(w.end, timeFormat) }));

        // A task made for a guide programme that a later guide no longer has.
        if (!ended)
            if (std::string gone = GuideTaskProblem(task, base); !gone.empty())
                add(i, TaskCheckKind::GuideProgrammeGone, std::move(gone));

        // The folder, and the space in it, for what is still to be recorded.
        if (!ended) {
            std::string path = task.FileName.str();
            if (path.find('/') == std::string::npos) {
                if (!haveDefaultFolder) {
                    defaultFolder = GetDefaultRecordFolder();
                    haveDefaultFolder = true;
                }
                path = defaultFolder + "/" + path;
            }
            const std::string folder = FolderOf(path);
            auto found = folders.find(folder);
            if (found == folders.end())
                found = folders.emplace(folder, LookAtFolder(folder, options)).first;
            const FolderFacts& facts = found->second;
            if (!facts.exists)
                add(i, TaskCheckKind::FolderMissing, text("check.folder_missing", { folder }));
            else if (!facts.writable)
                add(i, TaskCheckKind::FolderNotWritable, text("check.folder_not_writable", { folder }));
            else if (facts.freeBytes)
                pending.push_back({ w.start, i, facts.device,
                    EstimatedRecordingBytes(task, std::round((w.end - std::max(w.start, now)) * secondsPerDay)),
                    folder });
            if (w.start > now && !wakesSystem())
                add(i, TaskCheckKind::NoWake, text("check.no_wake"));
        }
    }

    // Disk space: on each file system the recordings still to come, in the
    // order they start, must fit in what is free now.
    std::stable_sort(
        pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.start < b.start; });
    std::map<dev_t, int64_t> used;
    for (const Pending& p : pending) {
        int64_t& total = used[p.device];
        total += p.bytes;
        const int64_t free = *folders[p.folder].freeBytes;
        if (total > free)
            add(p.row, TaskCheckKind::DiskSpace,
                text("check.disk_space", { p.folder, SizeText(total), SizeText(free) }));
    }

    // What records now holds its place; a window done with holds none.
    std::vector<Booking> runningNow;
    std::vector<char> records(static_cast<size_t>(count) + 1, 0);
    for (const RunningRecording& r : options.running) {
        if (r.task < 1 || r.task > count || records[static_cast<size_t>(r.task)])
            continue;
        records[static_cast<size_t>(r.task)] = 1;
        const TDateTime end = r.byHand ? FarFuture : r.end > 0 ? r.end : windows[static_cast<size_t>(r.task)].end;
        runningNow.push_back({ { std::min(now, windows[static_cast<size_t>(r.task)].start), end }, r.task });
    }
    const auto isDone = [&](int32_t row) {
        return !records[static_cast<size_t>(row)] && options.windowDone && options.windowDone(tasks[row]);
    };
    ReportOverlaps(tasks, count, Bookings(tasks, count, windows, now, isDone), runningNow,
        options.maxRecordings > 0 ? options.maxRecordings : MaxRecordings, text, timeFormat, add);
    return findings;
}

std::vector<TaskFinding> CheckTask(
    const TTaskRecord* tasks, int32_t count, int32_t task, const TaskCheckOptions& options)
{
    // A row outside the list has no findings, and the index below stays in range.
    if (task < 1 || task > count)
        return {};
    return CheckTasks(tasks, count, options)[static_cast<size_t>(task)];
}

TaskListReport CheckStoredTaskList(const TaskCheckOptions& options)
{
    TaskListReport report;
    const auto findings = CheckTasks(TaskTable.data(), TaskCount, options);
    // The note about waking goes with the next task only, not with every one.
    const TDateTime now = options.now != 0 ? options.now : OleNow();
    int32_t next = 0;
    TDateTime nextStart = FarFuture;
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const TDateTime start = RecordingWindowStart(TaskTable[static_cast<size_t>(i)]);
        if (start > now && start < nextStart) {
            nextStart = start;
            next = i;
        }
    }
    for (int32_t i = 1; i <= TaskCount; ++i)
        for (const TaskFinding& finding : findings[static_cast<size_t>(i)]) {
            if (!finding.problem && i != next)
                continue;
            report.lines.push_back(std::to_string(i) + ": " + finding.text);
            report.findings.emplace_back(i, finding);
            report.anyProblem = report.anyProblem || finding.problem;
        }
    return report;
}
