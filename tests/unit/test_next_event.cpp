// The tray icon's tooltip: the recordings that run (one as before, several one
// a line with the next start after them), or the next one, and the power action.
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/Language.h"
#include "core/NextEvent.h"
#include "core/Settings.h"
#include "core/TaskFile.h"

#include <QDateTime>

namespace {

// Three tasks around a fixed 20:00, in fractions of a day: "film" runs until 21:12 (0.05 of a day
// is 72 minutes), "news" until 20:43:12, and "late" starts at 22:24. The tests read them through
// the global task table, whose rows count from 1.
class NextEventTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        now = ToOleDate(QDateTime(QDate(2026, 12, 22), QTime(20, 0)));
        TaskCount = 3;
        TaskTable[1] = TestTask("/v/film.ts", now - 0.02, now + 0.05, 2, 1);
        TaskTable[2] = TestTask("/v/news.ts", now - 0.01, now + 0.03, 2, 2);
        TaskTable[3] = TestTask("/v/late.ts", now + 0.1, now + 0.2, 2, 3);
        // Gives the "afterwards standby" line that the expected texts end with.
        SuspendMode = 1;
    }
    // Expected times go through the program's own formatting, so the cases hold whatever the
    // locale's formats are.
    std::string end(int32_t task) const { return FormatLongTime(TaskTable[task].EndTime).toStdString(); }
    std::string start(int32_t task) const { return FormatWeekdayDateTime(TaskTable[task].StartTime).toStdString(); }
    TDateTime now = 0;
};

TEST_F(NextEventTest, WhatTheTooltipSays)
{
    // The second value of a running entry replaces the end time with "until you stop it". A lone
    // recording of that kind drops the standby line, but next to a timed one the line stays. With
    // a limit of 1 the next start is not shown during a recording. Row 9 lies past the three
    // tasks, so "news" moves up to the first line.
    const struct {
        const char* name;
        int32_t limit;
        std::vector<RunningRecording> running;
        bool wakes;
        std::string text;
    } cases[] = {
        { "nothing runs", 1, {}, true,
            "Velnaro\nNext: \"late\", " + start(3) + "\nthe computer will be woken for it\nafterwards standby" },
        { "nothing runs, no wake", 2, {}, false,
            "Velnaro\nNext: \"late\", " + start(3) + "\nthe computer cannot be woken for it\nafterwards standby" },
        { "one recorder, one recording", 1, { { 1, false } }, true,
            "Velnaro: recording \"film\" until " + end(1) + "\nafterwards standby" },
        { "one recorder, by hand: no power action", 1, { { 1, true } }, true,
            "Velnaro: recording \"film\" until you stop it" },
        { "two recorders, one recording: and the next start", 2, { { 1, false } }, true,
            "Velnaro: recording \"film\" until " + end(1) + "\nNext: \"late\", " + start(3) + "\nafterwards standby" },
        { "two recorders, two recordings", 2, { { 1, false }, { 2, true } }, true,
            "Velnaro: recording \"film\" until " + end(1) + "\nalso \"news\" until you stop it\nNext: \"late\", "
                + start(3) + "\nafterwards standby" },
        { "a row that is gone is left out", 2, { { 9, false }, { 2, false } }, true,
            "Velnaro: recording \"news\" until " + end(2) + "\nNext: \"late\", " + start(3) + "\nafterwards standby" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is a global and not an argument, so it must be set before each call.
        MaxRecordings = c.limit;
        EXPECT_EQ(NextEventText(now, c.wakes, c.running), c.text);
    }
    // Without tasks the text is a single line: no wake line and no power action, though
    // SuspendMode is still set.
    TaskCount = 0;
    EXPECT_EQ(NextEventText(now, true, {}), "Velnaro: no recording planned");
}

TEST_F(NextEventTest, InTheInterfaceLanguage)
{
    MaxRecordings = 2;
    LanguageBase = 200;
    const std::string slovenian = NextEventText(now, true, { { 1, false }, { 2, true } });
    // A match at position 0 means the text starts with this; the end time that follows is left out
    // of the check.
    EXPECT_EQ(slovenian.rfind("Velnaro: snema \"film\" do ", 0), 0u) << slovenian;
    EXPECT_NE(slovenian.find("\ntudi \"news\", dokler ga ne ustavite\nNaslednje: \"late\""), std::string::npos)
        << slovenian;
    LanguageBase = 300;
    const std::string croatian = NextEventText(now, true, { { 1, false }, { 2, true } });
    EXPECT_NE(croatian.find("\ni \"news\" dok ga ne zaustavite\nSljedeće: \"late\""), std::string::npos) << croatian;
    // Back to English, as the language is a global that later tests in the same process would
    // inherit. The checks above do not end the test on failure, so this line is still reached.
    LanguageBase = 100;
}

} // namespace
