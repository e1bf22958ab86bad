#include "sched/PlayerMessages.h"

#include <array>

namespace {

// "HTTP 503 error" (VLC's HTTP access), anywhere in the line: the code, or 0.
int httpErrorCode(std::string_view line)
{
    for (size_t at = line.find("HTTP "); at != std::string_view::npos; at = line.find("HTTP ", at + 1)) {
        const std::string_view rest = line.substr(at + 5);
        if (rest.size() >= 9 && rest.substr(3, 6) == " error" && rest[0] >= '1' && rest[0] <= '5' && rest[1] >= '0'
            && rest[1] <= '9' && rest[2] >= '0' && rest[2] <= '9')
            return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    }
    return 0;
}

} // namespace

PlayerMessage ClassifyPlayerMessage(std::string_view line)
{
    if (line.find("unable to open the MRL") != std::string_view::npos)
        return PlayerMessage::OpenFailed;
    if (line.find("no more input streams for this mux") != std::string_view::npos)
        return PlayerMessage::InputEnded;
    // VLC falls back on its MPEG-PS demuxer for bytes no other one takes, and
    // it says so (random bytes and text or HTML alike, over UDP and HTTP).
    if (line.find("does not look like an") != std::string_view::npos
        && line.find("continuing anyway") != std::string_view::npos)
        return PlayerMessage::ReadAsFallback;
    if (line.find("garbage at input") != std::string_view::npos)
        return PlayerMessage::NotAStream;
    if (line.find("ps demux") != std::string_view::npos && line.find("found sync code") != std::string_view::npos)
        return PlayerMessage::StreamFound;
    // Refusals of a server that limits its clients (or wants a log-in).
    constexpr std::array<int, 4> refusals { 401, 403, 429, 503 };
    const int code = httpErrorCode(line);
    for (int refusal : refusals)
        if (code == refusal)
            return PlayerMessage::ServerRefused;
    return PlayerMessage::None;
}
