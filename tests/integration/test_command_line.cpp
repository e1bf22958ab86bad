// The real program (build/velnaro) from a script's side: the task commands
// against a running window copy (offscreen), a running headless copy and no
// running copy; commands given at the same moment; changes that cannot be
// saved; and --check's findings.
#include "ChannelServer.h"
#include "CommandLineFixture.h"
#include "SmallTmpfs.h"

#include "core/TaskWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

// Each command as a script gives it, and what it leaves in the task file and
// in the list the running copy shows (the status column is the window's grid).
TEST_P(EveryCopyTest, EveryCommandChangesTheFileAndTheListAtOnce)
{
    const Copy copy = GetParam();
    startCopy(copy);
    const ProgramOutcome clean = run({ "--check" });
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "");

    ProgramOutcome added = run({ "--add", "--channel", "News One", "--start", "2031-03-04 20:15:00", "--duration",
        "1:30:00", "--file", "/video/news.ts" });
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "1\n");
    // The editor would ask about the folder that is not there; the command says it.
    EXPECT_NE(added.err.find("task 1 is added, but: The folder /video does not exist"), std::string::npos) << added.err;
    added = run({ "--add", "--channel", "2", "--start", "2031-03-05 23:30", "--end", "2031-03-06 00:45:00", "--file",
        "sub/sport", "--type", "mp4", "--repeat", "weekdays", "--video-codec", "H 264", "--audio-codec", "aac",
        "--audio-track", "2" });
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "2\n");

    std::vector<TTaskRecord> tasks = savedTasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].FileName.str(), "/video/news.ts");
    EXPECT_EQ(tasks[0].FileType, 2);
    EXPECT_EQ(tasks[0].Channel, 1);
    EXPECT_EQ(tasks[0].AudioTrack, 1);
    EXPECT_NEAR(tasks[0].StartTime, oleOf("2031-03-04 20:15:00"), 1e-6);
    EXPECT_NEAR(tasks[0].EndTime, oleOf("2031-03-04 21:45:00"), 1e-6);
    EXPECT_EQ(RepeatMask(tasks[0]), 0);
    // A name with a folder but not from the root is the command's own folder's.
    EXPECT_EQ(tasks[1].FileName.str(), env.root().toStdString() + "/sub/sport");
    EXPECT_EQ(tasks[1].FileType, 5);
    EXPECT_EQ(tasks[1].Channel, 2);
    EXPECT_EQ(tasks[1].AudioTrack, 2);
    EXPECT_EQ(tasks[1].VideoCodec, 8);
    EXPECT_EQ(tasks[1].AudioCodec, 3);
    EXPECT_NEAR(tasks[1].EndTime, oleOf("2031-03-06 00:45:00"), 1e-6);
    EXPECT_EQ(RepeatMask(tasks[1]), 0x1F);

    std::vector<std::string> rows = listedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "1\t2031-03-04 20:15:00\t2031-03-04 21:45:00\tNews One\t/video/news.ts\tonce\t");
    EXPECT_EQ(rows[1],
        "2\t2031-03-05 23:30:00\t2031-03-06 00:45:00\t\xC5\xA0port\t" + env.root().toStdString()
            + "/sub/sport\tmon,tue,wed,thu,fri\t");

    // Row 1 records into /video, which is not there: a problem, on a line
    // beginning with its row (as every line does).
    const ProgramOutcome checked = run({ "--check" });
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    EXPECT_EQ(checked.out.rfind("1: ", 0), 0u) << checked.out;
    EXPECT_NE(checked.out.find("/video"), std::string::npos) << checked.out;
    for (size_t begin = 0; begin < checked.out.size(); begin = checked.out.find('\n', begin) + 1)
        EXPECT_TRUE(checked.out.compare(begin, 3, "1: ") == 0 || checked.out.compare(begin, 3, "2: ") == 0)
            << checked.out.substr(begin);

    // Recording by hand needs the scheduler of a running copy (and the folder to record into).
    env.writeFile("sub/.keep", "");
    std::string endedStatus;
    const ProgramOutcome recorded = run({ "--record", "2" });
    if (copy == Copy::None) {
        EXPECT_EQ(recorded.exitCode, 1);
        EXPECT_NE(recorded.err.find("does not run"), std::string::npos) << recorded.err;
    } else {
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
        ASSERT_TRUE(WaitFor(
            [&] { return ReadFileBytes(playerLog().toStdString()).find("started") != std::string::npos; }, 10000));
        // Some seconds' worth written, so that stopping it is a stop and not a recording that got nothing.
        const std::string output = env.root().toStdString() + "/sub/sport 2031-03-05.mp4";
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(QString::fromStdString(output)).size() >= 8192; }, 10000));
        EXPECT_EQ(listedRows().at(1).substr(listedRows().at(1).rfind('\t') + 1), "Rec");
        // A second recording never starts while one runs.
        EXPECT_EQ(run({ "--record", "1" }).exitCode, 1);
        // --stop N stops row N's recording only: another row's leaves it running, a row beyond the
        // list is a usage error.
        const ProgramOutcome otherRow = run({ "--stop", "1" });
        EXPECT_EQ(otherRow.exitCode, 0);
        EXPECT_NE(otherRow.err.find("Row 1 is not being recorded"), std::string::npos) << otherRow.err;
        EXPECT_EQ(run({ "--stop", "3" }).exitCode, 2);
        EXPECT_EQ(listedRows().at(1).substr(listedRows().at(1).rfind('\t') + 1), "Rec");
        EXPECT_EQ(ReadFileBytes(playerLog().toStdString()).find("term "), std::string::npos);
        const ProgramOutcome ownRow = run({ "--stop", "2" });
        EXPECT_EQ(ownRow.exitCode, 0) << ownRow.err;
        EXPECT_EQ(ownRow.err, "");
        // Stopped by hand after it wrote: the row reads "Done".
        EXPECT_TRUE(
            WaitFor([&] { return listedRows().at(1).substr(listedRows().at(1).rfind('\t') + 1) == "Done"; }, 10000))
            << ReadFileBytes(env.dataFolder() + "recordings.jsonl");
        endedStatus = "Done";
        EXPECT_NE(ReadFileBytes(playerLog().toStdString()).find("term "), std::string::npos);
    }
    const ProgramOutcome stopped = run({ "--stop" });
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_NE(stopped.err.find("Nothing is being recorded"), std::string::npos) << stopped.err;

    const ProgramOutcome removed = run({ "--remove", "1" });
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    tasks = savedTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Channel, 2);
    rows = listedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 2), "1\t");
    // The status moves up with its task.
    EXPECT_EQ(rows[0].substr(rows[0].rfind('\t') + 1), endedStatus);

    env.writeFile("data/Velnaro/recordings.jsonl",
        "{\"task\":\"news\",\"file\":\"/video/news.ts\",\"files\":[\"/video/news.ts\"],\"channel\":\"News One\","
        "\"url\":\"udp://@127.0.0.1:1234\",\"scheduled_start\":null,\"scheduled_end\":null,"
        "\"started\":\"2031-03-04T20:15:00+00:00\",\"ended\":\"2031-03-04T20:16:01+00:00\",\"bytes\":4096,"
        "\"covered_seconds\":61,\"restarts\":0,\"outcome\":\"stopped\",\"reason\":\"stopped by hand\"}\nnot json\n");
    const ProgramOutcome history = run({ "--history" });
    EXPECT_EQ(history.exitCode, 0) << history.err;
    EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1) << history.out;
    EXPECT_NE(history.out.find("\tstopped\tnews\tNews One\t/video/news.ts\t4096\t0:01:01\tstopped by hand\n"),
        std::string::npos)
        << history.out;
    const ProgramOutcome json = run({ "--history", "--json" });
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out.rfind("{", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"outcome\":\"stopped\""), std::string::npos);
    // The filters, also through the running copy.
    EXPECT_EQ(run({ "--history", "--outcome", "stopped" }).out, history.out);
    EXPECT_EQ(run({ "--history", "--outcome=done" }).out, "");
    const QString since = QDateTime::fromString(QStringLiteral("2031-03-04T20:15:00+00:00"), Qt::ISODate)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(run({ "--history", "--since", since }).out, history.out);
    EXPECT_EQ(run({ "--history", "--since", since, "--outcome", "stopped", "--json" }).out, json.out);
    const QString later = QDateTime::fromString(QStringLiteral("2031-03-04T20:15:01+00:00"), Qt::ISODate)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(run({ "--history", "--since", later }).out, "");

    // --list --json: one array, the same tasks and status as the text form.
    const ProgramOutcome listJson = run({ "--list", "--json" });
    ASSERT_EQ(listJson.exitCode, 0) << listJson.err;
    const QJsonDocument listed = QJsonDocument::fromJson(QByteArray::fromStdString(listJson.out));
    ASSERT_TRUE(listed.isArray()) << listJson.out;
    ASSERT_EQ(listed.array().size(), 1);
    const QJsonObject task = listed.array().at(0).toObject();
    EXPECT_EQ(task.value(QStringLiteral("row")).toInt(), 1);
    EXPECT_EQ(task.value(QStringLiteral("channel")).toString(), QStringLiteral("Šport"));
    EXPECT_EQ(task.value(QStringLiteral("channel_number")).toInt(), 2);
    EXPECT_EQ(task.value(QStringLiteral("status")).toString().toStdString(), endedStatus);
    const std::string row = rows[0];
    EXPECT_NE(row.find("\t" + task.value(QStringLiteral("start")).toString().toStdString() + "\t"), std::string::npos);
    EXPECT_NE(row.find("\t" + task.value(QStringLiteral("file")).toString().toStdString() + "\t"), std::string::npos);
    EXPECT_NE(row.find("\t" + task.value(QStringLiteral("repeat")).toString().toStdString() + "\t"), std::string::npos);
    for (const char* key : { "name", "end", "type" })
        EXPECT_TRUE(task.value(QLatin1String(key)).isString()) << key;

    // --check --json: one array with a finding for each line of the text form, exit status alike.
    const ProgramOutcome check = run({ "--check" });
    const ProgramOutcome checkJson = run({ "--check", "--json" });
    EXPECT_EQ(checkJson.exitCode, check.exitCode);
    const QJsonDocument found = QJsonDocument::fromJson(QByteArray::fromStdString(checkJson.out));
    ASSERT_TRUE(found.isArray()) << checkJson.out;
    EXPECT_EQ(found.array().size(), std::count(check.out.begin(), check.out.end(), '\n')) << check.out;
    for (const QJsonValue& finding : found.array()) {
        const QJsonObject o = finding.toObject();
        EXPECT_EQ(o.value(QStringLiteral("row")).toInt(), 1);
        EXPECT_TRUE(o.value(QStringLiteral("problem")).isBool());
        EXPECT_FALSE(o.value(QStringLiteral("kind")).toString().isEmpty());
        EXPECT_NE(check.out.find("1: " + o.value(QStringLiteral("text")).toString().toStdString()), std::string::npos);
    }

    for (const char* command : { "--list", "--add", "--remove", "--record", "--stop", "--check", "--history" }) {
        const ProgramOutcome help = run({ command, "--help" });
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("Usage: velnaro ") + command, 0), 0u) << help.out;
    }
    EXPECT_EQ(savedTasks().size(), 1u) << "--help changed the list";

    if (copy != Copy::None) {
        const ProgramOutcome ended = stopCopy();
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        EXPECT_EQ(savedTasks().size(), 1u);
    }
}

