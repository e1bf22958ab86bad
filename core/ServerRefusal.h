#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The HTTP status with which a server refused the player's connection, read
// from one line of VLC 3's messages ("access stream error: HTTP 403 error",
// "http stream error: error: HTTP/1.0 403 Forbidden"): 401, 403, 429 or 503,
// what a provider that allows fewer connections at once answers to one more.
// VLC then idles with an empty file and exits 0, so the message is all that
// tells. None for any other line.
std::optional<int32_t> ServerRefusalStatus(std::string_view line);
