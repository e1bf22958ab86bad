// The recordings journal: its lines, bad lines skipped, rotation.
#include "TestEnvironment.h"

#include "core/Journal.h"
#include "core/OleDate.h"
#include "sched/RecordingHistory.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>

namespace {

// A complete entry with each field set, which the tests below alter where they need to. The quotes
// in the channel name have to be escaped in JSON.
JournalEntry sampleEntry()
{
    JournalEntry e;
    e.task = "News";
    e.file = "/videos/News.ts";
    e.files = { "/videos/News.ts", "/videos/News (2).ts" };
    e.channel = "Test \"One\"";
    e.url = "udp://@127.0.0.1:1234";
    // Where clocks go from 02:00 to 03:00 that night, 3600 seconds after 01:30 is 03:30, so start
    // and end carry different offsets.
    const QDateTime start(QDate(2030, 3, 31), QTime(1, 30), Qt::LocalTime);
    e.scheduledStart = start;
    e.scheduledEnd = start.addSecs(3600); // across a daylight-saving change where there is one
    e.started = start.addSecs(2);
    e.ended = start.addSecs(3600);
    // More than 32 bits can hold, so a narrower type on the way out or back would show, yet still
    // exact as a JSON number.
    e.bytes = 123456789012;
    e.coveredSeconds = 3590.5;
    e.restarts = 1;
    e.outcome = "short";
    e.reason = "the stream stopped";
    return e;
}

} // namespace

TEST(Journal, LineHoldsEveryKeyAndReadsBack)
{
    const JournalEntry e = sampleEntry();
    const std::string line = FormatJournalEntry(e);
    // The journal is read line by line, so a line break inside an entry would cut it in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    for (const char* key : { "task", "file", "files", "channel", "url", "scheduled_start", "scheduled_end", "started",
             "ended", "bytes", "covered_seconds", "restarts", "outcome", "reason" })
        EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
    // Together with the 14 names checked above, this rules out any further key.
    EXPECT_EQ(o.size(), 14);
    // ISO 8601 with the offset in force at that instant.
    const QString start = o.value(QStringLiteral("scheduled_start")).toString();
    EXPECT_TRUE(start.startsWith(QStringLiteral("2030-03-31T01:30:00"))) << start.toStdString();
    // The date and time take 19 characters and an offset such as +01:00 six more, 25 in all; UTC
    // may be written as Z instead.
    EXPECT_TRUE(start.size() == 25 || start.endsWith(QLatin1Char('Z'))) << start.toStdString();
    const auto back = ParseJournalEntry(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->task, e.task);
    EXPECT_EQ(back->files, e.files);
    EXPECT_EQ(back->channel, e.channel);
    // Compares instants, since the time read back may carry a fixed offset where the original has
    // local time.
    EXPECT_EQ(back->scheduledStart->toMSecsSinceEpoch(), e.scheduledStart->toMSecsSinceEpoch());
    EXPECT_EQ(back->scheduledEnd->toMSecsSinceEpoch(), e.scheduledEnd->toMSecsSinceEpoch());
    EXPECT_EQ(back->bytes, e.bytes);
    EXPECT_DOUBLE_EQ(back->coveredSeconds, e.coveredSeconds);
    EXPECT_EQ(back->restarts, 1);
    EXPECT_EQ(back->outcome, "short");
    EXPECT_EQ(back->reason, e.reason);

    // A recording by hand and a missed window: null where there is no time.
    JournalEntry missed = e;
    missed.scheduledStart.reset();
    missed.started.reset();
    missed.ended.reset();
    const QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(FormatJournalEntry(missed))).object();
    EXPECT_TRUE(m.value(QStringLiteral("scheduled_start")).isNull());
    EXPECT_TRUE(m.value(QStringLiteral("started")).isNull());
    // A null time reads back as an empty optional and does not make the line invalid.
    const auto missedBack = ParseJournalEntry(FormatJournalEntry(missed));
    ASSERT_TRUE(missedBack);
    EXPECT_FALSE(missedBack->started);
    EXPECT_FALSE(missedBack->scheduledStart);
}