// A bad argument gets a clear message and exit 2, and changes nothing: not
// the file, and not what the running copy holds.
TEST_P(EveryCopyTest, BadArgumentsExitTwoAndChangeNothing)
{
    const Copy copy = GetParam();
    ASSERT_EQ(run({ "--add", "--channel", "News One", "--start", "2031-03-04 20:15:00", "--duration", "0:30:00",
                      "--file", "/video/a.ts" })
                  .exitCode,
        0);
    startCopy(copy);
    const std::string before = ReadFileBytes(taskFile());
    const struct {
        const char* name;
        QStringList arguments;
        const char* message;
    } cases[] = {
        { "unknown channel",
            { "--add", "--channel", "Nope", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file",
                "x.ts" },
            "no channel Nope" },
        { "channel number beyond the list",
            { "--add", "--channel", "3", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file", "x.ts" },
            "no channel 3" },
        { "start that is not a date",
            { "--add", "--channel", "1", "--start", "tomorrow", "--duration", "1:00:00", "--file", "x.ts" },
            "Not a date" },
        { "start on a day that does not exist",
            { "--add", "--channel", "1", "--start", "2031-02-30 20:00:00", "--duration", "1:00:00", "--file", "x.ts" },
            "Not a date" },
        { "negative duration",
            { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "-1:00:00", "--file", "x.ts" },
            "Not a duration" },
        { "end before the start",
            { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--end", "2031-03-04 20:00:00", "--file",
                "x.ts" },
            "The end must come after" },
        { "an audio file with a video codec",
            { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file", "x.mp3",
                "--video-codec", "h264" },
            "hold no video" },
        { "a name the player cannot record into",
            { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file",
                "/video/{x}.ts" },
            "" },
        { "no type from the name",
            { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file",
                "/video/news" },
            "--type" },
        { "missing file", { "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00" },
            "needs --file" },
        { "remove a row beyond the list", { "--remove", "2" }, "no task in row 2" },
        { "record a row beyond the list", { "--record", "5" }, "no task in row 5" },
        { "remove row zero", { "--remove", "0" }, "Not a row number" },
        { "remove without a row", { "--remove" }, "needs N" },
        { "unknown option", { "--frobnicate" }, "Unknown option --frobnicate" },
        { "list with an argument", { "--list", "3" }, "takes no argument 3" },
        { "list with json twice", { "--list", "--json", "--json" }, "--json is given twice" },
        { "check with an argument", { "--check", "--all" }, "takes no argument --all" },
        { "history of an outcome that does not exist", { "--history", "--outcome", "good" }, "Not an outcome" },
        { "history outcome without its value", { "--history", "--outcome" }, "--outcome needs a value" },
        { "history since no date", { "--history", "--since", "yesterday" }, "Not a date" },
        { "history since a day that does not exist", { "--history", "--since=2031-02-30 10:00:00" }, "Not a date" },
        { "history outcome twice", { "--history", "--outcome", "done", "--outcome", "short" }, "given twice" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const ProgramOutcome outcome = run(item.arguments);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        EXPECT_EQ(outcome.err.rfind("velnaro: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(item.message), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFileBytes(taskFile()), before);
    }
    EXPECT_EQ(listedRows().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Copies, EveryCopyTest, ::testing::Values(Copy::None, Copy::Window, Copy::Headless),
    [](const ::testing::TestParamInfo<Copy>& info) {
        std::string name = copyName(info.param);
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Commands given at the same moment are carried out one after the other:
// every task arrives, each in a row of its own, with and without a running copy.
TEST_F(CommandLineTest, CommandsAtTheSameMomentAllArrive)
{
    for (const Copy copy : { Copy::None, Copy::Headless }) {
        SCOPED_TRACE(copyName(copy));
        QFile::remove(QString::fromStdString(taskFile()));
        startCopy(copy);
        constexpr int count = 8;
        std::vector<std::unique_ptr<QProcess>> commands;
        for (int i = 0; i < count; ++i)
            commands.push_back(launch({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration",
                                          "1:00:00", "--file", QStringLiteral("/video/t%1.ts").arg(i) },
                environment()));
        std::set<std::string> rows;
        for (auto& command : commands) {
            const ProgramOutcome outcome = FinishProgram(*command);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            rows.insert(outcome.out);
        }
        EXPECT_EQ(rows.size(), size_t { count });
        std::set<std::string> names;
        for (const TTaskRecord& task : savedTasks())
            names.insert(task.FileName.str());
        EXPECT_EQ(names.size(), size_t { count });
        if (copy != Copy::None) {
            EXPECT_EQ(stopCopy().exitCode, 0);
        }
    }
}

// A change that cannot be saved (a full disk) or that the list has no room
// for is not made: exit 1, the file as it was, and the running copy's list
// as it was too.
TEST_F(CommandLineTest, AChangeThatCannotBeSavedIsNotMade)
{
    SmallTmpfs disk(env.dataHome(), 64 * 1024);
    if (!disk.available())
        GTEST_SKIP() << disk.reason();
    const QStringList add
        = { "--add", "--channel", "1", "--start", "2031-03-04 20:15", "--duration", "1:00", "--file", "a.ts" };
    for (const Copy copy : { Copy::None, Copy::Headless }) {
        SCOPED_TRACE(copyName(copy));
        QFile::remove(QString::fromStdString(taskFile()));
        ASSERT_EQ(run(add).exitCode, 0);
        startCopy(copy);
        const std::string before = ReadFileBytes(taskFile());
        disk.fillLeaving(0);
        for (const QStringList& change : { add, QStringList { "--remove", "1" } }) {
            const ProgramOutcome outcome = run(change);
            EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
            EXPECT_NE(outcome.err.find("cannot be saved"), std::string::npos) << outcome.err;
            EXPECT_EQ(ReadFileBytes(taskFile()), before);
            EXPECT_EQ(listedRows().size(), 1u);
        }
        if (copy != Copy::None) {
            EXPECT_EQ(stopCopy().exitCode, 1) << "the end's save failed and must say so";
        }
        for (const QString& filler :
            QDir(QString::fromStdString(env.dataHome())).entryList({ ".filler-*" }, QDir::Hidden | QDir::Files))
            QFile::remove(QString::fromStdString(env.dataHome()) + QLatin1Char('/') + filler);
    }
}

TEST_F(CommandLineTest, AFullListTakesNoMoreTasks)
{
    std::string bytes("\x09VELNARO15", 10);
    bytes.resize(recordSize, '\0');
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign("/video/a.ts");
    task.FileType = 2;
    task.Channel = 1;
    for (int i = 0; i < MaxTasks; ++i)
        bytes.append(reinterpret_cast<const char*>(&task), recordSize);
    env.writeFile("data/Velnaro/velnaro.dat", bytes);
    const ProgramOutcome outcome
        = run({ "--add", "--channel", "1", "--start", "2031-03-04 20:15", "--duration", "1:00", "--file", "b.ts" });
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(ReadFileBytes(taskFile()), bytes);
}

// Before the window's start-up has loaded the task list (here it goes on to
// ask the channel list update's question, which nobody answers), a command
// is told at once that Velnaro is still starting, and nothing is carried out.
TEST_F(CommandLineTest, ACommandDuringTheWindowsStartUpIsToldToWait)
{
    env.writeFile("server/list.m3u", "#EXTM3U\n#EXTINF:0,One\nudp://@127.0.0.1:1\n");
    TestServer server("http", env.root() + QStringLiteral("/server"));
    ASSERT_NE(server.port(), 0);
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=" + fakePlayer.toStdString()
            + "\nChannelFile=http://127.0.0.1:" + std::to_string(server.port()) + "/list.m3u\nUpdatePlaylist=1\n");
    running = launch({}, environment(true));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(socketPath()); }, 20000));
    QElapsedTimer timer;
    timer.start();
    const ProgramOutcome outcome = run(
        { "--add", "--channel", "1", "--start", "2031-03-04 20:15", "--duration", "1:00", "--file", "/video/a.ts" });
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("still starting"), std::string::npos) << outcome.err;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(taskFile())));
    // The question keeps the copy from handling signals until it is answered.
    running->kill();
    running->waitForFinished(10000);
    running.reset();
}

