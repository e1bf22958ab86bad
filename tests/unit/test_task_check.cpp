// The task check: every reason, in three languages; overlaps with and without
// padding; the disk estimate at its edge; the lines of `velnaro --check`.
#include "TaskCheckFixture.h"

#include "core/ChannelList.h"
#include "core/RefusedPairs.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskCheck.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace {

class TaskCheckTest : public TaskCheckFixture {
protected:
    void SetUp() override
    {
        SetUpAt(QTime(12, 0), { { "One", "udp://@127.0.0.1:1234" }, { "Two", "udp://@127.0.0.1:1235" } });
    }
};

using K = TaskCheckKind;

TEST_F(TaskCheckTest, ASoundTaskHasNoFindings)
{
    setTasks({ task("news", 60, 30) });
    EXPECT_TRUE(kinds(1).empty());
    const TaskListReport report = CheckStoredTaskList(options);
    EXPECT_TRUE(report.lines.empty());
    EXPECT_FALSE(report.anyProblem);
}

// Every pair of the measured table is reported, and pairs outside it are not.
TEST_F(TaskCheckTest, EveryRefusedPairIsReported)
{
    int refusedRows = 0;
    for (int32_t type = 1; type <= 11; ++type) {
        for (int32_t video = 0; video <= 14; ++video) {
            TTaskRecord t = task("v", 60, 30);
            t.FileType = type;
            t.VideoCodec = video;
            setTasks({ t });
            const bool listed = std::any_of(RefusedPairsBegin(), RefusedPairsEnd(),
                [&](const RefusedPair& p) { return p.fileType == type && p.video && p.codec == video; });
            const auto found = kinds(1);
            SCOPED_TRACE("type " + std::to_string(type) + " video " + std::to_string(video));
            EXPECT_EQ(std::count(found.begin(), found.end(), K::RefusedVideo), listed && type != 3 ? 1 : 0);
            refusedRows += listed;
        }
        for (int32_t audio = 0; audio <= 10; ++audio) {
            TTaskRecord t = task("a", 60, 30);
            t.FileType = type;
            t.AudioCodec = audio;
            setTasks({ t });
            const bool listed = std::any_of(RefusedPairsBegin(), RefusedPairsEnd(),
                [&](const RefusedPair& p) { return p.fileType == type && !p.video && p.codec == audio; });
            const auto found = kinds(1);
            SCOPED_TRACE("type " + std::to_string(type) + " audio " + std::to_string(audio));
            EXPECT_EQ(std::count(found.begin(), found.end(), K::RefusedAudio), listed ? 1 : 0);
            refusedRows += listed;
        }
    }
    EXPECT_EQ(refusedRows, RefusedPairsEnd() - RefusedPairsBegin());
    // The pairs the issue named: Vorbis, FLAC, Speex and PCM in PS, TS, MP4 and MOV.
    for (int32_t type : { 1, 2, 5, 9 })
        for (int32_t audio : { 5, 6, 7, 8, 9 })
            EXPECT_TRUE(PlayerRefusesAudio(type, audio)) << type << "/" << audio;
    // Passing on and dropping are never refused; Raw records the stream as it comes.
    for (int32_t type = 1; type <= 12; ++type) {
        EXPECT_FALSE(PlayerRefusesVideo(type, 0));
        EXPECT_FALSE(PlayerRefusesVideo(type, 14));
        EXPECT_FALSE(PlayerRefusesAudio(type, 0));
        EXPECT_FALSE(PlayerRefusesAudio(type, 10));
    }
}

