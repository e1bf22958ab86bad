// The rules on the real program: a headless copy's guide refresh makes the
// tasks its rules match, and --explain tells for a matched, a repeated, an
// already recorded and an overlapping programme why it was or was not made a
// task; --rules prints the rules, with and without a running copy.
#include "TestEnvironment.h"

#include "core/GuideRuleEvaluation.h"
#include "core/GuideTaskLinks.h"
#include "core/Journal.h"
#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

namespace {

// The exit code starts at -1, which none of the tests expects, so a command that did not end
// cannot pass for one that did.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Writes the time in UTC with its offset, so the guide means the same moment whatever zone the
// test or the program runs in. For 0 it gives 19700101000000 +0000, 20 characters, which fit the
// buffer.
std::string xmltv(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &parts);
    return text;
}

// The newline at the end of the output opens no extra row, so size() is the number of rows
// printed, 0 for empty output.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        out.push_back(text.substr(begin, end - begin));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Empty columns are kept, also at the end of a row, so a column keeps its index when those before
// it are empty.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t begin = 0;
    for (;;) {
        const size_t end = line.find('\t', begin);
        out.push_back(line.substr(begin, end - begin));
        if (end == std::string::npos)
            return out;
        begin = end + 1;
    }
}

} // namespace

// SetUp lays out a guide, rules and the traces of an earlier recording so that each of the four
// programmes meets a different answer from the rules. The tests then run commands against these
// files, with a headless copy in running or without one. A test may overwrite the guide and the
// rules, as long as it does so before the first update.
class GuideRulesCommandsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The next full hour: at 7250 seconds this gives (2 + 1) * 3600 = 10800.
        base = (std::time(nullptr) / 3600 + 1) * 3600;
        // The title is the same for all, so rule 7 matches each of them and only the episode, the
        // channel and the time decide what becomes of it.
        auto programme = [](const std::string& channel, int64_t start, int64_t stop, const std::string& episode) {
            return "<programme start=\"" + xmltv(start) + "\" stop=\"" + xmltv(stop) + "\" channel=\"" + channel
                + "\"><title>Quiz</title><episode-num system=\"onscreen\">" + episode + "</episode-num></programme>\n";
        };
        // The four airings lie at least an hour and a half apart and never overlap each other.
        // With one recording allowed at a time, the last is over the limit only once a test adds a
        // task of its own at that time.
        const std::string guide = "<?xml version=\"1.0\"?>\n<tv>\n"
                                  "<channel id=\"one\"><display-name>One</display-name></channel>\n"
                                  "<channel id=\"two\"><display-name>Two</display-name></channel>\n"
            + programme("one", base, base + 1800, "S01E01") // matched: made a task
            + programme("two", base + 7200, base + 9000, "S01E01") // a repeat of it
            + programme("one", base + 4 * 3600, base + 4 * 3600 + 1800, "S01E02") // recorded before
            + programme("one", base + 6 * 3600, base + 6 * 3600 + 1800, "S01E03") // over the limit
            + "</tv>\n";
        env.writeFile("guide.xml", guide);
        env.writeFile("list.m3u",
            "#EXTM3U x-tvg-url=\"" + env.root().toStdString()
                + "/guide.xml\"\n#EXTINF:0 tvg-id=\"one\",One\nudp://@127.0.0.1:1234\n"
                  "#EXTINF:0 tvg-id=\"two\",Two\nudp://@127.0.0.1:1235\n");
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + env.root().toStdString()
                + "/list.m3u\nGUILng=ENU\nMaxRecordings=1\n");
        // Rule 7 has no "on" and counts as switched on. Its lower-case title has to match Quiz in
        // full, without regard to case; rule 8 would match as well but is off.
        env.writeFile("data/Velnaro/rules.json",
            R"json({"rules":[{"id":7,"title":"quiz","match":"exact"},{"id":8,"title":"^Q","match":"regex","on":false}]})json");

        // S01E02 was recorded from an earlier airing: its link and its journal line.
        GuideEntry earlier;
        // This entry serves only to work out the episode's key below. Its number is written as
        // system=value with a newline after it, matching the onscreen number of S01E02 in the
        // guide.
        earlier.title = "Quiz";
        earlier.episodeNumbers = "onscreen=S01E02\n";
        const QDateTime earlierStart = QDateTime::fromSecsSinceEpoch(base - 7 * 86400);
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign("Quiz old.ts");
        task.Channel = 1;
        task.StartTime = ToOleDate(earlierStart);
        task.EndTime = ToOleDate(earlierStart.addSecs(1800));
        GuideTaskLink link;
        // The link carries the bytes of the task's record, so the task has to be filled in
        // completely before this line.
        link.record = TaskRecordBytes(task);
        link.channel = "One";
        link.title = "Quiz";
        link.start = earlierStart.toSecsSinceEpoch();
        link.stop = link.start + 1800;
        link.programme = "0000000000000001";
        // The key comes from the program's own function, so it agrees with the one worked out for
        // S01E02 in the guide; the title and the number have to be the same in both.
        link.key = EpisodeKey(earlier);
        link.done = true;
        // An empty string means that the links were saved; otherwise the text of the error shows
        // in the failure.
        ASSERT_EQ(SaveGuideTaskLinks({ link }, env.dataFolder() + "guide-tasks.json"), "");
        JournalEntry done;
        done.task = "Quiz old";
        done.file = "/tmp/Quiz old.ts";
        done.channel = "One";
        // The journal line has the same channel and times as the link, and the recording covers
        // its whole window with the outcome "done".
        done.scheduledStart = earlierStart;
        done.scheduledEnd = earlierStart.addSecs(1800);
        done.started = done.scheduledStart;
        done.ended = done.scheduledEnd;
        done.outcome = "done";
        ASSERT_TRUE(AppendJournalEntryTo(env.dataFolder() + "recordings.jsonl", done));
    }

    void TearDown() override
    {
        if (running) {
            ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
            running->waitForFinished(10000);
        }
    }

    // The zone is the one local() uses, and the XDG folders are those that SetUp filled. The
    // commands and the headless copy have to get the same runtime folder, or they would not find
    // each other.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(QString::fromLatin1(name));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(env.configHome()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString(env.dataHome()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(env.runtimeDir()));
        environment.insert("XDG_CACHE_HOME", env.root() + "/cache");
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("TZ", "Europe/Ljubljana");
        return environment;
    }

    // Runs one command to its end and collects both outputs. After 60 seconds it is killed and the
    // failure noted with ADD_FAILURE, since a fatal assertion cannot stand in a function that
    // returns a value; the caller goes on with exit code -1.
    Outcome run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), arguments);
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the command did not end";
            return outcome;
        }
        outcome.exitCode = process.exitCode();
        outcome.out = process.readAllStandardOutput().toStdString();
        outcome.err = process.readAllStandardError().toStdString();
        return outcome;
    }

    std::string local(int64_t seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone("Europe/Ljubljana"))
            .toString("yyyy-MM-dd HH:mm:ss")
            .toStdString();
    }

    // The guide's programme IDs, in start order.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        // The last programme starts at base + 6 h, at most 7 hours from now, so 12 hours take in
        // all four.
        for (const std::string& line : lines(run({ "--guide", "--hours", "12" }).out))
            out.push_back(fields(line)[0]);
        return out;
    }

    int64_t base = 0;
    std::unique_ptr<QProcess> running;
};

