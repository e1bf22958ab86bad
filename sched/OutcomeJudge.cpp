#include "sched/OutcomeJudge.h"

#include "core/Language.h"
#include "core/Texts.h"
#include "platform/ExecutableSearch.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace {

bool probeEnabled = true;

// A part counts when it wrote something that plays (or, without ffprobe,
// anything at all).
bool playable(const RecordedPart& part)
{
    if (part.bytes <= 0)
        return false;
    return !part.probedSeconds || *part.probedSeconds > 0.1;
}

// The seconds of the window a part holds.
double partSeconds(const RecordedPart& part, const RecordingFacts& facts)
{
    if (!playable(part))
        return 0;
    // Without ffprobe: the time it ran up to its last growth.
    int64_t lastMs = part.endedMs;
    if (part.lastGrowthMs > 0)
        lastMs = std::min(lastMs, part.lastGrowthMs);
    double seconds = std::max<int64_t>(0, lastMs - part.startedMs) / 1000.0;
    if (part.probedSeconds)
        seconds = std::min(*part.probedSeconds, (part.endedMs - part.startedMs) / 1000.0 + 1.0);
    if (facts.byHand)
        return seconds;
    const int64_t from = std::max(part.startedMs, facts.windowStartMs);
    const int64_t to = std::min<int64_t>(part.startedMs + static_cast<int64_t>(seconds * 1000), facts.windowEndMs);
    return std::max<int64_t>(0, to - from) / 1000.0;
}

} // namespace

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return "done";
    case Outcome::Short:
        return "short";
    case Outcome::Failed:
        return "failed";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::Missed:
        return "missed";
    }
    return "failed";
}

std::string CauseText(int32_t languageBase, RecordingCause cause, const std::string& detail)
{
    switch (cause) {
    case RecordingCause::None:
        return {};
    case RecordingCause::StartError:
        return TextIn(languageBase, "outcome.reason.start_error", { detail });
    case RecordingCause::FolderMissing:
        return TextIn(languageBase, "outcome.reason.folder_missing", { detail });
    case RecordingCause::FolderNotWritable:
        return TextIn(languageBase, "outcome.reason.folder_not_writable", { detail });
    case RecordingCause::DiskFull:
        return TextIn(languageBase, "outcome.reason.disk_full");
    case RecordingCause::NoData:
        return TextIn(languageBase, "outcome.reason.no_data");
    case RecordingCause::StreamStopped:
        return TextIn(languageBase, "outcome.reason.stream_stopped");
    case RecordingCause::PlayerEnded:
        return TextIn(languageBase, "outcome.reason.player_ended", { detail });
    case RecordingCause::StartedLate:
        return TextIn(languageBase, "outcome.reason.started_late");
    case RecordingCause::NotRunning:
        return TextIn(languageBase, "outcome.reason.not_running");
    case RecordingCause::Closed:
        return TextIn(languageBase, "outcome.reason.closed");
    case RecordingCause::PlayerBusy:
        return TextIn(languageBase, "outcome.reason.player_busy");
    case RecordingCause::CodecRefused:
        return TextIn(languageBase, "outcome.reason.codec_refused");
    case RecordingCause::ChannelMissing:
        return TextIn(languageBase, "recorder.reason.channel_missing", { detail });
    case RecordingCause::NoStreamAddress:
        return TextIn(languageBase, "recorder.reason.no_stream_address", { detail });
    case RecordingCause::ServerRefused:
        return TextIn(languageBase, "recorder.reason.server_refused");
    case RecordingCause::VelnaroEnded:
        return TextIn(languageBase, "recorder.reason.velnaro_ended");
    case RecordingCause::RecorderHung:
        return TextIn(languageBase, "recorder.reason.recorder_hung", { detail });
    }
    return {};
}

std::string LocalizedReason(const std::string& english)
{
    const size_t semicolon = english.find("; ");
    if (semicolon != std::string::npos)
        return LocalizedReason(english.substr(0, semicolon)) + "; " + LocalizedReason(english.substr(semicolon + 2));
    if (english == TextIn(100, "outcome.reason.stopped"))
        return Text("outcome.reason.stopped");
    if (english == TextIn(100, "outcome.join_failed"))
        return Text("outcome.join_failed");
    for (int c = static_cast<int>(RecordingCause::StartError); c <= static_cast<int>(LastRecordingCause); ++c) {
        const auto cause = static_cast<RecordingCause>(c);
        // The English text around its one argument, if it takes one.
        const std::string pattern = CauseText(100, cause, "\x01");
        const size_t at = pattern.find('\x01');
        if (at == std::string::npos) {
            if (english == pattern)
                return CauseText(LanguageBase, cause, {});
            continue;
        }
        const std::string before = pattern.substr(0, at);
        const std::string after = pattern.substr(at + 1);
        if (english.size() >= before.size() + after.size() && english.compare(0, before.size(), before) == 0
            && english.compare(english.size() - after.size(), after.size(), after) == 0)
            return CauseText(
                LanguageBase, cause, english.substr(before.size(), english.size() - before.size() - after.size()));
    }
    return english;
}

