#pragma once

#include <cstdint>

// Codec and container pairs that VLC 3.0 cannot record: it writes no file, an
// empty one, or one that no reader can open. Measured on the real player
// (a live MPEG-TS stream transcoded into each file type; see
// tests/integration/test_refused_pairs.cpp, which proves every entry).
// FileType is the full index 1..12, the codecs as in TTaskRecord. MPEG-ES (3)
// and Raw (12) take no part: Raw records the stream as received, and the
// elementary streams of MPEG-ES were not measured.

struct RefusedPair {
    int32_t fileType;
    bool video; // a video codec (VideoCodec) or an audio codec (AudioCodec)
    int32_t codec;
};

// Every refused pair, in file-type order.
const RefusedPair* RefusedPairsBegin();
const RefusedPair* RefusedPairsEnd();

// Whether the player refuses to write this video (1..13) or audio (1..9)
// codec into this file type. Passing the stream on (0) and dropping it
// (14, 10) are never refused.
bool PlayerRefusesVideo(int32_t fileType, int32_t videoCodec);
bool PlayerRefusesAudio(int32_t fileType, int32_t audioCodec);
