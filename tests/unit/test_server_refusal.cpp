// A server that refuses the player one more connection, read from VLC 3's
// messages as the real player writes them (checked against a local HTTP
// server answering each status).
#include "core/ServerRefusal.h"

#include <gtest/gtest.h>

TEST(ServerRefusal, ReadFromThePlayersMessages)
{
    const struct {
        const char* line;
        std::optional<int32_t> status;
    } cases[] = {
        { "[00007f46f8006790] access stream error: HTTP 403 error", 403 },
        { "[00007f46f8006790] http stream error: error: HTTP/1.0 403 Forbidden", 403 },
        { "[00007f7358006790] access stream error: HTTP 503 error", 503 },
        { "[00007f7358006790] http stream error: error: HTTP/1.1 503 Service Unavailable", 503 },
        { "[00007fad58006790] access stream error: HTTP 401 error", 401 },
        { "[00007f1444006790] access stream error: HTTP 429 error", 429 },
        { "[00007f1444006790] http stream error: error: HTTP/2 429 Too Many Requests", 429 },
        // Not a refusal of one more connection.
        { "[00007f46f8006790] access stream error: HTTP 404 error", std::nullopt },
        { "[00007f46f8006790] access stream error: HTTP 500 error", std::nullopt },
        { "[00007f46f8006790] access stream error: HTTP 4031 error", std::nullopt },
        { "[00007f4700000cb0] main input error: Your input can't be opened", std::nullopt },
        { "[00007fad58006790] http stream error: authentication failed without realm", std::nullopt },
        // A programme title that says it is not the player's message.
        { "[000055] ts demux debug: title HTTP 403 error", std::nullopt },
        { "", std::nullopt },
        { "stream error: HTTP", std::nullopt },
        { "stream error: HTTP/1.1", std::nullopt },
        { "stream error: HTTP 40", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerRefusalStatus(c.line), c.status) << c.line;
}
