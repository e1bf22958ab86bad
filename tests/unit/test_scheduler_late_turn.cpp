// A turn that comes too late: a task that waited for other recordings and
// gets its place with too little of its window left starts no player and is
// missed, saying why; a late start whose window ends before the player's
// first data is missed too, while a channel that sends nothing for long
// enough still fails. The real scheduler on the fake player, and the judge.
#include "LiveSchedulerTest.h"

#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/OutcomeJudge.h"
#include "sched/RecordingWatch.h"

#include <QDateTime>

#include <cstdlib>

namespace {

const std::string waitedTooLong
    = "the recording waited for other recordings, and too little of its time was left when its turn came";
const std::string endedBeforeData
    = "the recording started late, and its time ended before any data came from the channel";

class LateTurnTest : public LiveSchedulerTest<> {
protected:
    void SetUp() override
    {
        LiveSchedulerTest::SetUp();
        ::setenv("DISPLAY", ":99", 1);
        SuspendMode = 0;
        MaxRecordings = 1;
        ChannelCount = 3;
        ChannelTable[1] = { "One", "udp://@127.0.0.1:5321" };
        ChannelTable[2] = { "Two", "udp://@127.0.0.1:5322" };
        ChannelTable[3] = { "Three", "udp://@127.0.0.1:5323" };
    }
};

} // namespace

// Regression test: one at a time and three overlapping tasks; the second's
// turn came with under a second of its window left, yet a player was started
// for it, and it ended "failed" as if its channel had sent nothing. Now no
// player is started, it is missed with why, and the third takes the turn.
TEST_F(LateTurnTest, ATurnWithTooLittleLeftStartsNoPlayerAndIsMissed)
{
    LetThePlayerWrite();
    addTaskOn(1, 300, 7000, "first");
    const int second = addTaskOn(2, 600, 7900, "second"); // 0.9 s left when the first ends
    addTaskOn(3, 900, 14000, "third");
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return ReadJournal().size() == 3; }, 25000));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2u);
    const FakePlayerRun* first = runOfTask(all, "first");
    const FakePlayerRun* third = runOfTask(all, "third");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(runOfTask(all, "second"), nullptr);
    // The third took the turn the moment the first had ended.
    EXPECT_GE(third->startNs, first->exitNs);
    EXPECT_LT(third->startNs - first->exitNs, 1500 * 1000000LL);
    const auto journal = ReadJournal();
    ASSERT_TRUE(lineFor(journal, "first") && lineFor(journal, "second") && lineFor(journal, "third"));
    EXPECT_EQ(lineFor(journal, "first")->outcome, "done");
    EXPECT_EQ(lineFor(journal, "second")->outcome, "missed");
    EXPECT_EQ(lineFor(journal, "second")->reason, waitedTooLong);
    EXPECT_EQ(lineFor(journal, "third")->outcome, "short");
    EXPECT_EQ(view.rowTexts(second), (std::vector<std::string> { "Missed" }));
    bool told = false;
    for (const std::string& notice : view.notices)
        told = told || (notice.find("second") != std::string::npos && notice.find("waited") != std::string::npos);
    EXPECT_TRUE(told);
    EXPECT_FALSE(Recording);
}

// Regression test: a late start whose window ended before the player's first
// data was "failed: no data came from the channel", though the channel had
// seconds, not the time the watch waits for a first write. The channel sends
// nothing here: the first, started on time, fails; the second is missed.
TEST_F(LateTurnTest, ALateStartWhoseWindowEndsBeforeTheFirstDataIsMissed)
{
    addTaskOn(1, 300, 6000, "silent");
    addTaskOn(2, 600, 12600, "late"); // 6.9 s left when the first ends
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([] { return ReadJournal().size() == 2; }, 25000));
    ASSERT_EQ(runs().size(), 2u);
    const auto journal = ReadJournal();
    ASSERT_TRUE(lineFor(journal, "silent") && lineFor(journal, "late"));
    EXPECT_EQ(lineFor(journal, "silent")->outcome, "failed");
    EXPECT_EQ(lineFor(journal, "silent")->reason, "no data came from the channel");
    EXPECT_EQ(lineFor(journal, "late")->outcome, "missed");
    EXPECT_EQ(lineFor(journal, "late")->reason, endedBeforeData);
    EXPECT_EQ(view.rowTexts(2).back(), "Missed");
}

