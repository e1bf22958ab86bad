#include "core/RefusedPairs.h"

#include <algorithm>
#include <array>

namespace {

// Video codecs: 4 DIVX 1, 5 DIVX 2, 6 DIVX 3, 7 H 263, 8 H 264, 9 WMV 1,
// 10 WMV 2, 11 WMV 3, 12 MJPEG, 13 Theora. Audio codecs: 3 AAC, 5 Vorbis,
// 6 FLAC, 7 Speex, 8 PCM-16, 9 PCM-32.
constexpr RefusedPair V(int32_t type, int32_t codec)
{
    return { type, true, codec };
}
constexpr RefusedPair A(int32_t type, int32_t codec)
{
    return { type, false, codec };
}

// The MPEG family and the ISO files take MPEG and H 264 video and MPEG, AAC
// and AC3 audio only. H 263 refuses the stream's picture size everywhere,
// and there are no WMV 3 or DIVX 1 encoders.
constexpr auto refused = std::to_array<RefusedPair>({
    // 1 MPEG-PS
    V(1, 4),
    V(1, 5),
    V(1, 6),
    V(1, 7),
    V(1, 9),
    V(1, 10),
    V(1, 11),
    V(1, 12),
    V(1, 13),
    A(1, 5),
    A(1, 6),
    A(1, 7),
    A(1, 8),
    A(1, 9),
    // 2 MPEG-TS
    V(2, 4),
    V(2, 5),
    V(2, 6),
    V(2, 7),
    V(2, 9),
    V(2, 10),
    V(2, 11),
    V(2, 12),
    V(2, 13),
    A(2, 5),
    A(2, 6),
    A(2, 7),
    A(2, 8),
    A(2, 9),
    // 4 MPEG-1
    V(4, 4),
    V(4, 5),
    V(4, 6),
    V(4, 7),
    V(4, 9),
    V(4, 10),
    V(4, 11),
    V(4, 12),
    V(4, 13),
    A(4, 5),
    A(4, 6),
    A(4, 7),
    A(4, 8),
    A(4, 9),
    // 5 MPEG-4
    V(5, 4),
    V(5, 5),
    V(5, 6),
    V(5, 7),
    V(5, 9),
    V(5, 10),
    V(5, 11),
    V(5, 12),
    V(5, 13),
    A(5, 5),
    A(5, 6),
    A(5, 7),
    A(5, 8),
    A(5, 9),
    // 6 AVI
    V(6, 4),
    V(6, 7),
    V(6, 11),
    V(6, 12),
    A(6, 3),
    A(6, 5),
    A(6, 6),
    A(6, 7),
    A(6, 9),
    // 7 OGM
    V(7, 4),
    V(7, 5),
    V(7, 7),
    V(7, 8),
    V(7, 11),
    V(7, 12),
    // 8 ASF
    V(8, 4),
    V(8, 7),
    V(8, 11),
    V(8, 12),
    A(8, 5),
    A(8, 6),
    A(8, 7),
    A(8, 9),
    // 9 MOV
    V(9, 4),
    V(9, 5),
    V(9, 6),
    V(9, 7),
    V(9, 9),
    V(9, 10),
    V(9, 11),
    V(9, 12),
    V(9, 13),
    A(9, 5),
    A(9, 6),
    A(9, 7),
    A(9, 8),
    A(9, 9),
    // 10 MP3
    A(10, 3),
    A(10, 7),
    // 11 WAV
    A(11, 5),
});

bool Refuses(int32_t fileType, bool video, int32_t codec)
{
    return std::any_of(refused.begin(), refused.end(), [&](const RefusedPair& pair) {
        return pair.fileType == fileType && pair.video == video && pair.codec == codec;
    });
}

} // namespace

const RefusedPair* RefusedPairsBegin()
{
    return refused.data();
}

const RefusedPair* RefusedPairsEnd()
{
    return refused.data() + refused.size();
}

bool PlayerRefusesVideo(int32_t fileType, int32_t videoCodec)
{
    return Refuses(fileType, true, videoCodec);
}

bool PlayerRefusesAudio(int32_t fileType, int32_t audioCodec)
{
    return Refuses(fileType, false, audioCodec);
}
