#pragma once

// The parts of a recording that was started again, and joining them.
//
// Each new start of the player writes the next part beside the first file,
// "<stem> (2).<ext>", "<stem> (3).<ext>", ...: appending would restart the
// timestamps inside one file, which then reports a wrong length and seeks
// badly. When the window has ended and ffmpeg is installed, the parts are
// joined into the first file with continuous timestamps (ffmpeg's concat
// demuxer, streams copied), for the containers where that is sound.
//
// The player does not write a part's streams in the same order each time (a
// TS may have its audio first in one part and its picture first in the
// next), and the concat demuxer pairs streams by their index. So streams are
// paired by kind and codec: a part whose streams are not in the first part's
// order is first copied into that order. The joined file must then hold the
// parts' streams, kinds and packets, their covered length within 1 s, and
// decode with no more errors than the parts did; only then does it replace
// the first part and are the others removed.

#include "sched/MediaScan.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The n-th part (n >= 2) of a recording whose first file is firstPath.
std::string PartPath(const std::string& firstPath, int n);

// Whether parts of this file type join soundly by stream copy: MPEG-PS,
// MPEG-TS, MPEG-1, MP4, MOV and MP3. Not the elementary streams (two files a
// part), AVI, OGM and ASF (their indexes and granule positions do not carry
// over a copy), WAV (its header holds one length) or a raw dump (unknown).
bool JoinIsSound(int32_t fileType);

// The ffmpeg on PATH, or empty.
std::string JoinProgram();

// For each part, the order in which to take its streams so that they pair
// with the first part's streams by kind and codec (the k-th video stream of
// a codec with the k-th of the same codec); none when the parts do not hold
// the same streams. Streams without packets are left out.
std::optional<std::vector<std::vector<int>>> JoinStreamOrder(const std::vector<MediaScan>& parts);

// One join, run on a thread of its own. Done gets, on the thread that created
// the object, whether the parts are now one file (the first part's path) and,
// when not, why (English).
class PartJoin : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool joined, const std::string& error)>;
    static constexpr int TimeLimitMs = 30 * 60 * 1000;

    // partsSeconds: what the parts were judged to cover together.
    PartJoin(std::vector<std::string> parts, double partsSeconds, Done done);
    // A join cut off reports nothing and leaves the parts as they were.
    ~PartJoin() override;
    // False (and Done not called) when ffmpeg cannot be started.
    bool Start();

private:
    std::string run(); // the join; empty when joined, else why not
    void finished(const std::string& error);

    std::vector<std::string> m_parts;
    double m_partsSeconds;
    Done m_done;
    std::string m_ffmpeg;
    std::atomic<bool> m_cancel { false };
    std::thread m_worker;
};
