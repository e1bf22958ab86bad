// The recordings list: the journal read from its end (newest first, across
// the rotated file, lines that grow while it is open), one recording taken
// out of it with every other byte kept, its window still counted as
// recorded, and the table over it (filters, rows read as needed, missing
// files).
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/Journal.h"
#include "core/JournalTail.h"
#include "core/Language.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingsModel.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads in binary so that string positions equal the byte offsets the journal reader reports. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so a
// reader opened on the next line finds all the bytes.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Drains the tail towards the beginning and packs each line into one string, file@offset:text.
// File 0 is the current journal and 1 the rotated one, so "1@5:old2" is a line that starts at byte
// 5 of the rotated file.
std::vector<std::string> allLines(JournalTail& tail)
{
    std::vector<std::string> lines;
    JournalLine line;
    while (tail.previous(line))
        lines.push_back(std::to_string(line.file) + "@" + std::to_string(line.offset) + ":" + line.text);
    return lines;
}

class JournalTailTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // writeAll creates files but no folders, so the data folder has to be there before a test
        // writes its journal.
        QDir().mkpath(QString::fromStdString(env.dataFolder()));
    }
    std::string path() const { return env.dataFolder() + "recordings.jsonl"; }
};

struct TailCase {
    const char* name;
    // Here too "-" means that no file is written; an empty string would make an empty file
    // instead.
    std::string current;
    std::string rotated; // "-": no rotated file
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TailCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TailCase& c, std::ostream* out)
{
    *out << c.name;
}

// Offsets count every byte, also those of skipped lines and line breaks. In the case with blank
// lines, "a", CR and LF take bytes 0 to 2, the empty line byte 3, the two spaces and their break 4
// to 6, so "b" starts at 7.
const TailCase TailCases[] = {
    { "no_journal", "-", "-", {} },
    { "newest_first_with_offsets", "a\nbb\nccc\n", "-", { "0@5:ccc", "0@2:bb", "0@0:a" } },
    { "last_line_without_a_break", "a\nb", "-", { "0@2:b", "0@0:a" } },
    { "blank_lines_and_cr_skipped", "a\r\n\n  \nb\r\n", "-", { "0@7:b", "0@0:a" } },
    { "then_the_rotated_file", "new\n", "old1\nold2\n", { "0@0:new", "1@5:old2", "1@0:old1" } },
    { "rotated_only", "-", "x\n", { "1@0:x" } },
};

class TailReading : public JournalTailTest, public testing::WithParamInterface<TailCase> { };

