#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What ffprobe finds in a recorded file.
struct ProbedStream {
    std::string type; // "video", "audio", ...
    std::string codec; // ffprobe's codec_name
};

struct ProbedMedia {
    bool readable = false; // ffprobe opened it as media
    std::string format; // ffprobe's format_name
    double duration = 0; // seconds, 0 when unknown
    std::vector<ProbedStream> streams;
    int count(const std::string& type) const;
    std::string summary() const; // "ts: video/mpeg2video audio/mp2"
};

ProbedMedia ProbeMedia(const std::string& path);

// The pitch of the first audio stream (mono mix), estimated from its zero
// crossings over the decoded samples; 0 when nothing decodes.
double AudioToneHz(const std::string& path);

// What a file holds by decoding it: its pictures and its sound, and the
// decoder's complaints (ffmpeg at "-v error", one a line).
struct DecodedMedia {
    int64_t videoFrames = 0;
    double audioSeconds = 0; // decoded samples of the first audio stream / rate
    int64_t errors = 0;
    // The length of the picture at a frame rate (the test streams' is 25).
    double videoSeconds(double rate = 25.0) const { return static_cast<double>(videoFrames) / rate; }
};
DecodedMedia DecodeMedia(const std::string& path);