// Overlaps, with and without padding: who waits, and whether it starts late or not at all.
TEST_F(TaskCheckTest, Overlaps)
{
    struct Case {
        const char* name;
        int startEarly, endLate; // seconds
        double aFrom, aLength; // minutes after now
        double bFrom, bLength;
        int32_t bChannel;
        std::vector<K> a, b;
    };
    const Case cases[] = {
        { "apart", 0, 0, 60, 60, 180, 60, 2, {}, {} },
        { "back to back, no padding", 0, 0, 60, 60, 120, 60, 2, {}, {} },
        { "back to back, padding, other channel", 300, 300, 60, 60, 120, 60, 2, { K::OverlapDelaysOther },
            { K::OverlapStartsLate } },
        { "back to back, padding, same channel: they meet halfway", 300, 300, 60, 60, 120, 60, 1, {}, {} },
        { "gap of four minutes, padding of five, other channel", 300, 300, 60, 60, 124, 60, 2,
            { K::OverlapDelaysOther }, { K::OverlapStartsLate } },
        { "gap wider than the padding", 300, 300, 60, 60, 135, 60, 2, {}, {} },
        { "overlapping by ten minutes", 0, 0, 60, 60, 110, 60, 2, { K::OverlapDelaysOther }, { K::OverlapStartsLate } },
        { "overlapping on one channel still overlaps", 0, 0, 60, 60, 110, 60, 1, { K::OverlapDelaysOther },
            { K::OverlapStartsLate } },
        { "contained", 0, 0, 60, 120, 90, 30, 2, { K::OverlapHidesOther }, { K::OverlapNotRecorded } },
        { "same start: the upper one records, the lower waits", 0, 0, 60, 60, 60, 90, 2, { K::OverlapDelaysOther },
            { K::OverlapStartsLate } },
        { "same start and end", 0, 0, 60, 60, 60, 60, 2, { K::OverlapHidesOther }, { K::OverlapNotRecorded } },
        { "the lower one starts first", 0, 0, 120, 60, 60, 90, 2, { K::OverlapStartsLate }, { K::OverlapDelaysOther } },
        { "across midnight", 0, 0, 11 * 60 + 30, 60, 12 * 60 + 10, 60, 2, { K::OverlapDelaysOther },
            { K::OverlapStartsLate } },
        { "across midnight, apart", 0, 0, 11 * 60 + 30, 40, 12 * 60 + 10, 60, 2, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEarly = c.startEarly;
        EndLate = c.endLate;
        setTasks({ task("a", c.aFrom, c.aLength), task("b", c.bFrom, c.bLength, c.bChannel) });
        EXPECT_EQ(kinds(1), c.a);
        EXPECT_EQ(kinds(2), c.b);
    }
}

TEST_F(TaskCheckTest, TheOverlapNamesTheOtherTaskAndWhenThisOneStarts)
{
    EndLate = 120;
    setTasks({ task("film", 60, 60), task("news", 90, 60, 2) });
    const auto findings = CheckTask(TaskTable.data(), TaskCount, 2, options);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].otherTask, 1);
    // Late by the first one's window, end padding included: 14:02.
    EXPECT_NE(findings[0].text.find("\"film\" (row 1)"), std::string::npos) << findings[0].text;
    EXPECT_NE(findings[0].text.find("14:02"), std::string::npos) << findings[0].text;
    EXPECT_NE(findings[0].text.find("start late"), std::string::npos) << findings[0].text;
}

// A daily task meets a once task next week on the day of the once task.
TEST_F(TaskCheckTest, ARepeatingTaskIsComparedOnTheOtherTasksDay)
{
    TTaskRecord daily = task("daily", 60, 60);
    SetRepeatMask(daily, RepeatDaily);
    TTaskRecord nextWeek = task("later", 7 * 1440 + 90, 60, 2);
    TTaskRecord saturday = task("saturday", 4 * 1440 + 90, 60, 2); // Saturday 26 December
    TTaskRecord weekdays = task("weekdays", 60, 60);
    SetRepeatMask(weekdays, RepeatMondayToFriday);
    setTasks({ daily, nextWeek });
    EXPECT_EQ(kinds(2), std::vector<K> { K::OverlapStartsLate });
    setTasks({ weekdays, saturday });
    for (const TaskFinding& f : CheckTask(TaskTable.data(), TaskCount, 2, options))
        ADD_FAILURE() << f.text;
}

