#include "sched/OutcomeJudge.h"

#include "core/Language.h"
#include "core/Texts.h"
#include "platform/ExecutableSearch.h"
#include "sched/RecordingWatch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Shared by the whole process: while it is false, ProbeMediaFile returns before looking for
// ffprobe.
bool probeEnabled = true;

bool scanned(const RecordedPart& part)
{
    return !part.scans.empty() && part.scans.front().complete;
}

// A part counts when it wrote something that plays (or, without ffprobe,
// anything at all).
bool playable(const RecordedPart& part)
{
    if (part.bytes <= 0)
        return false;
    if (scanned(part))
        return part.scans.front().coveredSeconds() > 0.1;
    return !part.probedSeconds || *part.probedSeconds > 0.1;
}

bool partHas(const RecordedPart& part, std::string_view kind)
{
    if (scanned(part))
        return std::any_of(part.scans.begin(), part.scans.end(), [&](const MediaScan& s) { return s.has(kind); });
    return kind == "video" ? part.probedVideo : part.probedAudio;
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
    const double ranSeconds = (part.endedMs - part.startedMs) / 1000.0 + 1.0;
    if (scanned(part))
        seconds = std::min(part.scans.front().coveredSeconds(), ranSeconds);
    else if (part.probedSeconds)
        seconds = std::min(*part.probedSeconds, ranSeconds);
    if (facts.byHand)
        return seconds;
    const int64_t from = std::max(part.startedMs, facts.windowStartMs);
    const int64_t to = std::min<int64_t>(part.startedMs + static_cast<int64_t>(seconds * 1000), facts.windowEndMs);
    return std::max<int64_t>(0, to - from) / 1000.0;
}

std::string secondsText(double seconds)
{
    return std::to_string(std::max<int64_t>(1, std::llround(seconds)));
}

// The holes of every scanned part, each placed from the recording's start
// (a later part begins where its player started).
std::vector<MediaHole> recordingHoles(const RecordingFacts& facts, int64_t* count, double* seconds)
{
    std::vector<MediaHole> holes;
    *count = 0;
    *seconds = 0;
    if (facts.parts.empty())
        return holes;
    const int64_t startMs = facts.parts.front().startedMs;
    for (const RecordedPart& part : facts.parts) {
        if (!scanned(part) || !playable(part))
            continue;
        const ScannedStream* stream = part.scans.front().judged();
        *count += stream->holeCount;
        *seconds += stream->holeSeconds;
        for (const MediaHole& hole : stream->holes)
            holes.push_back({ (part.startedMs - startMs) / 1000.0 + hole.atSeconds, hole.seconds });
    }
    return holes;
}

// What the files show beyond the cause, in a language base: the holes,
// a missing picture or sound, a first part that cannot be played.
struct Findings {
    std::vector<MediaHole> holes;
    int64_t holeCount = 0;
    double holeSeconds = 0;
    bool noVideo = false;
    bool noAudio = false;
    std::string unplayableFirst;

    bool any() const { return holeCount > 0 || noVideo || noAudio || !unplayableFirst.empty(); }
    std::string text(int32_t languageBase) const
    {
        constexpr size_t listed = 3;
        std::vector<std::string> items;
        for (size_t i = 0; i < holes.size() && i < listed; ++i)
            items.push_back(TextIn(
                languageBase, "outcome.reason.hole", { secondsText(holes[i].seconds), ClockText(holes[i].atSeconds) }));
        if (holeCount > static_cast<int64_t>(std::min(listed, holes.size()))) {
            double rest = holeSeconds;
            for (size_t i = 0; i < holes.size() && i < listed; ++i)
                rest -= holes[i].seconds;
            items.push_back(TextIn(languageBase, "outcome.reason.more_holes",
                { std::to_string(holeCount - static_cast<int64_t>(std::min(listed, holes.size()))),
                    secondsText(rest) }));
        }
        if (noVideo)
            items.push_back(TextIn(languageBase, "outcome.reason.no_picture"));
        if (noAudio)
            items.push_back(TextIn(languageBase, "outcome.reason.no_sound"));
        if (!unplayableFirst.empty())
            items.push_back(TextIn(languageBase, "outcome.reason.first_part_unplayable", { unplayableFirst }));
        std::string joined;
        for (const std::string& item : items)
            joined += (joined.empty() ? "" : "; ") + item;
        return joined;
    }
};