TEST(Journal, LinesThatDoNotParseAreSkipped)
{
    TestEnvironment env;
    const std::string path = env.root().toStdString() + "/recordings.jsonl";
    ASSERT_TRUE(AppendJournalEntryTo(path, sampleEntry()));
    {
        // The inner block closes the file, so these bytes are written out before the next entry is
        // appended.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The lines fail in different ways: no JSON at all, an array in place of an object, a
        // start time that is no date, and an object cut off in the middle.
        file.write("not json\n");
        file.write("[1,2]\n");
        file.write("{\"task\":\"x\",\"outcome\":\"done\",\"started\":\"yesterday\"}\n");
        file.write("{\"task\":\"cut off\",\"outc");
        // Ends the cut-off line. Without it the next entry would be appended to the fragment and
        // lost with it.
        file.write("\n\n");
    }
    JournalEntry second = sampleEntry();
    second.task = "After";
    ASSERT_TRUE(AppendJournalEntryTo(path, second));
    const auto entries = ReadJournalFrom(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].task, "News");
    EXPECT_EQ(entries[1].task, "After");
    // A journal that does not exist yet reads as empty.
    EXPECT_TRUE(ReadJournalFrom(env.root().toStdString() + "/none.jsonl").empty());
}

TEST(Journal, RotatesPastItsBoundAndKeepsTheNewestLines)
{
    TestEnvironment env;
    const std::string path = env.root().toStdString() + "/recordings.jsonl";
    JournalEntry e = sampleEntry();
    e.reason = std::string(4000, 'x');
    // With 4000 characters in the reason alone, this many lines come to about three times the
    // bound, enough to rotate more than once.
    const int lines = static_cast<int>(3 * JournalRotateBytes / 4000);
    for (int i = 0; i < lines; ++i) {
        // Serves as a running number that shows below which lines survived.
        e.restarts = i;
        ASSERT_TRUE(AppendJournalEntryTo(path, e));
    }
    // The 5000 bytes leave room for one entry that goes past the bound.
    EXPECT_LE(QFile(QString::fromStdString(path)).size(), JournalRotateBytes + 5000);
    EXPECT_LE(QFile(QString::fromStdString(path + ".1")).size(), JournalRotateBytes + 5000);
    const auto entries = ReadJournalFrom(path);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().restarts, lines - 1);
    EXPECT_LT(entries.size(), static_cast<size_t>(lines)); // the oldest went with the second rotation
    // Numbers rising by one show that rotation lost, repeated or reordered nothing among the lines
    // kept.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].restarts, entries[i - 1].restarts + 1);
}