TEST_F(TaskCheckTest, FolderChannelPlayerAndPassedWindow)
{
    TTaskRecord missing = task("x", 60, 30);
    missing.FileName.assign(dir.path().toStdString() + "/no such folder/x.ts");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    TTaskRecord locked = task("y", 200, 30, 2);
    locked.FileName.assign(dir.path().toStdString() + "/locked/y.ts");
    ::chmod((dir.path() + QStringLiteral("/locked")).toLocal8Bit().constData(), 0500);
    const bool root = ::geteuid() == 0; // root writes anywhere
    TTaskRecord beyond = task("beyond", 400, 30);
    beyond.Channel = 5;
    TTaskRecord none = task("none", 500, 30);
    none.Channel = 0;
    ChannelTable[3] = { "Option", "--play-and-exit" };
    ChannelTable[4] = { "Colon", ":sout=#std{dst=/etc/x}" };
    ChannelTable[5] = { "Empty", "" };
    ChannelCount = 5;
    TTaskRecord option = task("option", 600, 30, 3);
    TTaskRecord colon = task("colon", 700, 30, 4);
    TTaskRecord empty = task("empty", 800, 30, 5);
    ChannelCount = 4;
    TTaskRecord passed = task("passed", -120, 60);
    TTaskRecord passedDaily = task("passed daily", -120, 60);
    SetRepeatMask(passedDaily, RepeatDaily);
    TTaskRecord running = task("running", -10, 60, 2); // late start, but still to be recorded
    setTasks({ missing, locked, beyond, none, option, colon, empty, passed, passedDaily, running });
    EXPECT_EQ(kinds(1), std::vector<K> { K::FolderMissing });
    if (!root) {
        EXPECT_EQ(kinds(2), std::vector<K> { K::FolderNotWritable });
    }
    EXPECT_EQ(kinds(3), std::vector<K> { K::ChannelBeyondList });
    EXPECT_EQ(kinds(4), std::vector<K> { K::ChannelBeyondList });
    EXPECT_EQ(kinds(5), std::vector<K> { K::ChannelAddressUnplayable });
    EXPECT_EQ(kinds(6), std::vector<K> { K::ChannelAddressUnplayable });
    EXPECT_EQ(kinds(7), std::vector<K> { K::ChannelBeyondList }); // channel 5 is gone from the shorter list
    EXPECT_EQ(kinds(8), std::vector<K> { K::WindowPassed });
    EXPECT_TRUE(kinds(9).empty()); // a repeating task moves on instead
    EXPECT_TRUE(kinds(10).empty());

    VLCLocation = dir.path().toStdString() + "/no-vlc";
    EXPECT_EQ(kinds(10), std::vector<K> { K::PlayerNotFound });
    VLCLocation = "no-such-player-on-path";
    EXPECT_EQ(kinds(10), std::vector<K> { K::PlayerNotFound });
    VLCLocation = "\"/bin/true\"";
    EXPECT_TRUE(kinds(10).empty());
    ::chmod((dir.path() + QStringLiteral("/locked")).toLocal8Bit().constData(), 0700);
}

// Waking is information: shown for future tasks, never a problem, and in
// `--check` a note for the next task only.
TEST_F(TaskCheckTest, NoWakeIsInformationOnly)
{
    options.wakeAvailable = false;
    setTasks({ task("later", 300, 30), task("sooner", 60, 30, 2), task("running", -10, 30) });
    const auto findings = CheckTask(TaskTable.data(), TaskCount, 1, options);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, K::NoWake);
    EXPECT_FALSE(findings[0].problem);
    EXPECT_FALSE(HasProblem(findings));
    EXPECT_TRUE(kinds(3).empty()); // already running: no wake needed
    const TaskListReport report = CheckStoredTaskList(options);
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_EQ(report.lines[0].rfind("2: ", 0), 0u) << report.lines[0];
    EXPECT_FALSE(report.anyProblem);
}

