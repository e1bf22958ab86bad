// How recordings share the recorders: the rule for one start (WhyNotStart),
// the plan of a list of windows with a limit, and the count of windows at once.
#include "core/RecordingPlan.h"
#include "core/StreamAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using F = PlanFate;
using B = StartBlock;

// A window in minutes, on a channel, with an address.
PlanWindow W(double from, double to, int32_t row, int32_t channel, const char* address = "udp://@239.1.1.1:1234")
{
    return { from, to, { row, channel, UnicastAddressKey(address) } };
}

TEST(RecordingPlan, WhyNotStart)
{
    const RecordingClaim one { 1, 1, UnicastAddressKey("udp://@:1234") };
    const RecordingClaim two { 2, 2, UnicastAddressKey("udp://@239.1.1.2:1234") };
    const RecordingClaim sameAddress { 3, 3, UnicastAddressKey("udp://@127.0.0.1:1234") };
    const RecordingClaim sameChannel { 4, 1, UnicastAddressKey("udp://@:1234") };
    const RecordingClaim other { 5, 5, UnicastAddressKey("udp://@:5000") };
    const struct {
        const char* name;
        RecordingClaim candidate;
        std::vector<const RecordingClaim*> running;
        int32_t limit;
        B block;
        std::vector<size_t> by;
    } cases[] = {
        { "nothing runs", other, {}, 1, B::None, {} },
        { "one recorder, taken", other, { &one }, 1, B::Limit, { 0 } },
        { "a limit below 1 counts as 1", other, { &one }, 0, B::Limit, { 0 } },
        { "two recorders, one taken", other, { &one }, 2, B::None, {} },
        { "two recorders, both taken", other, { &one, &two }, 2, B::Limit, { 0, 1 } },
        { "its channel records", sameChannel, { &two, &one }, 4, B::Channel, { 1 } },
        { "its channel comes before the limit", sameChannel, { &one }, 1, B::Channel, { 0 } },
        { "another entry on the same unicast port", sameAddress, { &two, &one }, 4, B::Address, { 1 } },
        { "the limit comes before the address", sameAddress, { &one }, 1, B::Limit, { 0 } },
        { "a group is shared", two, { &one, &sameAddress }, 4, B::None, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartCheck check = WhyNotStart(c.candidate, c.running, c.limit);
        EXPECT_EQ(check.block, c.block);
        EXPECT_EQ(check.by, c.by);
    }
}

struct Expected {
    F fate;
    double start;
    std::vector<size_t> by = {};
    B heldBy = B::None;
};

TEST(RecordingPlan, PlansWithALimit)
{
    const struct {
        const char* name;
        int32_t limit;
        std::vector<PlanWindow> windows;
        std::vector<Expected> plan;
    } cases[] = {
        { "apart", 1, { W(0, 10, 1, 1), W(20, 30, 2, 2) }, { { F::Records, 0 }, { F::Records, 20 } } },
        { "back to back", 1, { W(0, 10, 1, 1), W(10, 20, 2, 2) }, { { F::Records, 0 }, { F::Records, 10 } } },
        { "one recorder: the later waits", 1, { W(0, 10, 1, 1), W(5, 20, 2, 2) },
            { { F::Records, 0 }, { F::StartsLate, 10, { 0 }, B::Limit } } },
        { "one recorder: within the other", 1, { W(0, 30, 1, 1), W(5, 20, 2, 2) },
            { { F::Records, 0 }, { F::NotRecorded, 5, { 0 }, B::Limit } } },
        { "one recorder: ends as the other ends", 1, { W(0, 20, 1, 1), W(5, 20, 2, 2) },
            { { F::Records, 0 }, { F::NotRecorded, 5, { 0 }, B::Limit } } },
        { "one recorder: a chain waits for the one before it", 1, { W(0, 20, 1, 1), W(5, 30, 2, 2), W(10, 40, 3, 3) },
            { { F::Records, 0 }, { F::StartsLate, 20, { 0 }, B::Limit }, { F::StartsLate, 30, { 1 }, B::Limit } } },
        { "two recorders: both at once", 2, { W(0, 10, 1, 1), W(5, 20, 2, 2) },
            { { F::Records, 0 }, { F::Records, 5 } } },
        { "two recorders: the third waits for the first to end", 2, { W(0, 10, 1, 1), W(2, 20, 2, 2), W(5, 30, 3, 3) },
            { { F::Records, 0 }, { F::Records, 2 }, { F::StartsLate, 10, { 0, 1 }, B::Limit } } },
        { "two recorders: the third lies within both", 2, { W(0, 30, 1, 1), W(2, 30, 2, 2), W(5, 25, 3, 3) },
            { { F::Records, 0 }, { F::Records, 2 }, { F::NotRecorded, 5, { 0, 1 }, B::Limit } } },
        { "two recorders: the earlier waiting one takes the first free recorder", 2,
            { W(0, 10, 1, 1), W(1, 20, 2, 2), W(2, 30, 3, 3), W(3, 40, 4, 4) },
            { { F::Records, 0 }, { F::Records, 1 }, { F::StartsLate, 10, { 0, 1 }, B::Limit },
                { F::StartsLate, 20, { 1, 2 }, B::Limit } } },
        { "three recorders: never more than three", 3,
            { W(0, 60, 1, 1), W(0, 60, 2, 2), W(0, 60, 3, 3), W(0, 60, 4, 4) },
            { { F::Records, 0 }, { F::Records, 0 }, { F::Records, 0 }, { F::NotRecorded, 0, { 0, 1, 2 }, B::Limit } } },
        { "one channel, one player: it waits for its channel", 4, { W(0, 10, 1, 1), W(5, 20, 2, 1) },
            { { F::Records, 0 }, { F::StartsLate, 10, { 0 }, B::Channel } } },
        { "a task waiting for its channel lets another through", 2, { W(0, 10, 1, 1), W(2, 20, 2, 1), W(4, 30, 3, 3) },
            { { F::Records, 0 }, { F::StartsLate, 10, { 0 }, B::Channel }, { F::Records, 4 } } },
        { "two entries on one unicast address: the later does not record", 4,
            { W(0, 10, 1, 1, "udp://@127.0.0.1:1234"), W(5, 20, 2, 2, "udp://@127.0.0.1:1234") },
            { { F::Records, 0 }, { F::Conflict, 5, { 0 }, B::Address } } },
        { "one unicast address, one after the other", 4,
            { W(0, 10, 1, 1, "udp://@127.0.0.1:1234"), W(10, 20, 2, 2, "udp://@127.0.0.1:1234") },
            { { F::Records, 0 }, { F::Records, 10 } } },
        { "two entries on one group: both record", 4,
            { W(0, 10, 1, 1, "udp://@239.9.9.9:1234"), W(5, 20, 2, 2, "udp://@239.9.9.9:1234") },
            { { F::Records, 0 }, { F::Records, 5 } } },
        { "one recorder: the same address waits as any other would", 1,
            { W(0, 10, 1, 1, "udp://@127.0.0.1:1234"), W(5, 20, 2, 2, "udp://@127.0.0.1:1234") },
            { { F::Records, 0 }, { F::StartsLate, 10, { 0 }, B::Limit } } },
        { "the same start: the first given goes first", 1, { W(0, 10, 1, 1), W(0, 20, 2, 2) },
            { { F::Records, 0 }, { F::StartsLate, 10, { 0 }, B::Limit } } },
        { "the same start and end", 1, { W(0, 10, 1, 1), W(0, 10, 2, 2) },
            { { F::Records, 0 }, { F::NotRecorded, 0, { 0 }, B::Limit } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlannedRecording> plan = PlanRecordings(c.windows, c.limit);
        ASSERT_EQ(plan.size(), c.plan.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            SCOPED_TRACE("window " + std::to_string(i));
            EXPECT_EQ(plan[i].fate, c.plan[i].fate);
            if (c.plan[i].fate != F::NotRecorded) {
                EXPECT_EQ(plan[i].start, c.plan[i].start);
            }
            EXPECT_EQ(plan[i].by, c.plan[i].by);
            EXPECT_EQ(plan[i].heldBy, c.plan[i].heldBy);
            EXPECT_FALSE(plan[i].continues);
        }
    }
}

// A later window of a task that records runs on in that recording; damaged instants plan nothing and hold up
// nothing; the plan of nothing is empty.
TEST(RecordingPlan, ContinuedAndDamagedWindows)
{
    const std::vector<PlannedRecording> continued
        = PlanRecordings({ W(0, 30, 1, 1), W(20, 50, 1, 1), W(40, 60, 2, 2) }, 1);
    EXPECT_EQ(continued[0].fate, F::Records);
    EXPECT_TRUE(continued[1].continues);
    EXPECT_EQ(continued[2].fate, F::StartsLate); // the first recording runs to 50 now
    EXPECT_EQ(continued[2].start, 50);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PlannedRecording> damaged
        = PlanRecordings({ W(nan, 10, 1, 1), W(0, inf, 2, 2), W(-inf, 5, 3, 3), W(1, 5, 4, 4) }, 1);
    EXPECT_EQ(damaged[0].fate, F::NotRecorded);
    EXPECT_EQ(damaged[1].fate, F::NotRecorded);
    EXPECT_EQ(damaged[2].fate, F::NotRecorded);
    EXPECT_EQ(damaged[3].fate, F::Records);
    EXPECT_TRUE(PlanRecordings({}, 3).empty());
    // Far-off instants of a damaged file still end the plan.
    const auto far = PlanRecordings({ W(-1e300, 1e300, 1, 1), W(0, 1, 2, 2), W(1e299, 1e300, 3, 3) }, 1);
    EXPECT_EQ(far[1].fate, F::NotRecorded);
    EXPECT_EQ(far[2].fate, F::NotRecorded);
}

TEST(RecordingPlan, MostAtOnce)
{
    const struct {
        const char* name;
        std::vector<PlanWindow> windows;
        int32_t most;
    } cases[] = {
        { "none", {}, 0 },
        { "one", { W(0, 10, 1, 1) }, 1 },
        { "back to back", { W(0, 10, 1, 1), W(10, 20, 2, 2) }, 1 },
        { "overlapping", { W(0, 10, 1, 1), W(9, 20, 2, 2) }, 2 },
        { "three over a fourth", { W(0, 100, 1, 1), W(10, 20, 2, 2), W(15, 30, 3, 3), W(18, 19, 4, 4) }, 4 },
        { "empty windows count nothing", { W(5, 5, 1, 1), W(5, 5, 2, 2) }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MostAtOnce(c.windows), c.most);
    }
}

// With one recorder the plan is the recorder that takes the windows one after another, as the task check had it
// before there could be several: a window that starts while another records waits, and starts when that one
// ends or is not recorded when it records to its end. Compared on many random lists: the fates and the late
// starts are the same; the one named as holding a window up is the one the old sweep named, unless that one had
// not begun to record itself (it waited too): then the one that really recorded then is named.
TEST(RecordingPlan, OneRecorderTakesTheWindowsOneAfterAnother)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        std::vector<PlanWindow> windows;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            const double start = static_cast<double>(random() % 50);
            const double length = static_cast<double>(random() % 30);
            // A task's windows are a day apart: in a list of minutes each window is a task of its own.
            windows.push_back(W(start, start + length, i + 1, 1 + static_cast<int32_t>(random() % 6)));
        }
        std::stable_sort(windows.begin(), windows.end(), [](const PlanWindow& a, const PlanWindow& b) {
            return a.start != b.start ? a.start < b.start : a.claim.row < b.claim.row;
        });
        // One channel never has two players: with one recorder that is the same as the limit.
        const std::vector<PlannedRecording> plan = PlanRecordings(windows, 1);
        std::string list;
        for (const PlanWindow& w : windows)
            list += " [" + std::to_string(w.start) + "," + std::to_string(w.end) + ") row "
                + std::to_string(w.claim.row);
        double freeAt = -1;
        int32_t holder = 0;
        double holderStart = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " window " + std::to_string(i) + list);
            const PlanWindow& w = windows[i];
            if (w.start >= freeAt || holder == w.claim.row) {
                EXPECT_TRUE(plan[i].fate == F::Records || plan[i].continues);
                holderStart = w.start;
                freeAt = std::max(freeAt, w.end);
                holder = w.claim.row;
                continue;
            }
            ASSERT_EQ(plan[i].by.size(), 1u);
            const size_t named = plan[i].by[0];
            if (windows[named].claim.row != holder) {
                EXPECT_GT(holderStart, w.start); // the old sweep named one that waited itself
                EXPECT_LE(plan[named].start, w.end); // this one recorded while it waited
            }
            if (w.end <= freeAt) {
                EXPECT_EQ(plan[i].fate, F::NotRecorded);
                continue;
            }
            EXPECT_EQ(plan[i].fate, F::StartsLate);
            EXPECT_EQ(plan[i].start, freeAt);
            holderStart = freeAt;
            freeAt = w.end;
            holder = w.claim.row;
        }
    }
}

} // namespace
