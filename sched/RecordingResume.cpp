#include "sched/RecordingResume.h"

#include "core/Texts.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "sched/RecordingWatch.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// When a file was made and last written (ms since the epoch; 0 when unknown).
void fileTimes(const std::string& path, int64_t* bornMs, int64_t* writtenMs)
{
    *bornMs = 0;
    *writtenMs = 0;
    struct statx info { };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return;
    if (info.stx_mask & STATX_BTIME)
        *bornMs = info.stx_btime.tv_sec * 1000LL + info.stx_btime.tv_nsec / 1000000;
    *writtenMs = info.stx_mtime.tv_sec * 1000LL + info.stx_mtime.tv_nsec / 1000000;
}

int64_t msOf(const std::optional<QDateTime>& when)
{
    return when ? when->toMSecsSinceEpoch() : 0;
}

} // namespace

std::string RecordingNotePath()
{
    return DataFolderPath() + "recording-in-progress.json";
}

namespace {

// The lines of the recordings that run, in the order they started (UI thread).
std::vector<std::pair<uint64_t, std::string>>& noteLines()
{
    static auto* lines = new std::vector<std::pair<uint64_t, std::string>>; // for the whole process
    return *lines;
}

void writeNote()
{
    const auto& lines = noteLines();
    if (lines.empty()) {
        std::remove(RecordingNotePath().c_str());
        return;
    }
    std::string text;
    for (const auto& line : lines)
        text += line.second + "\n";
    // Not being able to write it costs only the finding after a crash.
    WriteFileAtomically(RecordingNotePath(), text);
}

} // namespace

void NoteRecordingInProgress(uint64_t id, const JournalEntry& entry)
{
    auto& lines = noteLines();
    const auto found = std::find_if(lines.begin(), lines.end(), [id](const auto& line) { return line.first == id; });
    if (found != lines.end())
        found->second = FormatJournalEntry(entry);
    else
        lines.emplace_back(id, FormatJournalEntry(entry));
    writeNote();
}

void DropRecordingNote(uint64_t id)
{
    auto& lines = noteLines();
    const size_t before = lines.size();
    std::erase_if(lines, [id](const auto& line) { return line.first == id; });
    if (lines.size() != before || lines.empty())
        writeNote();
}

void ForgetRecordingNotes()
{
    noteLines().clear();
}

void ClearRecordingNote()
{
    noteLines().clear();
    std::remove(RecordingNotePath().c_str());
}

std::vector<RecordedPart> PartsOfEntry(const JournalEntry& entry)
{
    std::vector<RecordedPart> parts;
    const std::vector<std::string> files
        = entry.files.empty() && !entry.file.empty() ? std::vector<std::string> { entry.file } : entry.files;
    int64_t previousEnd = msOf(entry.started);
    for (const std::string& file : files) {
        if (endsWith(file, ".mpa") && !parts.empty()) {
            parts.back().files.push_back(file);
            parts.back().bytes = FilesBytes(parts.back().files);
            continue;
        }
        RecordedPart part;
        part.files = { file };
        part.bytes = FilesBytes(part.files);
        int64_t born = 0;
        int64_t written = 0;
        fileTimes(file, &born, &written);
        // A part began when its file was made (where the file system says),
        // else where the one before it ended.
        part.startedMs = born > 0 ? std::max(born, msOf(entry.started)) : previousEnd;
        part.endedMs = written > 0 ? std::max(written, part.startedMs) : part.startedMs;
        if (const int64_t ended = msOf(entry.ended); ended > 0 && part.endedMs > ended)
            part.endedMs = std::max(part.startedMs, ended);
        part.lastGrowthMs = part.bytes > 0 ? part.endedMs : 0;
        previousEnd = part.endedMs;
        parts.push_back(part);
    }
    return parts;
}

namespace {

// The journal line of one recording of the note, judged from its files.
JournalEntry recoveredEntry(JournalEntry entry)
{
    RecordingFacts facts;
    facts.byHand = !entry.scheduledStart;
    facts.windowStartMs = msOf(entry.scheduledStart);
    facts.windowEndMs = msOf(entry.scheduledEnd);
    facts.parts = PartsOfEntry(entry);
    for (RecordedPart& part : facts.parts)
        if (part.bytes > 0)
            part.probedSeconds = ProbeMediaSeconds(part.files.front());
    facts.cause = RecordingCause::VelnaroEnded;
    const RecordingJudgement judged = JudgeRecording(facts);
    int64_t endedMs = msOf(entry.started);
    for (const RecordedPart& part : facts.parts)
        endedMs = std::max(endedMs, part.endedMs);
    entry.ended = QDateTime::fromMSecsSinceEpoch(endedMs);
    entry.bytes = judged.bytes;
    entry.coveredSeconds = judged.coveredSeconds;
    // A recording by hand had no end of its own: cut, not "done".
    const Outcome outcome = facts.byHand && judged.outcome == Outcome::Done ? Outcome::Short : judged.outcome;
    entry.outcome = OutcomeName(outcome);
    entry.reason = outcome == Outcome::Done ? std::string() : CauseText(100, RecordingCause::VelnaroEnded, {});
    return entry;
}

} // namespace

std::vector<JournalEntry> RecoverRecordingNotes()
{
    QFile file(QString::fromStdString(RecordingNotePath()));
    // Asked first: a failed open words its error through Qt's catalogue,
    // which a start that needs no Qt word then does not load.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    // One line per recording (at most MaxRecordingsLimit of them, each far below this).
    const QList<QByteArray> lines = file.read(1024 * 1024).split('\n');
    file.close();
    std::vector<JournalEntry> recovered;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<JournalEntry> note = ParseJournalEntry(lines[i].trimmed().toStdString());
        if (!note)
            continue; // an empty or damaged line: nothing to recover from it
        const JournalEntry entry = recoveredEntry(*note);
        std::string error;
        if (!AppendJournalEntry(entry, &error)) {
            // The lines not yet written stay for the next start.
            WriteFileAtomically(RecordingNotePath(), lines.mid(i).join('\n').toStdString());
            return recovered;
        }
        recovered.push_back(entry);
    }
    ClearRecordingNote();
    return recovered;
}

RecordingCause VelnaroEndCause(const JournalEntry& entry)
{
    if (entry.outcome == OutcomeName(Outcome::Done) || entry.outcome == OutcomeName(Outcome::Stopped)
        || entry.outcome == OutcomeName(Outcome::Missed))
        return RecordingCause::None;
    for (RecordingCause cause : { RecordingCause::Closed, RecordingCause::VelnaroEnded })
        if (entry.reason.find(CauseText(100, cause, {})) != std::string::npos)
            return cause;
    return RecordingCause::None;
}

bool CutByVelnarosEnd(const JournalEntry& entry)
{
    return VelnaroEndCause(entry) != RecordingCause::None;
}