TEST(Journal, UnwritableJournalReportsItsError)
{
    TestEnvironment env;
    std::string error;
    // The directory "missing" is never created, so the file cannot be opened.
    EXPECT_FALSE(AppendJournalEntryTo(env.root().toStdString() + "/missing/recordings.jsonl", sampleEntry(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(JournalPath().find("/Velnaro/recordings.jsonl"), std::string::npos);
}

// Regression test: a task starting at x.5 s or later rounded up to the next
// second in memory while its journal line holds the second cut, so after a
// restart the recorded window was not recognised and started again.
TEST(Journal, ATasksWindowIsKnownByItsJournalLine)
{
    TestEnvironment env;
    // Values on both sides of the half second: at 500 and 999 ms rounding would give 20:00:08,
    // while the journal line says 20:00:07.
    for (const int ms : { 0, 499, 500, 999 }) {
        SCOPED_TRACE(ms);
        const QDateTime start = QDateTime(QDate(2031, 1, 5), QTime(20, 0, 7, ms));
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign("/videos/News.ts");
        task.StartTime = ToOleDate(start);
        task.EndTime = ToOleDate(start.addSecs(1800));
        JournalEntry e = sampleEntry();
        e.task = "News";
        // The times pass through the task's day fractions first, so the entry carries any rounding
        // made there.
        e.scheduledStart = FromOleDate(task.StartTime);
        e.scheduledEnd = FromOleDate(task.EndTime);
        const auto back = ParseJournalEntry(FormatJournalEntry(e));
        ASSERT_TRUE(back);
        EXPECT_EQ(WindowKey(*back), WindowKey(task));
    }
}

namespace {

// The general JSON reader's view of a line, for comparing the quick one.
std::optional<JournalEntry> readByJsonDocument(const std::string& line)
{
    // A line with a key of another writer is read by the general reader
    // only; the extra key tells nothing.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!document.isObject())
        return std::nullopt;
    QJsonObject o = document.object();
    o.insert(QStringLiteral("x-extra"), 1);
    return ParseJournalEntry(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

} // namespace

// The quick reader and the general JSON reader read every line alike: text
// with escapes, letters beyond the basic plane, nulls, offsets of every sign.
TEST(Journal, TheQuickReaderReadsAsTheJsonReaderDoes)
{
    const std::string lines[] = {
        FormatJournalEntry(sampleEntry()),
        R"({"bytes":0,"channel":"\u010c \"x\" \\ \/ \b\f\n\r\t \ud83d\udcfa","covered_seconds":1e1,"ended":null,)"
        R"("file":"","files":[],"outcome":"missed","reason":"","restarts":0,"scheduled_end":"2030-01-01T10:00:00Z",)"
        R"("scheduled_start":"2030-01-01T09:00:00-05:30","started":null,"task":"č","url":""})",
        R"( { "task" : "a" , "outcome" : "done" , "files" : [ "x" , "y" ] , "bytes" : -5 } )",
        R"({"task":"a","outcome":"done","started":"2030-02-03T04:05:06.250+01:00"})",
    };
    for (const std::string& line : lines) {
        const auto quick = ParseJournalEntry(line);
        const auto general = readByJsonDocument(line);
        ASSERT_TRUE(quick) << line;
        ASSERT_TRUE(general) << line;
        EXPECT_EQ(*quick, *general) << line;
        for (const auto& [mine, theirs] : { std::pair { quick->started, general->started },
                 std::pair { quick->scheduledStart, general->scheduledStart } })
            if (mine) {
                EXPECT_EQ(mine->toMSecsSinceEpoch(), theirs->toMSecsSinceEpoch()) << line;
            }
    }
    const auto odd = ParseJournalEntry(lines[1]);
    EXPECT_EQ(odd->channel, "\xC4\x8C \"x\" \\ / \b\f\n\r\t \xF0\x9F\x93\xBA");
    EXPECT_EQ(odd->scheduledStart->toMSecsSinceEpoch(),
        QDateTime(QDate(2030, 1, 1), QTime(14, 30), Qt::UTC).toMSecsSinceEpoch());

    // Lines neither reads.
    for (const std::string& bad : { std::string(R"({"task":"a"})"), std::string(R"({"task":"a","outcome":"done")"),
             std::string(R"({"task":"a","outcome":"done","started":"yesterday"})"),
             std::string("{\"task\":\"\xC4\",\"outcome\":\"done\"}"),
             std::string(R"({"task":"a","outcome":"done"} x)") })
        EXPECT_FALSE(ParseJournalEntry(bad)) << bad;
}

// Regression test: the whole journal, the rotated file too, was read at every
// start (1 GB: 43 s and 2.2 GB of memory). Each file is read from its end, up
// to a bound; the line the bound cuts is left out.
TEST(Journal, AJournalFarPastItsBoundIsReadFromItsEnd)
{
    TestEnvironment env;
    const std::string path = env.root().toStdString() + "/recordings.jsonl";
    JournalEntry entry = sampleEntry();
    std::string text;
    int lines = 0;
    while (text.size() < static_cast<size_t>(3 * JournalReadBytes)) {
        entry.task = "Task " + std::to_string(lines++);
        text += FormatJournalEntry(entry) + "\n";
    }
    for (const std::string& name : { path, path + ".1" }) {
        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    const auto entries = ReadJournalFrom(path);
    // The lines that lie whole in the last JournalReadBytes of each file.
    const std::string tail = text.substr(text.size() - static_cast<size_t>(JournalReadBytes));
    const size_t perFile = static_cast<size_t>(std::count(tail.begin(), tail.end(), '\n')) - 1;
    EXPECT_EQ(entries.size(), 2 * perFile);
    // The newest lines of each file, in order; a cut line is not read.
    EXPECT_EQ(entries.back().task, "Task " + std::to_string(lines - 1));
    EXPECT_EQ(entries[entries.size() / 2 - 1].task, "Task " + std::to_string(lines - 1));
    for (const JournalEntry& read : entries)
        EXPECT_EQ(read.outcome, "short");
}
