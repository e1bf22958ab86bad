// The recording's own decisions between its tries: what a player's end
// means, and how long the next try waits. Pure: parts as figures, no player.
#include "TestEnvironment.h"

#include "sched/RecordingRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct End {
    int64_t ranMs; // how long the player ran
    int64_t bytes; // what it wrote
    uint32_t exitCode = 1;
};

// Feeds the parts' ends one by one; the verdict of the last.
ActiveRecording::PlayerEnd feed(ActiveRecording& r, const std::vector<End>& ends, int64_t* clock)
{
    ActiveRecording::PlayerEnd verdict = ActiveRecording::PlayerEnd::TryAgain;
    for (const End& end : ends) {
        RecordedPart part;
        part.startedMs = *clock;
        part.endedMs = *clock + end.ranMs;
        part.bytes = end.bytes;
        part.lastGrowthMs = end.bytes > 0 ? part.endedMs : 0;
        r.facts.parts.push_back(part);
        *clock = part.endedMs;
        verdict = r.playerEnded(end.exitCode);
        if (verdict != ActiveRecording::PlayerEnd::TryAgain)
            break;
        *clock += r.nextTryDelayMs(*clock);
    }
    return verdict;
}

} // namespace

// Regression test: a recording by hand whose player ended by itself was
// started again for ever. A table of how its players end.
TEST(RecordingTries, ARecordingByHandGivesUpOnPlayersThatKeepFailing)
{
    using V = ActiveRecording::PlayerEnd;
    struct Case {
        const char* name;
        bool byHand;
        bool shown;
        std::vector<End> ends;
        V verdict;
        size_t starts;
    };
    const std::vector<Case> cases = {
        { "two empty ends in a row", true, false, { { 300, 0 }, { 300, 0 }, { 300, 0 } }, V::GiveUp, 2 },
        { "three quick ends with data", true, false, { { 600, 9 }, { 600, 9 }, { 600, 9 }, { 600, 9 } }, V::GiveUp, 3 },
        { "long runs with data go on", true, false, { { 60000, 9 }, { 60000, 9 }, { 60000, 9 } }, V::TryAgain, 3 },
        { "an empty end between long runs", true, false, { { 60000, 9 }, { 300, 0 }, { 60000, 9 }, { 300, 0 } },
            V::TryAgain, 4 },
        { "a timed window tries on", false, false, { { 300, 0 }, { 300, 0 }, { 300, 0 }, { 300, 0 } }, V::TryAgain, 4 },
        { "a shown player closed by the user", false, true, { { 5000, 9, 0 } }, V::UserClosed, 1 },
        { "a shown player that ends well at once is its own end", false, true, { { 500, 0, 0 } }, V::TryAgain, 1 },
        { "a shown player that fails is no close", false, true, { { 5000, 9, 1 } }, V::TryAgain, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveRecording r;
        r.facts.byHand = c.byHand;
        r.shown = c.shown;
        int64_t clock = 1000000;
        EXPECT_EQ(feed(r, c.ends, &clock), c.verdict);
        EXPECT_EQ(r.facts.parts.size(), c.starts);
        EXPECT_EQ(r.facts.stoppedByUser, c.verdict == V::UserClosed);
        EXPECT_EQ(r.endedByFailure, c.verdict == V::GiveUp);
    }
}

// The pause before the next try: tries that get nothing come every 2 s for
// the first minute the channel is away (so it is recorded again within
// seconds of its return), then the back-off grows; quick ends with data back
// off 2, 4, 8, 16, 30 s; a long run starts the count again.
TEST(RecordingTries, TheBackOffFollowsWhatTheTriesGot)
{
    ActiveRecording r;
    int64_t clock = 0;
    const auto end = [&](int64_t ranMs, int64_t bytes) {
        RecordedPart part;
        part.startedMs = clock;
        part.endedMs = clock + ranMs;
        part.bytes = bytes;
        part.lastGrowthMs = bytes > 0 ? part.endedMs : 0;
        r.facts.parts.push_back(part);
        clock = part.endedMs;
        const int delay = r.nextTryDelayMs(clock);
        clock += delay;
        return delay;
    };
    EXPECT_EQ(end(5000, 9), 2000); // the drop: the first quick end
    // Away from 5 s on (the last growth): each try ends at once, empty.
    struct Try {
        int64_t endedMs;
        int delay;
    };
    std::vector<Try> away;
    while (clock < 70000) {
        const int64_t ended = clock + 300;
        away.push_back({ ended, end(300, 0) });
    }
    for (const Try& t : away) {
        if (t.endedMs - 5000 < 60000) {
            EXPECT_EQ(t.delay, 2000) << t.endedMs;
        }
    }
    EXPECT_GT(away.back().delay, 2000) << "after a minute away the back-off grows";
    // Back: data again, a long run, then quick ends with data.
    EXPECT_EQ(end(120000, 9), 2000);
    EXPECT_EQ(end(1000, 9), 2000);
    EXPECT_EQ(end(1000, 9), 4000);
    EXPECT_EQ(end(1000, 9), 8000);
    EXPECT_EQ(end(1000, 9), 16000);
    EXPECT_EQ(end(1000, 9), 30000);
}