// First the rules are read with no copy running, then a copy applies them, and at the end the copy
// is stopped to compare its answers with those from the files.
TEST_F(GuideRulesCommandsTest, RefreshMakesTasksAndExplainTellsWhy)
{
    const Outcome rules = run({ "--rules" });
    ASSERT_EQ(rules.exitCode, 0) << rules.err;
    // The title is followed by four empty columns, for the conditions these rules do not set.
    EXPECT_EQ(rules.out, "7\ton\texact\tquiz\t\t\t\t\n8\toff\tregex\t^Q\t\t\t\t\n");
    const QJsonArray json
        = QJsonDocument::fromJson(QByteArray::fromStdString(run({ "--rules", "--json" }).out)).array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()["title"].toString(), "quiz");
    EXPECT_EQ(run({ "--rules", "extra" }).exitCode, 2);

    // A task of the user's on the other channel where the third episode airs.
    ASSERT_EQ(run({ "--add", "--channel", "Two", "--start", QString::fromStdString(local(base + 6 * 3600 - 600)),
                      "--duration", "1:00:00", "--file", "mine.ts" })
                  .exitCode,
        0);

    running = std::make_unique<QProcess>();
    running->setProcessEnvironment(environment());
    running->start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), { "--headless" });
    ASSERT_TRUE(running->waitForStarted(10000));
    // The copy's start-up refresh builds the guide and applies the rules.
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> tasks;
    // The refresh goes on in the background, so the list is asked for until the second task
    // appears, for up to 30 seconds.
    while (timer.elapsed() < 30000) {
        tasks = lines(run({ "--list" }).out);
        if (tasks.size() >= 2)
            break;
        QThread::msleep(100);
    }
    ASSERT_EQ(tasks.size(), 2u) << running->readAllStandardError().toStdString();
    // The user's task was added first and stays first, although the one made by the rule starts
    // almost six hours earlier.
    const std::vector<std::string> made = fields(tasks[1]);
    EXPECT_EQ(made[1], local(base));
    EXPECT_EQ(made[3], "One");
    EXPECT_EQ(made[4].substr(0, 5), "Quiz ");

    // In start order: 0 is S01E01, 1 its repeat on Two, 2 is S01E02 and 3 is S01E03.
    const std::vector<std::string> programme = ids();
    ASSERT_EQ(programme.size(), 4u);
    auto explain = [&](size_t index) {
        const Outcome outcome = run({ "--explain", QString::fromStdString(programme[index]) });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return outcome.out;
    };
    const std::string matched = explain(0);
    EXPECT_NE(matched.find("Episode: S01E01"), std::string::npos) << matched;
    EXPECT_NE(matched.find("Rule 7 matches: a task is already made for this programme"), std::string::npos) << matched;
    EXPECT_NE(matched.find("Rule 8 matches the title, but it is switched off"), std::string::npos) << matched;
    // The repeat is on another channel two hours later, so it is known by its episode and not by
    // its channel or time.
    const std::string repeat = explain(1);
    EXPECT_NE(repeat.find("Rule 7 matches, but a task is already made for another airing"), std::string::npos)
        << repeat;
    // This answer rests on the link and the journal line that SetUp wrote; no task for it is in
    // the list.
    const std::string recorded = explain(2);
    EXPECT_NE(recorded.find("Rule 7 matches, but this episode is already recorded"), std::string::npos) << recorded;
    const std::string overlap = explain(3);
    EXPECT_NE(overlap.find("Rule 7 matches, but more recordings would run at once than allowed"), std::string::npos)
        << overlap;

    EXPECT_EQ(run({ "--explain", "ffffffffffffffff" }).exitCode, 1);
    EXPECT_EQ(run({ "--explain" }).exitCode, 2);

    // Without the copy the same answers come from the files.
    ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
    // The copy has to be gone before the next command, or that command could still be answered by
    // it.
    ASSERT_TRUE(running->waitForFinished(10000));
    // TearDown would otherwise signal a process that has ended. Its processId() is then 0, and
    // kill with 0 signals the whole process group, the test included.
    running.reset();
    EXPECT_EQ(explain(3), overlap);
    // Still the user's task and the one made by the rule: explaining a programme adds none.
    EXPECT_EQ(lines(run({ "--list" }).out).size(), 2u);
}

