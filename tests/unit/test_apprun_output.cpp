// The pace at which a program's messages are read: at once after a quiet
// spell, rationed while the program talks on, never so far apart that the
// program could wait on a full pipe; and on the runner's real path, a
// message after a pause reaches the owner at once.
#include "SchedulerTestSupport.h"

#include "components/AppRun.h"
#include "components/AppRunOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PipeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ProgramOutput::MakePipe(readFd, writeFd));
        output.Attach(
            readFd, [](std::string_view line) { return line.rfind("keep", 0) == 0; }, 1000);
    }
    void TearDown() override { ::close(writeFd); }
    void say(const std::string& text) { ASSERT_EQ(::write(writeFd, text.data(), text.size()), ssize_t(text.size())); }

    int readFd = -1;
    int writeFd = -1;
    ProgramOutput output;
    std::vector<std::string> taken;
};

} // namespace

// A minute of a line every 100 ms (a player reporting losses), read whenever
// the pace allows: a few reads at once, then about one per RefillMs; no
// line lost, none waits longer than RefillMs; after a quiet spell of
// RefillMs the next line is read at once.
TEST_F(PipeFixture, ReadsAreRationedWhileTheProgramTalksOnAndComeAtOnceAfterAQuietSpell)
{
    EXPECT_EQ(output.DelayMs(0), 0);
    int reads = 0;
    int64_t oldestUnread = -1;
    int64_t longestWait = 0;
    int64_t now = 1000;
    for (int line = 0; line < 600; ++line, now += 100) {
        say("keep " + std::to_string(line) + "\n");
        if (oldestUnread < 0)
            oldestUnread = now;
        if (output.DelayMs(now) == 0) {
            output.Read(taken, now);
            ++reads;
            longestWait = std::max(longestWait, now - oldestUnread);
            oldestUnread = -1;
        }
    }
    EXPECT_LE(reads, ProgramOutput::ReadBurst + 60000 / ProgramOutput::RefillMs + 1);
    EXPECT_GE(reads, 60000 / ProgramOutput::RefillMs);
    EXPECT_LE(longestWait, ProgramOutput::RefillMs);
    // The last lines are read when their turn comes; all are there, in order.
    now += output.DelayMs(now);
    output.Read(taken, now);
    ASSERT_EQ(taken.size(), 600u);
    EXPECT_EQ(taken.front(), "keep 0");
    EXPECT_EQ(taken.back(), "keep 599");
    // After a quiet spell the first message is read at once; another in the same breath waits for a read in hand.
    now += ProgramOutput::RefillMs;
    EXPECT_EQ(output.DelayMs(now), 0);
    output.Read(taken, now);
    EXPECT_EQ(output.DelayMs(now), ProgramOutput::RefillMs);
    // After a long quiet spell, a whole burst is in hand: reads come MinGapMs apart.
    now += ProgramOutput::ReadBurst * ProgramOutput::RefillMs;
    for (int i = 0; i < ProgramOutput::ReadBurst - 1; ++i) {
        EXPECT_EQ(output.DelayMs(now), 0);
        output.Read(taken, now);
        EXPECT_EQ(output.DelayMs(now), ProgramOutput::MinGapMs);
        now += ProgramOutput::MinGapMs;
    }
}

TEST_F(PipeFixture, AProgramThatWritesFastIsReadBeforeHalfThePipeCouldFill)
{
    const int room = ::fcntl(readFd, F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    int64_t now = 0;
    output.Read(taken, now); // nothing yet: the pace begins
    // An eighth of the pipe in 50 ms: half of it would fill in 200 ms at that rate, sooner than the pace's 500.
    now += 50;
    say(std::string(static_cast<size_t>(room / 8) - 1, 'x') + "\n");
    output.Read(taken, now);
    EXPECT_EQ(output.DelayMs(now), 200);
    // More than the bound of one read: the rest is read at once.
    std::string lots;
    while (lots.size() <= ProgramOutput::ReadBoundBytes)
        lots += std::string(1000, 'y') + "\n";
    ASSERT_LT(lots.size(), static_cast<size_t>(room));
    say(lots);
    now += output.DelayMs(now);
    EXPECT_TRUE(output.Read(taken, now));
    EXPECT_EQ(output.DelayMs(now), 0);
    EXPECT_FALSE(output.Read(taken, now));
    // The end of the output: every writer gone.
    ::close(writeFd);
    writeFd = ::open("/dev/null", O_WRONLY);
    EXPECT_FALSE(output.Read(taken, now));
    EXPECT_EQ(output.Fd(), -1);
    EXPECT_TRUE(taken.empty()); // none of these lines was taken by the filter
}

// On the runner: what a program says in one breath at its start (a
// player's complaints about its interfaces) and, after a pause, the line
// that matters: that line reaches the owner at once, and every line the
// filter takes arrives, in order, before the end.
TEST(ProgramOutputOnTheRunner, TheFirstMessageAfterAQuietSpellArrivesAtOnce)
{
    TAppRunner runner;
    std::vector<std::string> lines;
    int64_t lastArrivedMs = 0;
    bool ended = false;
    runner.OnOutputLine = [&](TAppRunner*, const std::string& line) {
        lines.push_back(line);
        lastArrivedMs = SteadyMs();
    };
    runner.OnTerminated = [&](TAppRunner*) { ended = true; };
    runner.Arguments = { "/bin/sh", "-c",
        "for i in 1 2 3 4 5 6 7; do echo noise $i; done; echo keep start; sleep 1;"
        " t=$(date +%s%N); printf '%s\\nkeep it\\n' $t >&2; sleep 1" };
    int64_t saidMs = 0;
    runner.OutputFilter = [&](std::string_view line) {
        if (line.size() >= 16 && line.find_first_not_of("0123456789") == std::string_view::npos) {
            // The program's own time of the line (nanoseconds of the real-time clock), in steady ms.
            const int64_t wallNs = std::stoll(std::string(line));
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            saidMs
                = SteadyMs() - (std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - wallNs) / 1000000;
        }
        return line.rfind("keep", 0) == 0;
    };
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 20000));
    ASSERT_EQ(lines, (std::vector<std::string> { "keep start", "keep it" }));
    ASSERT_GT(saidMs, 0);
    EXPECT_LT(lastArrivedMs - saidMs, 150) << "the line came " << lastArrivedMs - saidMs << " ms after it was said";
}