TEST_P(TailReading, GivesTheLinesNewestFirst)
{
    if (GetParam().current != "-")
        writeAll(path(), GetParam().current);
    if (GetParam().rotated != "-")
        writeAll(path() + ".1", GetParam().rotated);
    JournalTail tail(path());
    EXPECT_EQ(allLines(tail), GetParam().expected);
    // Holds after the last line was given, and also when there was neither file to read.
    EXPECT_TRUE(tail.atBeginning());
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Journals, TailReading, testing::ValuesIn(TailCases),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST_F(JournalTailTest, LinesAcrossBlocksAndAnOverlongLine)
{
    const std::string longLine(200 * 1024, 'x'); // over 64 KiB blocks: read whole
    // Over the limit by more than one 64 KiB block, so the reader has to go on skipping across a
    // block boundary before it reaches the line in front.
    const std::string tooLong(JournalTail::MaxLineBytes + 70 * 1024, 'y');
    writeAll(path(), "first\n" + tooLong + "\n" + longLine + "\nlast\n");
    JournalTail tail(path());
    JournalLine line;
    ASSERT_TRUE(tail.previous(line));
    EXPECT_EQ(line.text, "last");
    ASSERT_TRUE(tail.previous(line));
    EXPECT_EQ(line.text, longLine);
    // The 6 bytes of "first" and its break, then the overlong line and its own break: skipped
    // bytes still count in the offset.
    EXPECT_EQ(line.offset, static_cast<int64_t>(6 + tooLong.size() + 1));
    // The line too long to be a journal line is skipped, the one before it read.
    ASSERT_TRUE(tail.previous(line));
    EXPECT_EQ(line.text, "first");
    EXPECT_FALSE(tail.previous(line));
}

TEST_F(JournalTailTest, AppendedLinesAndAReplacedFile)
{
    writeAll(path(), "a\n");
    JournalTail tail(path());
    std::vector<JournalLine> lines;
    // A new tail counts what is already in the file as known, so "a" is not reported. True with no
    // lines means the same file without news.
    EXPECT_TRUE(tail.appended(lines));
    EXPECT_TRUE(lines.empty());
    {
        std::ofstream out(path(), std::ios::app | std::ios::binary);
        out << "b\nc\npartial";
    }
    ASSERT_TRUE(tail.appended(lines));
    ASSERT_EQ(lines.size(), 2u); // the line still being written waits
    EXPECT_EQ(lines[0].text, "b");
    EXPECT_EQ(lines[0].offset, 2);
    EXPECT_EQ(lines[1].text, "c");
    {
        std::ofstream out(path(), std::ios::app | std::ios::binary);
        out << " line\n";
    }
    ASSERT_TRUE(tail.appended(lines));
    // The vector still held two lines before this call: each call replaces its contents instead of
    // adding to them. The line written in two pieces arrives once, whole.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "partial line");
    // Rotated away: the caller reads anew.
    ASSERT_EQ(std::rename(path().c_str(), (path() + ".1").c_str()), 0);
    writeAll(path(), "d\n");
    // False tells the caller that the path now names another file, and that the offsets it holds
    // no longer apply to it.
    EXPECT_FALSE(tail.appended(lines));
}

// Builds a one-hour window whose other fields follow from the outcome: "done" covers all 3600 s,
// "missed" has no start or end and covers nothing, and the others cover 1800 s. The outcomes
// "short", "failed" and "missed" share one reason text, which the text filter test relies on when
// it expects three rows.
JournalEntry entryOf(const std::string& task, const std::string& outcome, const QDateTime& start,
    const std::vector<std::string>& files = {})
{
    JournalEntry e;
    e.task = task;
    e.channel = "Šport TV";
    e.url = "udp://@239.0.0.1:1234";
    e.scheduledStart = start;
    e.scheduledEnd = start.addSecs(3600);
    if (outcome != "missed") {
        e.started = start;
        e.ended = start.addSecs(outcome == "done" ? 3600 : 1800);
    }
    e.files = files;
    e.file = files.empty() ? std::string() : files.front();
    e.bytes = files.empty() ? 0 : 1000000;
    e.coveredSeconds = outcome == "done" ? 3600 : outcome == "missed" ? 0 : 1800;
    e.outcome = outcome;
    e.reason = outcome == "done" ? "" : outcome == "stopped" ? "stopped by the user" : "no data came from the channel";
    return e;
}

class RemovalTest : public JournalTailTest {
protected:
    void SetUp() override
    {
        JournalTailTest::SetUp();
        // The history is reached through free functions and outlives a fixture, so windows
        // remembered by an earlier test would otherwise answer for this one.
        ForgetRecordingHistory();
    }
    const QDateTime day { QDate(2031, 5, 20), QTime(20, 0) };
};

TEST_F(RemovalTest, OneLineGoesEveryOtherByteStays)
{
    std::string journal;
    for (int i = 0; i < 4; ++i)
        journal += FormatJournalEntry(entryOf("Show " + std::to_string(i), "done", day.addDays(i))) + "\n";
    // A line that does not parse must survive as well, which a removal that wrote the journal anew
    // from parsed entries would not manage.
    journal += "not json\n";
    writeAll(path(), journal);
    JournalTail tail(path());
    JournalLine line;
    tail.previous(line); // not json
    tail.previous(line); // Show 3
    tail.previous(line); // Show 2
    ASSERT_TRUE(ParseJournalEntry(line.text).has_value());
    const JournalEntry entry = *ParseJournalEntry(line.text);
    ASSERT_EQ(entry.task, "Show 2");
    std::string error;
    ASSERT_TRUE(RemoveJournalRecording(path(), line, entry, &error)) << error;
    std::string expected = journal;
    // The line's text comes without its break, so one more byte goes with it; otherwise an empty
    // line would be left behind.
    expected.erase(static_cast<size_t>(line.offset), line.text.size() + 1);
    EXPECT_EQ(readAll(path()), expected);

    // Its window had its recording, also after a restart: it is never reported missed.
    const TTaskRecord task = TestTaskLasting("/v/Show 2.ts", day.addDays(2), 3600);
    EXPECT_TRUE(WindowHadItsRecording(task));
    LoadRecordingHistory();
    EXPECT_TRUE(WindowHadItsRecording(task));
    EXPECT_FALSE(WindowJournalEntry(task).has_value());
    // The same task a day later is another window: the match needs the time as well as the name.
    EXPECT_FALSE(WindowHadItsRecording(TestTaskLasting("/v/Show 2.ts", day.addDays(3), 3600)));

    // Gone already: refused, nothing changed.
    EXPECT_FALSE(RemoveJournalRecording(path(), line, entry, &error));
    EXPECT_EQ(readAll(path()), expected);
}

TEST_F(RemovalTest, FoundAgainWhenTheFileMovedAndInTheRotatedFile)
{
    const std::string a = FormatJournalEntry(entryOf("A", "short", day));
    const std::string b = FormatJournalEntry(entryOf("B", "failed", day.addDays(1)));
    // B stands in both files with the same text, so only the line's file number tells which copy
    // is to go. The current journal must keep its own.
    writeAll(path() + ".1", a + "\n" + b + "\n");
    writeAll(path(), b + "\n");
    JournalTail tail(path());
    JournalLine line;
    tail.previous(line); // B, current
    tail.previous(line); // B, rotated
    ASSERT_EQ(line.file, 1);
    // Something before it went meanwhile: the same line is found where it is now.
    writeAll(path() + ".1", "x\n" + a + "\n" + b + "\n");
    ASSERT_TRUE(RemoveJournalRecording(path(), line, *ParseJournalEntry(line.text)));
    EXPECT_EQ(readAll(path() + ".1"), "x\n" + a + "\n");
    EXPECT_EQ(readAll(path()), b + "\n");
}

TEST_F(RemovalTest, AtMostSoManyRemovedWindowsAreKept)
{
    std::string lines;
    // The list starts five over the limit and the removal adds one more, so six lines have to go
    // for the count below to be exact.
    for (size_t i = 0; i < MaxRemovedWindows + 5; ++i)
        lines += "Old|" + std::to_string(i) + "|" + std::to_string(i + 1) + "\n";
    writeAll(RemovedWindowsPath(path()), lines);
    const JournalEntry entry = entryOf("New", "done", day);
    writeAll(path(), FormatJournalEntry(entry) + "\n");
    JournalTail tail(path());
    JournalLine line;
    ASSERT_TRUE(tail.previous(line));
    ASSERT_TRUE(RemoveJournalRecording(path(), line, entry));
    const std::string kept = readAll(RemovedWindowsPath(path()));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), static_cast<long>(MaxRemovedWindows));
    // The new window must not be the first line but follow a line break: it is added at the end,
    // and the oldest lines are dropped from the front.
    EXPECT_EQ(kept.rfind("New|", 0), std::string::npos);
    EXPECT_NE(kept.find("\nNew|"), std::string::npos);
    EXPECT_EQ(kept.find("Old|0|"), std::string::npos);
}