// The estimate: transcoding bit rates where set, else the stated defaults;
// free space exactly the estimate is enough, a byte less is not, and the
// recordings still to come on one file system add up in start order.
TEST_F(TaskCheckTest, DiskEstimateAtTheEdge)
{
    TTaskRecord t = task("t", 60, 60);
    EXPECT_EQ(EstimatedRecordingBytes(t, 3600), int64_t(8256) * 1000 / 8 * 3600);
    t.VideoCodec = 2;
    t.VideoBitrate = 4000;
    t.AudioCodec = 1;
    t.AudioBitrate = 192;
    EXPECT_EQ(EstimatedRecordingBytes(t, 3600), int64_t(4192) * 1000 / 8 * 3600);
    t.VideoCodec = 14;
    t.AudioCodec = 8;
    t.AudioChannels = 2;
    EXPECT_EQ(EstimatedRecordingBytes(t, 100), int64_t(1536) * 1000 / 8 * 100);
    t.FileType = 10;
    t.AudioCodec = 2;
    t.AudioBitrate = 128;
    EXPECT_EQ(EstimatedRecordingBytes(t, 100), int64_t(128) * 1000 / 8 * 100);

    const TTaskRecord first = task("first", 60, 60);
    const TTaskRecord second = task("second", 180, 60, 2);
    const int64_t each = EstimatedRecordingBytes(first, 3600);
    struct Case {
        const char* name;
        int64_t free;
        std::vector<K> first, second;
    };
    const Case cases[] = {
        { "room for both", 2 * each, {}, {} },
        { "a byte short for the second", 2 * each - 1, {}, { K::DiskSpace } },
        { "exactly one", each, {}, { K::DiskSpace } },
        { "a byte short for the first", each - 1, { K::DiskSpace }, { K::DiskSpace } },
    };
    setTasks({ second, first }); // list order is not start order
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.freeBytes = [free = c.free](const std::string&) { return std::optional<int64_t>(free); };
        EXPECT_EQ(kinds(2), c.first);
        EXPECT_EQ(kinds(1), c.second);
    }
}

// Each reason in the three languages, none falling back to English.
TEST_F(TaskCheckTest, EveryReasonInThreeLanguages)
{
    TTaskRecord refused = task("refused", 60, 30);
    refused.AudioCodec = 5;
    refused.VideoCodec = 13;
    TTaskRecord overlapping = task("overlapping", 70, 10, 2);
    TTaskRecord late = task("late", 80, 30);
    late.FileName.assign("/nonexistent folder/late.ts");
    TTaskRecord beyond = task("beyond", 300, 30);
    beyond.Channel = 9;
    TTaskRecord option = task("option", 400, 30, 2);
    TTaskRecord passed = task("passed", -300, 30, 2);
    ChannelTable[2].URL = "-x";
    setTasks({ refused, overlapping, late, beyond, option, passed });
    std::map<K, std::array<std::string, 3>> texts;
    for (int32_t base : { 100, 200, 300 }) {
        options.languageBase = base;
        options.wakeAvailable = false;
        options.freeBytes = [](const std::string&) { return std::optional<int64_t>(1); };
        VLCLocation = "/nonexistent/vlc";
        const auto all = CheckTasks(TaskTable.data(), TaskCount, options);
        for (int32_t row = 1; row <= TaskCount; ++row)
            for (const TaskFinding& f : all[static_cast<size_t>(row)])
                texts[f.kind][static_cast<size_t>(base / 100 - 1)] = f.text;
        TTaskRecord disk = task("disk", 900, 30);
        TaskTable[1] = disk;
        for (const TaskFinding& f : CheckTask(TaskTable.data(), 1, 1, options))
            texts[f.kind][static_cast<size_t>(base / 100 - 1)] = f.text;
        TaskTable[1] = refused;
        // A folder that cannot be written: faked by one the check is told has no write access is not possible,
        // so that reason's texts are compared as they stand.
        texts[K::FolderNotWritable][static_cast<size_t>(base / 100 - 1)]
            = TextIn(base, "check.folder_not_writable", { "/x" });
    }
    const K every[] = { K::RefusedVideo, K::RefusedAudio, K::OverlapStartsLate, K::OverlapNotRecorded,
        K::OverlapDelaysOther, K::OverlapHidesOther, K::FolderMissing, K::FolderNotWritable, K::DiskSpace,
        K::ChannelBeyondList, K::ChannelAddressUnplayable, K::PlayerNotFound, K::WindowPassed, K::NoWake };
    // The overlaps that hide a task come from another list: a task held within another.
    setTasks({ task("outer", 60, 120), task("inner", 90, 30, 2) });
    for (int32_t base : { 100, 200, 300 }) {
        options.languageBase = base;
        for (int32_t row : { 1, 2 })
            for (const TaskFinding& f : CheckTask(TaskTable.data(), TaskCount, row, options))
                texts[f.kind][static_cast<size_t>(base / 100 - 1)] = f.text;
    }
    for (K kind : every) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto& t = texts[kind];
        EXPECT_FALSE(t[0].empty());
        EXPECT_FALSE(t[1].empty());
        EXPECT_FALSE(t[2].empty());
        EXPECT_NE(t[0], t[1]);
        EXPECT_NE(t[0], t[2]);
        EXPECT_NE(t[1], t[2]);
        EXPECT_EQ(t[0].find("check."), std::string::npos) << t[0];
    }
}

