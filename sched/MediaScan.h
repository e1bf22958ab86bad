#pragma once

// What a recorded file holds, read from its packets rather than from the
// length its container claims: the player stamps a TS, PS or MKV with the
// clock, so a channel that fell silent for a while leaves a file whose claimed
// length spans the silence. One pass of ffprobe over the packet headers (no
// decoding) gives each stream's timestamps; a jump of MinHoleSeconds or more
// in the judged stream is a hole.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The smallest jump in a stream's timestamps that counts as a hole.
inline constexpr double MinHoleSeconds = 2.0;

// A stretch missing from the judged stream: where it begins on the file's
// timeline (from its first packet) and how long it is.
struct MediaHole {
    double atSeconds = 0;
    double seconds = 0;
};

struct ScannedStream {
    int index = 0; // the container's stream index
    std::string kind; // "video", "audio", "subtitle", "data", ...
    std::string codec; // ffprobe's codec_name
    int64_t packets = 0;
    double coveredSeconds = 0; // its timeline without its holes
    double holeSeconds = 0;
    int64_t holeCount = 0;
    std::vector<MediaHole> holes; // the first MaxListedHoles of them
};

struct MediaScan {
    static constexpr size_t MaxListedHoles = 32;

    bool complete = false; // ffprobe ran to its end (readable or not)
    bool readable = false; // ffprobe opened it as media
    double containerSeconds = -1; // the length the container claims (-1: none)
    std::vector<ScannedStream> streams; // in the container's order
    // The stream the recording is judged by: the first video stream, else
    // the first audio stream; none when neither has a packet.
    const ScannedStream* judged() const;
    bool has(std::string_view kind) const; // a stream of that kind with packets
    double coveredSeconds() const; // of the judged stream, 0 without one
};

// The pure reader of ffprobe's compact output (-of compact) for
// "packet=stream_index,pts_time,dts_time,duration_time,flags" and
// "stream=index,codec_type,codec_name" and "format=duration", fed line by
// line. Packets come before the stream sections; memory stays bounded
// whatever the file's length.
class MediaScanReader {
public:
    void Line(std::string_view line);
    // The scan of everything fed (complete when ffprobe ended well).
    MediaScan Finish(bool complete);

private:
    struct Timeline {
        ScannedStream stream;
        bool started = false;
        double end = 0; // where its packets reach on the file's timeline
        double first = 0;
    };
    Timeline& timeline(int index);
    void packet(int index, double at, double duration);

    std::vector<Timeline> m_timelines;
    std::vector<ScannedStream> m_described; // from the stream sections
    double m_containerSeconds = -1;
    bool m_sawFormat = false;
};

// Scans a file with the ffprobe on PATH. Incomplete when ffprobe is missing
// or does not end by itself, when cancel becomes true, or after
// timeLimitMs; may run on any thread.
MediaScan ScanMediaFile(const std::string& path, const std::atomic<bool>* cancel = nullptr, int timeLimitMs = 600000);