// A late start that got nothing because its window ended first: nothing
// else went wrong (the start late is its only cause: the player did not fail,
// refuse or end by itself, and the watch did not find it silent), it was one
// try, and the player had less of the window than the watch waits for a
// first write. Given that long, a channel that sends nothing has failed.
bool endedBeforeFirstData(const RecordingFacts& facts, int64_t bytes, bool startedInTime)
{
    if (facts.byHand || facts.stoppedByUser || startedInTime || facts.parts.size() != 1 || bytes > 0
        || facts.cause != RecordingCause::StartedLate)
        return false;
    return facts.windowEndMs - facts.parts.front().startedMs < RecordingWatch::StallMs;
}

// A player status that says it was killed by a signal: the signal.
std::optional<int> killSignal(const std::string& status)
{
    int code = 0;
    const auto [end, error] = std::from_chars(status.data(), status.data() + status.size(), code);
    if (error != std::errc() || end != status.data() + status.size() || code <= 128 || code > 128 + 64)
        return std::nullopt;
    return code - 128;
}

// The keys of the reason texts that are not a cause's (CauseText gives
// those), for reading a journal's English back.
constexpr const char* ReasonKeys[] = { "outcome.reason.stopped", "outcome.join_failed", "outcome.reason.player_killed",
    "outcome.reason.hole", "outcome.reason.more_holes", "outcome.reason.no_picture", "outcome.reason.no_sound",
    "outcome.reason.first_part_unplayable" };

// The English text of key as a pattern whose %1, %2 ... take any text, and
// which argument each capture is (built once a key).
struct ReasonPattern {
    QRegularExpression expression;
    std::vector<int> order;
};
const ReasonPattern& reasonPattern(const char* key)
{
    static std::map<std::string, ReasonPattern, std::less<>> patterns;
    const auto found = patterns.find(key);
    if (found != patterns.end())
        return found->second;
    const QString text = QString::fromStdString(TextIn(100, key));
    static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
    ReasonPattern pattern;
    QString expression = QStringLiteral("^");
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        expression += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*)");
        pattern.order.push_back(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    expression += QRegularExpression::escape(text.mid(at)) + QStringLiteral("$");
    pattern.expression = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
    return patterns.emplace(key, std::move(pattern)).first->second;
}

// english read against the English text of key: its arguments when it matches.
std::optional<std::vector<std::string>> matchText(const char* key, const std::string& english)
{
    const ReasonPattern& pattern = reasonPattern(key);
    const QRegularExpressionMatch m = pattern.expression.match(QString::fromStdString(english));
    if (!m.hasMatch())
        return std::nullopt;
    const auto& order = pattern.order;
    std::vector<std::string> arguments(order.empty() ? 0 : *std::max_element(order.begin(), order.end()));
    for (size_t i = 0; i < order.size(); ++i)
        arguments[static_cast<size_t>(order[i] - 1)] = m.captured(static_cast<int>(i + 1)).toStdString();
    return arguments;
}

// One part of a journal's English reason in the interface language, when it
// is one of ours.
std::optional<std::string> localizedPart(const std::string& english)
{
    for (const char* key : ReasonKeys)
        if (const std::optional<std::vector<std::string>> arguments = matchText(key, english))
            return Text(key, *arguments);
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
    return std::nullopt;
}

} // namespace

std::string ClockText(double seconds)
{
    const int64_t s = std::llround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
            static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return text;
}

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
        if (const std::optional<int> signal = killSignal(detail))
            return TextIn(languageBase, "outcome.reason.player_killed", { std::to_string(*signal) });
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
    case RecordingCause::NotAStream:
        return TextIn(languageBase, "recorder.reason.not_a_stream");
    case RecordingCause::AddressInUse:
        return TextIn(languageBase, "outcome.address_in_use", { detail });
    case RecordingCause::TurnTooLate:
        return TextIn(languageBase, "outcome.turn_too_late");
    case RecordingCause::EndedBeforeData:
        return TextIn(languageBase, "outcome.ended_before_data");
    }
    return {};
}