// The lines of `velnaro --check`: a refused pair, an overlap and a missing folder, each with its row.
TEST_F(TaskCheckTest, ListReportLinesBeginWithTheRow)
{
    TTaskRecord refused = task("refused", 60, 30);
    refused.AudioCodec = 6; // FLAC in TS
    TTaskRecord overlap = task("overlap", 70, 60, 2);
    TTaskRecord missing = task("missing", 300, 30);
    missing.FileName.assign(dir.path().toStdString() + "/gone/missing.ts");
    setTasks({ refused, overlap, missing });
    const TaskListReport report = CheckStoredTaskList(options);
    EXPECT_TRUE(report.anyProblem);
    const std::vector<std::string> expectedStarts = { "1: The player cannot write FLAC audio into MPEG-TS files",
        "1: Overlaps \"overlap\" (row 2)", "2: Overlaps \"refused\" (row 1)", "3: The folder " };
    ASSERT_EQ(report.lines.size(), expectedStarts.size());
    for (size_t i = 0; i < expectedStarts.size(); ++i)
        EXPECT_EQ(report.lines[i].rfind(expectedStarts[i], 0), 0u) << report.lines[i];
}

// Damaged dates in a task file (NaN, infinities, far outside the calendar) in
// once and repeating tasks: the check ends, reads no integer out of range,
// and a repeating task far behind is not walked day by day.
TEST_F(TaskCheckTest, DamagedDatesEndTheCheck)
{
    const double damaged[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, -700000.0, 3.0e6, 0.0 };
    std::vector<TTaskRecord> tasks;
    for (double start : damaged)
        for (double end : { start, now + 0.1, 1.0e300 }) {
            TTaskRecord t = task("damaged", 60, 30);
            t.StartTime = start;
            t.EndTime = end;
            tasks.push_back(t);
            SetRepeatMask(t, RepeatDaily);
            tasks.push_back(t);
        }
    tasks.push_back(task("sound", 60, 30));
    setTasks(tasks);
    const auto findings = CheckTasks(TaskTable.data(), TaskCount, options);
    ASSERT_EQ(findings.size(), static_cast<size_t>(TaskCount) + 1);
    // The sound task among them is still judged as itself: nothing wrong with it but what the damaged
    // ones around it make of its window.
    for (const TaskFinding& f : findings.back())
        EXPECT_TRUE(f.otherTask != 0) << f.text;
}

} // namespace
