#pragma once

// What the recording player says about its stream, read from its own
// messages (VLC 3 writes them to stderr): the few lines that tell a try has
// failed at once, so that the recorder need not wait for a stall.

#include <string_view>

enum class PlayerMessage {
    None,
    OpenFailed, // "VLC is unable to open the MRL ...": the try records nothing
    ServerRefused, // an HTTP 401, 403, 429 or 503: the server would not serve (another) connection
    InputEnded, // "no more input streams for this mux": the stream has ended (a server that hung up)
    // The demuxer found no stream in what came ("garbage at input from 509,
    // trying to resync...", "this does not look like an MPEG PS stream,
    // continuing anyway"). Not a failure by itself: a stream joined in its
    // middle says so too before it finds its sync; it tells why a try that
    // then wrote nothing got nothing.
    NotAStream,
    // "this does not look like an MPEG PS stream, continuing anyway": no
    // demuxer took what came, and the player reads the input as MPEG-PS, its
    // last resort, for the rest of this run (a NotAStream as well).
    ReadAsFallback,
    // "found sync code": that last-resort reader found the start of a packet.
    // After garbage this is the channel's stream arriving; it may be another
    // format (a transport stream), which the player then misreads.
    StreamFound,
};

PlayerMessage ClassifyPlayerMessage(std::string_view line);

// The player's arguments that make it say the above: warnings as well as
// errors (the end of the input is a warning).
inline constexpr std::string_view PlayerMessagesOption = "--verbose=1";