namespace {

// One player run from startS to endS (seconds into a 100 s window).
RecordedPart part(double startS, double endS, int64_t bytes)
{
    RecordedPart p;
    p.files = { "/tmp/late.ts" };
    p.startedMs = static_cast<int64_t>(startS * 1000);
    p.endedMs = static_cast<int64_t>(endS * 1000);
    p.bytes = bytes;
    p.lastGrowthMs = bytes > 0 ? p.endedMs : 0;
    return p;
}

} // namespace

// Missed only when the late start had no chance; every real failure stays failed.
TEST(LateStartJudgement, MissedOnlyWhenTheWindowEndedBeforeTheFirstData)
{
    struct Case {
        const char* name;
        std::vector<RecordedPart> parts;
        RecordingCause cause;
        bool byHand, stoppedByUser;
        Outcome outcome;
        std::string reason;
    };
    const double stallS = RecordingWatch::StallMs / 1000.0;
    const std::vector<Case> cases = {
        { "late, 3 s left, nothing came", { part(97, 100, 0) }, RecordingCause::StartedLate, false, false,
            Outcome::Missed, endedBeforeData },
        { "late, just under the watch's wait", { part(100 - stallS + 0.5, 100, 0) }, RecordingCause::StartedLate, false,
            false, Outcome::Missed, endedBeforeData },
        { "late, as long as the watch waits: the channel sent nothing", { part(100 - stallS, 100, 0) },
            RecordingCause::StartedLate, false, false, Outcome::Failed, "no data came from the channel" },
        { "late, the watch found it silent", { part(60, 100, 0) }, RecordingCause::NoData, false, false,
            Outcome::Failed, "no data came from the channel" },
        { "late, the server refused", { part(97, 100, 0) }, RecordingCause::ServerRefused, false, false,
            Outcome::Failed, "" },
        { "late, the player ended by itself", { part(97, 98, 0) }, RecordingCause::PlayerEnded, false, false,
            Outcome::Failed, "" },
        { "late, a second try after a failed one", { part(90, 93, 0), part(95, 100, 0) }, RecordingCause::StartedLate,
            false, false, Outcome::Failed, "no data came from the channel" },
        { "late, something came", { part(97, 100, 4096) }, RecordingCause::StartedLate, false, false, Outcome::Short,
            "the recording started late" },
        { "on time, nothing came", { part(1, 100, 0) }, RecordingCause::None, false, false, Outcome::Failed,
            "no data came from the channel" },
        { "late, stopped by the user before anything came", { part(97, 99, 0) }, RecordingCause::StartedLate, false,
            true, Outcome::Failed, "no data came from the channel" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFacts facts;
        facts.windowStartMs = 0;
        facts.windowEndMs = 100000;
        facts.parts = c.parts;
        facts.cause = c.cause;
        facts.byHand = c.byHand;
        facts.stoppedByUser = c.stoppedByUser;
        const RecordingJudgement j = JudgeRecording(facts);
        EXPECT_EQ(OutcomeName(j.outcome), std::string(OutcomeName(c.outcome)));
        if (!c.reason.empty()) {
            EXPECT_EQ(j.reasonEnglish, c.reason);
        }
    }
}

// The two new reasons in the three languages, and read back from the journal's English.
TEST(LateStartJudgement, TheReasonsInThreeLanguages)
{
    for (RecordingCause cause : { RecordingCause::TurnTooLate, RecordingCause::EndedBeforeData }) {
        const std::string english = CauseText(100, cause, {});
        const std::string slovenian = CauseText(200, cause, {});
        const std::string croatian = CauseText(300, cause, {});
        EXPECT_FALSE(english.empty());
        EXPECT_NE(english, slovenian);
        EXPECT_NE(english, croatian);
        EXPECT_NE(slovenian, croatian);
        const int32_t base = LanguageBase;
        LanguageBase = 200;
        EXPECT_EQ(LocalizedReason(english), slovenian);
        LanguageBase = base;
    }
    EXPECT_EQ(CauseText(100, RecordingCause::TurnTooLate, {}), waitedTooLong);
}