namespace {

std::vector<std::string> outputLines(const std::string& out)
{
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < out.size();) {
        const size_t end = out.find('\n', begin);
        lines.push_back(out.substr(begin, end - begin));
        begin = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

} // namespace

// `velnaro --check` on a list with a refused pair, an overlap and a missing
// folder: each problem on a line that begins with its row, exit 1; on a sound
// list exit 0 (a note that the computer cannot be woken may stand there, and
// does not count).
TEST_F(CommandLineTest, CheckPrintsEachProblemWithItsRow)
{
    const std::string folder = env.root().toStdString() + "/videos";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const QDateTime start = QDateTime::currentDateTime().addDays(2);
    TTaskRecord refused = TestTaskLasting(folder + "/refused.ts", start, 1800, 2, 1);
    refused.AudioCodec = 6; // FLAC into MPEG-TS
    const TTaskRecord overlap = TestTaskLasting(folder + "/overlap.ts", start.addSecs(600), 1800, 2, 2);
    const TTaskRecord missing = TestTaskLasting(folder + "/gone/missing.ts", start.addSecs(7200), 1800, 2, 1);
    SaveTasksToFile({ refused, overlap, missing });

    const ProgramOutcome checked = run({ QStringLiteral("--check") });
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const std::vector<std::string> expected = { "1: The player cannot write FLAC audio into MPEG-TS files",
        "1: Overlaps \"overlap\" (row 2), which will start late",
        "2: Overlaps \"refused\" (row 1): this task will "
        "start late",
        "3: The folder " + folder + "/gone does not exist" };
    std::vector<std::string> lines;
    for (const std::string& line : outputLines(checked.out))
        if (line.find("Note:") == std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << checked.out;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];

    SaveTasksToFile({ TestTaskLasting(folder + "/sound.ts", start, 1800, 2, 1) });
    const ProgramOutcome sound = run({ QStringLiteral("--check") });
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    for (const std::string& line : outputLines(sound.out))
        EXPECT_NE(line.find("1: Note:"), std::string::npos) << line;
}