RecordingJudgement JudgeRecording(const RecordingFacts& facts)
{
    RecordingJudgement j;
    int playableParts = 0;
    for (const RecordedPart& part : facts.parts) {
        j.bytes += part.bytes;
        j.coveredSeconds += partSeconds(part, facts);
        playableParts += playable(part);
    }
    bool anyPlayable = playableParts > 0;
    // A stream the player refused is missing from every part: not what was asked.
    bool missingRefused = false;
    for (const RecordedPart& part : facts.parts) {
        if (!part.probedSeconds)
            continue;
        missingRefused
            = missingRefused || (facts.refusedVideo && !part.probedVideo) || (facts.refusedAudio && !part.probedAudio);
    }
    if (missingRefused) {
        anyPlayable = false;
        j.coveredSeconds = 0;
    }
    const double windowSeconds = facts.byHand ? 0 : (facts.windowEndMs - facts.windowStartMs) / 1000.0;
    const bool startedInTime = !facts.parts.empty()
        && facts.parts.front().startedMs
            <= facts.windowStartMs + static_cast<int64_t>(RecordingStartupAllowanceS * 1000);
    // A window no longer than the player's start-up is covered by a start in time.
    const bool tinyWindow = !missingRefused && !facts.byHand && windowSeconds <= RecordingStartupAllowanceS
        && startedInTime && facts.cause != RecordingCause::StartError && facts.cause != RecordingCause::FolderMissing
        && facts.cause != RecordingCause::FolderNotWritable;
    if (!anyPlayable && !tinyWindow) {
        j.outcome = Outcome::Failed;
        j.cause = facts.cause == RecordingCause::None || facts.cause == RecordingCause::StreamStopped
                || facts.cause == RecordingCause::StartedLate || facts.cause == RecordingCause::Closed
            ? RecordingCause::NoData
            : facts.cause;
    } else if (facts.stoppedByUser) {
        j.outcome = Outcome::Stopped;
        j.cause = facts.cause == RecordingCause::Closed ? RecordingCause::Closed : RecordingCause::None;
    } else if (facts.byHand || tinyWindow
        || (startedInTime && playableParts == 1 && j.coveredSeconds >= windowSeconds - RecordingStartupAllowanceS)) {
        // A start again leaves a gap: only one player's run covers a window.
        j.outcome = Outcome::Done;
    } else {
        j.outcome = Outcome::Short;
        j.cause = facts.cause != RecordingCause::None ? facts.cause
            : startedInTime                           ? RecordingCause::StreamStopped
                                                      : RecordingCause::StartedLate;
    }
    if (j.outcome == Outcome::Stopped && j.cause == RecordingCause::None) {
        j.reasonEnglish = TextIn(100, "outcome.reason.stopped");
        j.reason = Text("outcome.reason.stopped");
    } else if (j.outcome != Outcome::Done) {
        j.reasonEnglish = CauseText(100, j.cause, facts.causeDetail);
        j.reason = CauseText(LanguageBase, j.cause, facts.causeDetail);
    }
    return j;
}

std::optional<double> ProbeMediaSeconds(const std::string& path)
{
    return ProbeMediaFile(path).seconds;
}

ProbedFile ProbeMediaFile(const std::string& path)
{
    ProbedFile result;
    if (!probeEnabled)
        return result;
    const std::string ffprobe = FindExecutableOnPath("ffprobe");
    if (ffprobe.empty())
        return result;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QString::fromStdString(ffprobe),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration:stream=codec_type"), QStringLiteral("-of"), QStringLiteral("default=nw=1"),
            QString::fromStdString(path) });
    if (!probe.waitForFinished(15000)) {
        probe.kill();
        probe.waitForFinished(1000);
        return result;
    }
    result.seconds = -1.0;
    if (probe.exitCode() != 0)
        return result;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (entry == QLatin1String("codec_type=video"))
            result.video = true;
        else if (entry == QLatin1String("codec_type=audio"))
            result.audio = true;
        else if (entry.startsWith(QLatin1String("duration="))) {
            bool ok = false;
            const double seconds = entry.mid(9).toDouble(&ok);
            if (ok)
                result.seconds = seconds;
        }
    }
    return result;
}

void SetMediaProbeEnabledForTests(bool enabled)
{
    probeEnabled = enabled;
}
