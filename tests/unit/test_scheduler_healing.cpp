// The scheduler heals a recording whose player ends or stalls inside its
// window: parts started again after a back-off, a stalled player stopped
// and, when it ignores the request, killed.
#include "SchedulerTest.h"

// A player that ends by itself inside the window is started again, after a
// back-off, into the next part; the recording ends short and says why, and
// the next task records as planned.
TEST_F(SchedulerTest, PlayerThatEndsByItselfIsRestartedIntoPartsAndEndsShort)
{
    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "1000", 1);
    const int first = addTask(300, 8000, "short-lived");
    const int second = addTask(9500, 300, "second");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(first).size() == 2; }, 12000));
    EXPECT_EQ(view.rowTexts(first), (std::vector<std::string> { "Rec", "Short" }));
    EXPECT_EQ(NextTask, second);
    const auto all = runs();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].termNs, 0);
    EXPECT_TRUE(all[1].argContains("short-lived (2).ts"));
    // The first back-off is 2 s.
    EXPECT_GE(nsToMs(all[1].startNs - all[0].exitNs), 1900);
    EXPECT_LT(nsToMs(all[1].startNs - all[0].exitNs), 4000);
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    const JournalEntry& entry = journal[0];
    EXPECT_EQ(entry.outcome, "short");
    EXPECT_EQ(entry.reason, "the player ended by itself (exit status 0)");
    EXPECT_EQ(entry.restarts, static_cast<int>(all.size()) - 1);
    ASSERT_EQ(entry.files.size(), all.size());
    EXPECT_EQ(entry.files[1], env.root().toStdString() + "/videos/short-lived (2).ts");
    EXPECT_GT(entry.bytes, 0);
    EXPECT_GT(entry.coveredSeconds, 1.0);
    EXPECT_LT(entry.coveredSeconds, 5.0);
    ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(second).size() == 2; }, 4000));
    EXPECT_EQ(view.rowTexts(second), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_FALSE(view.notices.empty());
}

// A stream that stops while the player runs on: the stall is seen, the player
// is asked to end and started again into the next part, for the rest of the
// window.
TEST_F(SchedulerTest, StalledPlayerIsStoppedAndStartedAgainIntoTheNextPart)
{
    RecordingWatch::SetTimingForTests(200, 1000);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "500", 1);
    const int task = addTask(300, 6000, "stalls");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return view.rowTexts(task).size() == 2; }, 12000));
    RecordingWatch::SetTimingForTests(0, 0);
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
    const auto all = runs();
    ASSERT_GE(all.size(), 2u);
    EXPECT_NE(all[0].termNs, 0); // asked to end: it never ended by itself
    EXPECT_TRUE(all[1].argContains("stalls (2).ts"));
    const int64_t stallToStartMs = nsToMs(all[1].startNs - all[0].exitNs);
    EXPECT_GE(stallToStartMs, 1900);
    EXPECT_LT(stallToStartMs, 4000);
    EXPECT_EQ(view.rowTexts(task).back(), "Short");
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].reason, "the stream stopped before the end");
    EXPECT_EQ(journal[0].restarts, static_cast<int>(all.size()) - 1);
    ASSERT_FALSE(view.notices.empty());
    EXPECT_NE(view.notices[0].find("Trying again"), std::string::npos);
}

// The recorded row deleted while its player is between two parts: no player
// starts for a task that is gone, and the recording ends with its journal line.
TEST_F(SchedulerTest, RecordedRowDeletedBetweenPartsStartsNoPlayer)
{
    ::setenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", "500", 1);
    addTask(300, 8000, "deleted");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() == 1 && runs()[0].exitNs != 0; }, 3000));
    RunEventsFor(100);
    ASSERT_TRUE(Recording); // waiting to start again
    TaskCount = 0;
    TaskRowsMoved({ 0, 0 });
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return !Recording; }, 5000));
    ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
    RunEventsFor(300);
    EXPECT_EQ(runs().size(), 1u);
    const auto journal = ReadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].task, "deleted");
    EXPECT_EQ(journal[0].restarts, 0);
}

// A stalled player that ignores SIGTERM is killed after the bound, and the
// recording goes on in the next part.
TEST_F(SchedulerTest, StalledPlayerThatIgnoresTheRequestIsKilledAfterTheBound)
{
    RecordingWatch::SetTimingForTests(200, 1000, 1500);
    ::setenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", "500", 1);
    ::setenv("VELNARO_FAKE_PLAYER_IGNORE_TERM", "1", 1);
    const int task = addTask(300, 8000, "stuck");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return runs().size() >= 2; }, 10000));
    ::unsetenv("VELNARO_FAKE_PLAYER_IGNORE_TERM");
    ::unsetenv("VELNARO_FAKE_PLAYER_WRITE_FOR_MS");
    const auto all = runs();
    ASSERT_NE(all[0].termNs, 0);
    EXPECT_EQ(all[0].exitNs, 0); // it never ended by itself: killed
    EXPECT_GE(nsToMs(all[1].startNs - all[0].termNs), 1500 + 1900);
    EXPECT_TRUE(all[1].argContains("stuck (2).ts"));
    EXPECT_TRUE(Recording);
    EXPECT_EQ(view.rowTexts(task), (std::vector<std::string> { "Rec" }));
    // The second player ignores SIGTERM too: the fixture kills it at the end.
    RecordingWatch::SetTimingForTests(0, 0);
}
