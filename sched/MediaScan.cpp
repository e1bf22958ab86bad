/*
 * Runs ffprobe on a recording and turns its text output, as it arrives, into packet counts,
 * covered time and holes for the streams. ScanMediaFile cuts the output into lines and hands them
 * to a MediaScanReader, which adds packet lines to a running timeline per stream index and keeps
 * stream and format lines apart. Finish joins the two by index, so it has to come after the last
 * line. No packet is stored, only running totals, which is why a scan can follow a long recording.
 */
#include "sched/MediaScan.h"

#include "platform/ExecutableSearch.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Timestamps that go back by more than this start a new stretch (the player
// restamped, or a wrap): neither a hole nor covered time.
constexpr double MaxBackStepSeconds = 1.0;

// The whole text must be a number: "12.480000" gives 12.48, while "12.4x", "N/A" and an empty
// value give nothing. Callers can so tell an unknown time from a real 0.
std::optional<double> number(std::string_view text)
{
    if (text.empty() || text == "N/A")
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Calls field(key, value) for the pairs of a compact line's own section
// (those before a nested section such as side_data); returns the section name.
template <typename Field> std::string_view sectionFields(std::string_view line, Field&& field)
{
    // For "packet|stream_index=0|flags=K__" the section is "packet" and field is called twice. A
    // line without a bar is all section name, and the loop does not run.
    size_t bar = line.find('|');
    const std::string_view section = line.substr(0, bar);
    while (bar != std::string_view::npos) {
        const size_t from = bar + 1;
        bar = line.find('|', from);
        const std::string_view pair = line.substr(from, bar == std::string_view::npos ? bar : bar - from);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            break; // a nested section: its fields are not this section's
        field(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return section;
}

} // namespace

const ScannedStream* MediaScan::judged() const
{
    // Kind is the outer loop, so a video stream with packets wins even when an audio stream stands
    // before it. A video stream without packets is passed over.
    for (const char* kind : { "video", "audio" })
        for (const ScannedStream& stream : streams)
            if (stream.kind == kind && stream.packets > 0)
                return &stream;
    return nullptr;
}

bool MediaScan::has(std::string_view kind) const
{
    return std::any_of(
        streams.begin(), streams.end(), [&](const ScannedStream& s) { return s.kind == kind && s.packets > 0; });
}

double MediaScan::coveredSeconds() const
{
    const ScannedStream* stream = judged();
    return stream ? stream->coveredSeconds : 0;
}

// Finds the stream's timeline or adds an empty one. The reference points into m_timelines and is
// good only until the next call that adds a stream.
MediaScanReader::Timeline& MediaScanReader::timeline(int index)
{
    for (Timeline& t : m_timelines)
        if (t.stream.index == index)
            return t;
    m_timelines.push_back({});
    m_timelines.back().stream.index = index;
    return m_timelines.back();
}

void MediaScanReader::packet(int index, double at, double duration)
{
    Timeline& t = timeline(index);
    ScannedStream& s = t.stream;
    ++s.packets;
    // A negative duration would pull the end back before the packet's own start.
    duration = std::max(0.0, duration);
    if (!t.started) {
        t.started = true;
        t.first = at;
        t.end = at + duration;
        s.coveredSeconds = duration;
        return;
    }
    // With first 4 and end 10, a packet at 13 lasting 0.04 is a hole of 3 seconds at position 6.
    // Covered time grows by 0.04 only, and the end becomes 13.04.
    if (at >= t.end + MinHoleSeconds) {
        ++s.holeCount;
        s.holeSeconds += at - t.end;
        // Past the limit only the list stops growing: 40 holes leave 32 entries, but holeCount
        // says 40 and holeSeconds has them all.
        if (s.holes.size() < MediaScan::MaxListedHoles)
            s.holes.push_back({ t.end - t.first, at - t.end });
        t.end = at + duration;
        s.coveredSeconds += duration;
    } else if (at < t.end - MaxBackStepSeconds) {
        // A new stretch: the file's timeline goes on from where it was.
        const double position = t.end - t.first;
        // Shifts first so that end - first keeps counting across the jump. With first 4 and end 10
        // the position is 6; a packet at 0 makes first -6, and a later hole is still placed from
        // the file's start. The position must be taken before either value changes.
        t.first = at - position;
        t.end = at + duration;
        s.coveredSeconds += duration;
    } else {
        // Overlaps are not counted twice: with end 10, a packet at 9.5 lasting 0.2 adds nothing. A
        // gap shorter than MinHoleSeconds counts as covered: one at 11 lasting 0.04 adds 1.04.
        const double end = std::max(t.end, at + duration);
        s.coveredSeconds += end - t.end;
        t.end = end;
    }
}

void MediaScanReader::Line(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::optional<int> index;
    std::optional<double> pts, dts, duration;
    std::string kind, codec;
    std::optional<double> containerSeconds;
    bool discarded = false;
    const std::string_view section = sectionFields(line, [&](std::string_view key, std::string_view value) {
        if (key == "stream_index" || key == "index") {
            if (const std::optional<double> n = number(value))
                index = static_cast<int>(*n);
        } else if (key == "pts_time")
            pts = number(value);
        else if (key == "dts_time")
            dts = number(value);
        else if (key == "duration_time")
            duration = number(value);
        else if (key == "codec_type")
            kind = value;
        else if (key == "codec_name")
            codec = value;
        else if (key == "duration")
            containerSeconds = number(value);
        else if (key == "flags")
            discarded = value.find('D') != std::string_view::npos;
    });
    // A discarded packet (an MP4 edit list's overlap) is not played.
    if (section == "packet" && !discarded) {
        // Decoding times come first because they run forward in packet order, while presentation
        // times jump about where frames are reordered.
        const std::optional<double> at = dts ? dts : pts;
        if (index && at)
            packet(*index, *at, duration.value_or(0));
        else if (index)
            ++timeline(*index).stream.packets; // counted, but it places nothing
    } else if (section == "stream" && index) {
        // A TS lists its streams again under its program: once each.
        if (std::none_of(
                m_described.begin(), m_described.end(), [&](const ScannedStream& s) { return s.index == *index; })) {
            ScannedStream s;
            s.index = *index;
            s.kind = kind;
            s.codec = codec;
            m_described.push_back(s);
        }
    } else if (section == "format") {
        m_sawFormat = true;
        if (containerSeconds)
            m_containerSeconds = *containerSeconds;
    }
}

MediaScan MediaScanReader::Finish(bool complete)
{
    MediaScan scan;
    scan.complete = complete;
    scan.readable = m_sawFormat;
    scan.containerSeconds = m_containerSeconds;
    // The stream sections decide what is in the result: a timeline whose index was never described
    // is left out, and a described stream without packets stays with zero figures.
    std::sort(m_described.begin(), m_described.end(),
        [](const ScannedStream& a, const ScannedStream& b) { return a.index < b.index; });
    for (const ScannedStream& described : m_described) {
        ScannedStream s = described;
        for (const Timeline& t : m_timelines) {
            if (t.stream.index != s.index)
                continue;
            // The timeline's copy knows only the index and the packet figures, so kind and codec
            // are saved before it overwrites them.
            const std::string kind = s.kind, codec = s.codec;
            s = t.stream;
            s.kind = kind;
            s.codec = codec;
        }
        scan.streams.push_back(std::move(s));
    }
    return scan;
}

MediaScan ScanMediaFile(const std::string& path, const std::atomic<bool>* cancel, int timeLimitMs)
{
    MediaScanReader reader;
    const std::string ffprobe = FindExecutableOnPath("ffprobe");
    if (ffprobe.empty())
        return reader.Finish(false);
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    // "file:" keeps a name such as "x:y.ts" from being read as a protocol.
    probe.start(QString::fromStdString(ffprobe),
        { QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
            QStringLiteral(
                "packet=stream_index,pts_time,dts_time,duration_time,flags:stream=index,codec_type,codec_name:"
                "format=duration"),
            QStringLiteral("-of"), QStringLiteral("compact"), QStringLiteral("file:") + QString::fromStdString(path) });
    if (!probe.waitForStarted(10000))
        return reader.Finish(false);
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    const auto feed = [&](bool all) {
        pending += probe.readAllStandardOutput();
        qsizetype from = 0;
        for (qsizetype newline; (newline = pending.indexOf('\n', from)) >= 0; from = newline + 1)
            reader.Line(std::string_view(pending.constData() + from, static_cast<size_t>(newline - from)));
        // Keeps an unfinished last line for the next read. It must follow the loop, since the
        // views given to Line point into this buffer.
        pending.remove(0, from);
        if (all && !pending.isEmpty())
            reader.Line(std::string_view(pending.constData(), static_cast<size_t>(pending.size())));
    };
    bool cut = false;
    while (probe.state() != QProcess::NotRunning) {
        if ((cancel && *cancel) || clock.elapsed() > timeLimitMs) {
            cut = true;
            probe.kill();
            probe.waitForFinished(2000);
            break;
        }
        // Returns on new data or after 100 ms, so a silent ffprobe cannot hold up the check of
        // cancel and the time limit. It also keeps the process state current without an event
        // loop.
        probe.waitForReadyRead(100);
        feed(false);
    }
    // Takes what arrived after the last read, including a final line that has no newline.
    feed(true);
    // Run to its end, ffprobe has judged the file even when it could not open it.
    const bool ended = !cut && probe.exitStatus() == QProcess::NormalExit;
    MediaScan scan = reader.Finish(ended);
    if (ended && probe.exitCode() != 0)
        scan.readable = false; // not media (an MP4 without its index)
    return scan;
}
