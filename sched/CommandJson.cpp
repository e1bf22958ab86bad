/*
 * Builds the JSON texts of the task list and the task check, and decides which journal entries a
 * history listing shows. Both builders fill an array of objects, in table or report order, and
 * hand it to compact() for printing. The task list is read from the global task and channel
 * tables, while the check works only on the report it is given.
 */
#include "sched/CommandJson.h"

#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The names --add --type takes, by file type 1..12.
const char* const typeNames[]
    = { "", "mpg", "ts", "mpv", "mpeg1", "mp4", "avi", "ogm", "asf", "mov", "mp3", "wav", "raw" };

// Reads the bytes as UTF-8.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// One line with its newline; an empty array still gives "[]".
std::string compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

} // namespace

std::string TaskListJson(const std::function<std::string(int row)>& status)
{
    QJsonArray tasks;
    // Rows count from 1, so the row number is also the index into TaskTable.
    for (int row = 1; row <= TaskCount; ++row) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
        // Guards the index into ChannelTable. A number of 0 or ChannelCount + 1 gives an empty
        // name, while channel_number still shows the number as stored.
        const bool known = task.Channel >= 1 && task.Channel <= ChannelCount;
        // QJsonObject keeps its keys sorted, so they print in that order and not in the order of
        // these inserts.
        QJsonObject o;
        o.insert(QStringLiteral("row"), row);
        o.insert(QStringLiteral("name"), text(TaskRowName(task.FileName.str())));
        o.insert(QStringLiteral("start"), text(FormatLocalDateTime(task.StartTime)));
        o.insert(QStringLiteral("end"), text(FormatLocalDateTime(task.EndTime)));
        o.insert(
            QStringLiteral("channel"), known ? text(ChannelTable[static_cast<size_t>(task.Channel)].Name) : QString());
        o.insert(QStringLiteral("channel_number"), task.Channel);
        o.insert(QStringLiteral("file"), text(task.FileName.str()));
        // File type 5 gives "mp4"; 0 or 13 gives an empty string instead of reading outside the
        // names.
        o.insert(QStringLiteral("type"),
            QLatin1String(task.FileType >= 1 && task.FileType <= 12 ? typeNames[task.FileType] : ""));
        o.insert(QStringLiteral("repeat"), text(FormatRepeatDays(RepeatMask(task))));
        o.insert(QStringLiteral("status"), text(status(row)));
        tasks.append(o);
    }
    return compact(tasks);
}

// The switch has no default, so a compiler can warn about a kind without a case; such a kind comes
// out as "other".
std::string TaskCheckKindName(TaskCheckKind kind)
{
    switch (kind) {
    case TaskCheckKind::RefusedVideo:
        return "refused-video";
    case TaskCheckKind::RefusedAudio:
        return "refused-audio";
    case TaskCheckKind::OverlapStartsLate:
        return "overlap-starts-late";
    case TaskCheckKind::OverlapNotRecorded:
        return "overlap-not-recorded";
    case TaskCheckKind::OverlapDelaysOther:
        return "overlap-delays-other";
    case TaskCheckKind::OverlapHidesOther:
        return "overlap-hides-other";
    case TaskCheckKind::FolderMissing:
        return "folder-missing";
    case TaskCheckKind::FolderNotWritable:
        return "folder-not-writable";
    case TaskCheckKind::DiskSpace:
        return "disk-space";
    case TaskCheckKind::ChannelBeyondList:
        return "channel-beyond-list";
    case TaskCheckKind::ChannelAddressUnplayable:
        return "channel-address-unplayable";
    case TaskCheckKind::PlayerNotFound:
        return "player-not-found";
    case TaskCheckKind::WindowPassed:
        return "window-passed";
    case TaskCheckKind::GuideProgrammeGone:
        return "guide-programme-gone";
    case TaskCheckKind::AddressConflict:
        return "address-conflict";
    case TaskCheckKind::AddressConflictOther:
        return "address-conflict-other";
    case TaskCheckKind::NoWake:
        return "no-wake";
    }
    return "other";
}

std::string TaskCheckJson(const TaskListReport& report)
{
    QJsonArray findings;
    for (const auto& [row, finding] : report.findings) {
        QJsonObject o;
        o.insert(QStringLiteral("row"), row);
        o.insert(QStringLiteral("problem"), finding.problem);
        o.insert(QStringLiteral("kind"), text(TaskCheckKindName(finding.kind)));
        o.insert(QStringLiteral("other_row"), finding.otherTask);
        o.insert(QStringLiteral("text"), text(finding.text));
        findings.append(o);
    }
    return compact(findings);
}

// Both filters must pass, and an empty outcome or an absent since switches its own filter off.
bool HistoryEntryShown(const JournalEntry& entry, const std::string& outcome, const std::optional<QDateTime>& since)
{
    if (!outcome.empty() && entry.outcome != outcome)
        return false;
    if (since) {
        // The real start wins over the schedule: with since at 20:00, an entry planned for 19:55
        // but started at 20:01 is shown. A start at exactly 20:00 passes too, and an entry with
        // neither time is left out.
        const std::optional<QDateTime>& began = entry.started ? entry.started : entry.scheduledStart;
        if (!began || *began < *since)
            return false;
    }
    return true;
}