class ModelTest : public RemovalTest {
protected:
    // Sees only the rows fetched so far, so a test that expects the full list calls fetchAll
    // first, also after each change of filter.
    std::vector<std::string> tasks(const RecordingsModel& model)
    {
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.push_back(model.RowAt(row)->entry.task);
        return names;
    }
    void fetchAll(RecordingsModel& model)
    {
        while (model.canFetchMore({}))
            model.fetchMore({});
    }
};

TEST_F(ModelTest, FiltersByOutcomeAndText)
{
    LanguageBase = 100;
    const std::string file = env.writeFile("videos/Žurnal.ts", "x");
    std::string journal;
    const char* outcomes[] = { "done", "stopped", "short", "failed", "missed" };
    for (int i = 0; i < 5; ++i)
        journal += FormatJournalEntry(entryOf(std::string("Dnevnik ") + outcomes[i], outcomes[i], day.addDays(i),
                       i == 0 ? std::vector<std::string> { file } : std::vector<std::string> {}))
            + "\n";
    writeAll(path(), journal);
    RecordingsModel model(path());
    fetchAll(model);
    EXPECT_EQ(tasks(model),
        (std::vector<std::string> {
            "Dnevnik missed", "Dnevnik failed", "Dnevnik short", "Dnevnik stopped", "Dnevnik done" }));
    model.SetOutcomeFilter(QStringLiteral("failed"));
    fetchAll(model);
    EXPECT_EQ(tasks(model), std::vector<std::string> { "Dnevnik failed" });
    model.SetOutcomeFilter(QString());
    // Words anywhere, accents and case folded: the file's name, the channel, the reason.
    model.SetTextFilter(QStringLiteral("zurnal"));
    fetchAll(model);
    EXPECT_EQ(tasks(model), std::vector<std::string> { "Dnevnik done" });
    // Each word may match in a different field, but all must match: "SPORT" fits the channel of
    // all five entries, "no data" only the reason shared by three.
    model.SetTextFilter(QStringLiteral("SPORT no data"));
    fetchAll(model);
    EXPECT_EQ(tasks(model), (std::vector<std::string> { "Dnevnik missed", "Dnevnik failed", "Dnevnik short" }));
    // The reason in the interface language is found too.
    LanguageBase = 200;
    model.SetTextFilter(QStringLiteral("podatek"));
    fetchAll(model);
    EXPECT_EQ(tasks(model).size(), 3u);
    // The language is a global that later tests would inherit. The EXPECT checks above do not
    // leave the test when they fail, so this line is still reached.
    LanguageBase = 100;
}