// "New episodes only" on the real program, with the guide's own marks: a
// programme marked <new/> is made a task although its episode aired before
// in the guide, one with <previously-shown> is not and --explain says the
// guide marks it a repeat; one the guide says nothing of is new the first
// time it airs and not the second.
TEST_F(GuideRulesCommandsTest, NewEpisodesOnlyReadsTheGuidesMarks)
{
    // The mark goes in as raw XML after the episode; an empty one leaves the programme without any
    // statement on whether it is new.
    auto programme = [](int64_t start, const std::string& episode, const std::string& mark) {
        return "<programme start=\"" + xmltv(start) + "\" stop=\"" + xmltv(start + 1800)
            + "\" channel=\"one\"><title>Serial</title><episode-num system=\"onscreen\">" + episode + "</episode-num>"
            + mark + "</programme>\n";
    };
    // Takes the place of the guide from SetUp under the same path, which the playlist already
    // names. The airings follow at base, 1, 2 and 3 hours after it, and ids() returns them in that
    // order.
    env.writeFile("guide.xml",
        "<?xml version=\"1.0\"?>\n<tv>\n<channel id=\"one\"><display-name>One</display-name></channel>\n"
            + programme(base, "S02E01", "<previously-shown start=\"20200101200000 +0000\"/>")
            + programme(base + 3600, "S02E02", "") + programme(base + 7200, "S02E02", "")
            + programme(base + 3 * 3600, "S02E03", "<new/>") + "</tv>\n");
    env.writeFile(
        "data/Velnaro/rules.json", R"json({"rules":[{"id":3,"title":"serial","match":"exact","new_only":true}]})json");
    // No copy runs in this test, so the store is filled by the command and the answers below come
    // from the files.
    ASSERT_EQ(run({ "--guide-update" }).exitCode, 0);
    const std::vector<std::string> programme_ = ids();
    ASSERT_EQ(programme_.size(), 4u);
    auto explain = [&](size_t index) {
        const Outcome outcome = run({ "--explain", QString::fromStdString(programme_[index]) });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return outcome.out;
    };
    const std::string marked = explain(0);
    EXPECT_NE(marked.find("Rule 3 matches, but it records new episodes only and the guide marks this one as a repeat"),
        std::string::npos)
        << marked;
    // The first of the two airings of S02E02. Without a mark, it counts as new because no earlier
    // airing of the episode is known.
    const std::string first = explain(1);
    EXPECT_NE(first.find("Rule 3 matches: a task is made"), std::string::npos) << first;
    const std::string fresh = explain(3);
    EXPECT_NE(fresh.find("Rule 3 matches: a task is made"), std::string::npos) << fresh;
}