RecordingCause FailedTryCause(const RecordedPart& part, int64_t bytes, RecordingCause stallCause)
{
    if (stallCause == RecordingCause::NoData && part.playerFoundNoStream && bytes == 0)
        return RecordingCause::NotAStream;
    return stallCause;
}

RecordingCause CauseWithData(RecordingCause cause)
{
    return cause == RecordingCause::NotAStream ? RecordingCause::StreamStopped : cause;
}

std::string LocalizedReason(const std::string& english)
{
    // A reason of several parts, "a; b": the shortest leading part that is
    // one of ours (a file name in it may hold "; " too), then the rest.
    size_t end = 0;
    while (true) {
        end = english.find("; ", end);
        if (const std::optional<std::string> part = localizedPart(english.substr(0, end)))
            return *part + (end == std::string::npos ? std::string() : "; " + LocalizedReason(english.substr(end + 2)));
        if (end == std::string::npos)
            break;
        end += 2;
    }
    // Not ours: its first part as it is, the rest read on.
    const size_t first = english.find("; ");
    if (first == std::string::npos)
        return english;
    return english.substr(0, first) + "; " + LocalizedReason(english.substr(first + 2));
}

void SetPartScans(RecordedPart& part, std::vector<MediaScan> scans)
{
    part.scans = std::move(scans);
    if (!scanned(part))
        return;
    const MediaScan& first = part.scans.front();
    part.probedSeconds = first.readable && first.judged() ? first.coveredSeconds() : -1.0;
    part.probedVideo = partHas(part, "video");
    part.probedAudio = partHas(part, "audio");
}