TEST_F(ModelTest, ReadsOnlyWhatIsShownAndMarksMissingFiles)
{
    const std::string kept = env.writeFile("videos/kept.ts", "x");
    const std::string gone = env.dataFolder() + "gone.ts";
    std::string journal;
    for (int i = 0; i < 2000; ++i)
        journal += FormatJournalEntry(entryOf("T" + std::to_string(i), "done", day.addSecs(i * 3600), { kept, gone }))
            + "\n";
    writeAll(path(), journal);
    RecordingsModel model(path());
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), RecordingsModel::FetchBatch);
    // Without a filter each line gives one row, so equal counts show that nothing beyond the first
    // batch was read from the 2000 lines.
    EXPECT_EQ(model.LinesRead(), RecordingsModel::FetchBatch);
    EXPECT_EQ(model.RowAt(0)->entry.task, "T1999");
    EXPECT_TRUE(model.index(0, 0).data(RecordingsModel::MissingFilesRole).toBool());
    EXPECT_EQ(model.index(0, RecordingsModel::Files).data().toString().toStdString(), "kept.ts, gone.ts (missing)");
    EXPECT_EQ(model.index(0, RecordingsModel::Covered).data().toString().toStdString(), "1:00:00 of 1:00:00");
    fetchAll(model);
    EXPECT_EQ(model.rowCount(), 2000);
}

TEST_F(ModelTest, NewLinesComeInAtTheTopAndARemovalKeepsTheRest)
{
    std::string journal;
    for (int i = 0; i < 100; ++i)
        journal += FormatJournalEntry(entryOf("T" + std::to_string(i), "done", day.addSecs(i * 3600))) + "\n";
    writeAll(path(), journal);
    RecordingsModel model(path());
    model.fetchMore({});
    ASSERT_TRUE(AppendJournalEntryTo(path(), entryOf("Newest", "short", day.addDays(30))));
    model.Refresh();
    EXPECT_EQ(model.RowAt(0)->entry.task, "Newest");
    EXPECT_EQ(model.rowCount(), RecordingsModel::FetchBatch + 1);
    // Removing a row: the rows read so far stay, reading on goes on where it was.
    ASSERT_TRUE(model.RemoveRow(2)); // T98
    fetchAll(model);
    std::vector<std::string> expected { "Newest" };
    for (int i = 99; i >= 0; --i)
        if (i != 98)
            expected.push_back("T" + std::to_string(i));
    EXPECT_EQ(tasks(model), expected);
    // Removing again the one after a removed one: found though its offset moved.
    ASSERT_TRUE(model.RemoveRow(2)); // T97
    const std::string left = readAll(path());
    EXPECT_EQ(left.find("\"task\":\"T98\""), std::string::npos);
    EXPECT_EQ(left.find("\"task\":\"T97\""), std::string::npos);
    // Also proves that the searched form is the one the journal uses; with another spacing the two
    // checks above would pass without any removal.
    EXPECT_NE(left.find("\"task\":\"T96\""), std::string::npos);
}

} // namespace
