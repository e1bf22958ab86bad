#include "core/ServerRefusal.h"

#include <cctype>

namespace {

bool IsRefusal(int32_t status)
{
    return status == 401 || status == 403 || status == 429 || status == 503;
}

// The three digits at text[at], not part of a longer number.
std::optional<int32_t> StatusAt(std::string_view text, size_t at)
{
    if (at + 3 > text.size())
        return std::nullopt;
    int32_t status = 0;
    for (size_t i = at; i < at + 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        status = status * 10 + (text[i] - '0');
    }
    if (at + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 3])))
        return std::nullopt;
    return status;
}

} // namespace

std::optional<int32_t> ServerRefusalStatus(std::string_view line)
{
    // Only the player's error messages of its HTTP access count, never text that a stream's metadata may hold.
    if (line.find("stream error: ") == std::string_view::npos)
        return std::nullopt;
    for (size_t at = line.find("HTTP"); at != std::string_view::npos; at = line.find("HTTP", at + 4)) {
        size_t digits = at + 4;
        if (digits < line.size() && line[digits] == ' ') {
            ++digits; // "HTTP 403 error"
        } else if (digits < line.size() && line[digits] == '/') {
            // "HTTP/1.0 403 Forbidden", "HTTP/2 403"
            const size_t blank = line.find(' ', digits);
            if (blank == std::string_view::npos)
                continue;
            digits = blank + 1;
        } else {
            continue;
        }
        if (const auto status = StatusAt(line, digits); status && IsRefusal(*status))
            return status;
    }
    return std::nullopt;
}