void SetAskedStreams(RecordingFacts& facts, int32_t fileType, int32_t videoCodec, int32_t audioCodec)
{
    constexpr int32_t mp3 = 10, wav = 11, dump = 12, noVideo = 14, noAudio = 10;
    facts.askedVideo = fileType != mp3 && fileType != wav && fileType != dump && videoCodec != noVideo;
    facts.askedAudio = fileType != dump && audioCodec != noAudio;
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
    const bool anyPlayable = playableParts > 0;
    Findings findings;
    // A stream the player refused, missing from every playable part: the
    // rest still plays (a picture without its sound is short, not failed).
    bool missingRefused = false;
    if (anyPlayable) {
        findings.holes = recordingHoles(facts, &findings.holeCount, &findings.holeSeconds);
        j.holes = findings.holes;
        // Asked for, and in none of the playable probed parts.
        bool anyProbed = false, video = false, audio = false;
        for (const RecordedPart& part : facts.parts) {
            if (!part.probedSeconds || !playable(part))
                continue;
            anyProbed = true;
            video = video || partHas(part, "video");
            audio = audio || partHas(part, "audio");
        }
        findings.noVideo = anyProbed && (facts.askedVideo || facts.refusedVideo) && !video;
        findings.noAudio = anyProbed && (facts.askedAudio || facts.refusedAudio) && !audio;
        missingRefused = (findings.noVideo && facts.refusedVideo) || (findings.noAudio && facts.refusedAudio);
        // A first part that wrote nothing is no finding, but the recording
        // is named by the part that holds it all the same.
        if (facts.parts.size() >= 2 && !playable(facts.parts.front())) {
            if (facts.parts.front().bytes > 0)
                findings.unplayableFirst = facts.parts.front().files.front();
            for (const RecordedPart& part : facts.parts)
                if (playable(part)) {
                    j.playableFile = part.files.front();
                    break;
                }
        }
    }
    const double windowSeconds = facts.byHand ? 0 : (facts.windowEndMs - facts.windowStartMs) / 1000.0;
    const bool startedInTime = !facts.parts.empty()
        && facts.parts.front().startedMs
            <= facts.windowStartMs + static_cast<int64_t>(RecordingStartupAllowanceS * 1000);
    // A window no longer than the player's start-up is covered by a start in time.
    const bool refusedNothing = (facts.refusedVideo || facts.refusedAudio) && !anyPlayable;
    const bool tinyWindow = !refusedNothing && !facts.byHand && windowSeconds <= RecordingStartupAllowanceS
        && startedInTime && facts.cause != RecordingCause::StartError && facts.cause != RecordingCause::FolderMissing
        && facts.cause != RecordingCause::FolderNotWritable;
    // The window was held to its end, holes and all.
    const bool heldToTheEnd = j.coveredSeconds + findings.holeSeconds >= windowSeconds - RecordingStartupAllowanceS;
    if (!anyPlayable && !tinyWindow && endedBeforeFirstData(facts, j.bytes, startedInTime)) {
        j.outcome = Outcome::Missed;
        j.cause = RecordingCause::EndedBeforeData;
    } else if (!anyPlayable && !tinyWindow) {
        j.outcome = Outcome::Failed;
        j.cause = facts.cause == RecordingCause::None || facts.cause == RecordingCause::StreamStopped
                || facts.cause == RecordingCause::StartedLate || facts.cause == RecordingCause::Closed
            ? RecordingCause::NoData
            : facts.cause;
    } else if (findings.any()) {
        // What is in the file is not what was asked: short, whoever ended it.
        j.outcome = Outcome::Short;
        j.cause = missingRefused ? RecordingCause::CodecRefused : CauseWithData(facts.cause);
        if (j.cause == RecordingCause::None && !facts.byHand && !facts.stoppedByUser && !heldToTheEnd)
            j.cause = startedInTime ? RecordingCause::StreamStopped : RecordingCause::StartedLate;
    } else if (facts.stoppedByUser) {
        j.outcome = Outcome::Stopped;
        j.cause = facts.cause == RecordingCause::Closed ? RecordingCause::Closed : RecordingCause::None;
    } else if (facts.byHand || tinyWindow
        || (startedInTime && playableParts == 1 && j.coveredSeconds >= windowSeconds - RecordingStartupAllowanceS)) {
        // A start again leaves a gap: only one player's run covers a window.
        j.outcome = Outcome::Done;
    } else {
        j.outcome = Outcome::Short;
        j.cause = facts.cause != RecordingCause::None ? CauseWithData(facts.cause)
            : startedInTime                           ? RecordingCause::StreamStopped
                                                      : RecordingCause::StartedLate;
    }
    const auto reasonIn = [&](int32_t languageBase) {
        std::string text;
        if (j.outcome == Outcome::Stopped && j.cause == RecordingCause::None)
            text = TextIn(languageBase, "outcome.reason.stopped");
        else if (j.outcome != Outcome::Done)
            text = CauseText(languageBase, j.cause, facts.causeDetail);
        if (j.outcome == Outcome::Short && findings.any()) {
            const std::string found = findings.text(languageBase);
            if (facts.stoppedByUser && j.cause == RecordingCause::None)
                text = TextIn(languageBase, "outcome.reason.stopped");
            text = text.empty() ? found : found + "; " + text;
        }
        return text;
    };
    j.reasonEnglish = reasonIn(100);
    j.reason = reasonIn(LanguageBase);
    return j;
}

std::optional<double> ProbeMediaSeconds(const std::string& path)
{
    return ProbeMediaFile(path).seconds;
}

ProbedFile ProbeMediaFile(const std::string& path)
{
    ProbedFile result;
    // With probing off, no ffprobe or no end in time, the result goes back without a length, which
    // is different from the -1.0 of a file that ffprobe could not read.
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
    // Blocks the caller for up to 15 s, and for up to one more after the kill. A program that
    // fails to start also ends up here.
    if (!probe.waitForFinished(15000)) {
        probe.kill();
        probe.waitForFinished(1000);
        return result;
    }
    // Set before the exit code is tested, so a failed run, or one that names no usable duration,
    // reports -1.0.
    result.seconds = -1.0;
    if (probe.exitCode() != 0)
        return result;
    // The output is one key=value pair per line, such as "codec_type=video" or "duration=12.5". A
    // duration of "N/A" does not convert and leaves -1.0 standing.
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

bool MediaProbeEnabled()
{
    return probeEnabled;
}
