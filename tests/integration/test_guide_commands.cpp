// The guide's commands on the real program: --guide-update, --guide,
// --guide-search and --record-programme, without a running copy and with a
// running headless one.
#include "GuideFixture.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"

#include "core/GuideTime.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// Splits a command's output into rows at each newline. The newline that ends the text opens no
// further row, so two rows with a newline after each give two entries and empty output gives an
// empty vector; an empty row in between is kept. The tests count on this when they compare size().
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        // For a last row without a newline, end is npos and the count is far too large; substr
        // cuts it down to the rest of the text.
        out.push_back(text.substr(begin, end - begin));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Splits a row into its tab-separated columns. Unlike lines(), it keeps a last empty column after
// a trailing tab and gives one empty column for an empty row, so index 0 exists for any input,
// while a higher index needs a row with that many columns.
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

// Each command runs as a process of its own, so one call hands its results to the next through the
// files under env or through the headless copy a test keeps in running. SetUp writes the guide,
// the playlist and the settings but does not build the guide's store: a test has to run
// --guide-update before it can read programmes.
class GuideCommandsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // On the hour, an hour from now: every programme lies ahead.
        base = (std::time(nullptr) / 3600 + 1) * 3600;
        // The title and extra go into the XML as they are, so a caller writes entities such as
        // &amp; itself.
        auto programme = [](const std::string& channel, int64_t start, int64_t stop, const std::string& title,
                             const std::string& extra = {}) {
            return "<programme start=\"" + XmltvTime(start) + "\" stop=\"" + XmltvTime(stop) + "\" channel=\"" + channel
                + "\"><title>" + title + "</title>" + extra + "</programme>\n";
        };
        // The programmes are not in start order here: the football at base + 900 comes last
        // although it begins before the weather at base + 1800. The order check on --guide depends
        // on that.
        const std::string guide = "<?xml version=\"1.0\"?>\n<tv>\n"
                                  "<channel id=\"news.si\"><display-name>News One</display-name></channel>\n"
                                  "<channel id=\"sport\"><display-name>Šport</display-name></channel>\n"
            + programme("news.si", base, base + 1800, "Morning News")
            + programme("news.si", base + 1800, base + 3600, "Weather / Today",
                "<sub-title>Rain &amp; sun</sub-title><desc>Maps.</desc><category>Weather</category>"
                "<episode-num system=\"onscreen\">S1E2</episode-num>")
            + programme("sport", base + 900, base + 2700, "Football: Final") + "</tv>\n";
        guidePath = env.writeFile("guide.xml", guide);
        // One channel for each way to match: News One has the guide's channel ID, Šport has no ID
        // and can match by its display name alone, and Nowhere has no counterpart in the guide.
        // This gives the "2 of 3 channels matched" below.
        env.writeFile("list.m3u",
            "#EXTM3U x-tvg-url=\"" + guidePath
                + "\"\n#EXTINF:0 tvg-id=\"news.si\",News One\nudp://@127.0.0.1:1234\n"
                  "#EXTINF:0,Šport\nudp://@127.0.0.1:1235\n#EXTINF:0,Nowhere\nudp://@127.0.0.1:1236\n");
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + env.root().toStdString()
                + "/list.m3u\nGUILng=ENU\n");
    }

    // Ends the headless copy if a test started one, and waits for it, so that it no longer uses
    // the test's folders when they go.
    void TearDown() override
    {
        if (running) {
            ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
            running->waitForFinished(10000);
        }
    }

    // Takes the system's environment but leads the XDG folders into the test's own, so neither the
    // user's settings nor a copy the user runs is touched. Without the display variables the
    // commands have to work with no graphical session, and the fixed time zone makes the printed
    // times comparable with local().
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

    ProgramOutcome run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), arguments);
        return FinishProgram(process, 60000);
    }

    // The time as the program prints it and as --from takes it. The zone has to be the same as TZ
    // in environment(), or the comparisons are off by the difference.
    std::string local(int64_t seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone("Europe/Ljubljana"))
            .toString("yyyy-MM-dd HH:mm:ss")
            .toStdString();
    }

    int64_t base = 0;
    std::string guidePath;
    // Stays null unless a test starts a headless copy; TearDown ends whatever is here.
    std::unique_ptr<QProcess> running;
};

// The steps build on each other: the update fills the store, the search gives the programme's ID,
// and the ID makes the task that --list then shows.
TEST_F(GuideCommandsTest, UpdateShowSearchAndRecordWithoutARunningCopy)
{
    const ProgramOutcome updated = run({ "--guide-update" });
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_EQ(updated.out, "2 of 3 channels matched, 3 programmes stored\n");
    // The channel left without a guide is named on the error output, though the update as a whole
    // succeeds.
    EXPECT_NE(updated.err.find("Nowhere"), std::string::npos) << updated.err;

    const ProgramOutcome shown = run({ "--guide" });
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::vector<std::string> rows = lines(shown.out);
    ASSERT_EQ(rows.size(), 3u) << shown.out;
    const std::vector<std::string> first = fields(rows[0]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].size(), 16u);
    EXPECT_EQ(first[1], "News One");
    EXPECT_EQ(first[2], local(base));
    EXPECT_EQ(first[3], local(base + 1800));
    EXPECT_EQ(first[4], "Morning News");
    EXPECT_EQ(fields(rows[1])[4], "Football: Final"); // start order
    EXPECT_EQ(fields(rows[2])[4], "Weather / Today");

    // The lower-case š has to find Šport, so the channel's name is compared without regard to case
    // beyond ASCII too. The hour from base holds one programme of that channel.
    const ProgramOutcome one
        = run({ "--guide", "--channel", "šport", "--from", QString::fromStdString(local(base)), "--hours", "1" });
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(lines(one.out).size(), 1u);
    EXPECT_EQ(fields(lines(one.out)[0])[1], "Šport");
    // A channel of the playlist without programmes gives empty output, while a name the playlist
    // does not have is an error, exit code 2.
    EXPECT_EQ(run({ "--guide", "--channel", "Nowhere" }).out, "");
    EXPECT_EQ(run({ "--guide", "--channel", "No such" }).exitCode, 2);
    EXPECT_EQ(run({ "--guide", "--hours", "x" }).exitCode, 2);

    const ProgramOutcome json = run({ "--guide-search", "WEATHER", "--json" });
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonArray found = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(found.size(), 1);
    const QJsonObject weather = found[0].toObject();
    EXPECT_EQ(weather["title"].toString(), "Weather / Today");
    EXPECT_EQ(weather["subtitle"].toString(), "Rain & sun");
    EXPECT_EQ(weather["description"].toString(), "Maps.");
    EXPECT_EQ(weather["categories"].toArray(), QJsonArray { "Weather" });
    EXPECT_EQ(weather["episode"].toString(), "S1E2");
    EXPECT_EQ(weather["channel"].toString(), "News One");
    EXPECT_EQ(weather["start"].toString().toStdString(), local(base + 1800));
    EXPECT_EQ(lines(run({ "--guide-search", "sun" }).out).size(), 1u); // the sub-title counts

    const ProgramOutcome recorded = run({ "--record-programme", weather["id"].toString() });
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    // The output starts with a row holding just 1; what follows it is not compared.
    EXPECT_EQ(recorded.out.substr(0, 2), "1\n");
    const ProgramOutcome listed = run({ "--list" });
    const std::vector<std::string> task = fields(lines(listed.out).at(0));
    ASSERT_GE(task.size(), 5u) << listed.out;
    // The task runs from the programme's start to its stop, with no margin added on either side.
    EXPECT_EQ(task[1], local(base + 1800));
    EXPECT_EQ(task[2], local(base + 3600));
    EXPECT_EQ(task[3], "News One");
    // The name of the file: the title with what a file name cannot hold replaced.
    EXPECT_EQ(task[4],
        "Weather _ Today "
            + QDateTime::fromSecsSinceEpoch(base + 1800, QTimeZone("Europe/Ljubljana"))
                  .toString("yyyy-MM-dd HHmm")
                  .toStdString()
            + ".mpg"); // the default file type, MPEG-PS
    // A well-formed ID that the guide does not hold ends with 1, a missing argument with 2.
    EXPECT_EQ(run({ "--record-programme", "0123456789abcdef" }).exitCode, 1);
    EXPECT_EQ(run({ "--record-programme" }).exitCode, 2);
}

// With a headless copy running, a programme is recorded through it.
TEST_F(GuideCommandsTest, RecordThroughARunningCopy)
{
    ASSERT_EQ(run({ "--guide-update" }).exitCode, 0);
    running = std::make_unique<QProcess>();
    running->setProcessEnvironment(environment());
    running->start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), { "--headless" });
    ASSERT_TRUE(running->waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    const QString socket = QString::fromStdString(env.runtimeDir()) + "/Velnaro/control.sock";
    // The socket's file shows that the copy takes commands. A command sent sooner could miss the
    // copy and work on the files alone.
    while (!QFileInfo::exists(socket) && timer.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(socket));
    const std::string id = fields(lines(run({ "--guide-search", "Football" }).out).at(0))[0];
    const ProgramOutcome recorded = run({ "--record-programme", QString::fromStdString(id), "--file", "final.ts" });
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(recorded.out.substr(0, 2), "1\n");
    const ProgramOutcome listed = run({ "--list" });
    // The tabs tie the name to its column: the file given with --file stands right after the
    // channel, in place of a name made from the title.
    EXPECT_NE(listed.out.find("\tŠport\tfinal.ts"), std::string::npos) << listed.out;
    // The update also runs while the copy does.
    EXPECT_EQ(run({ "--guide-update" }).exitCode, 0);
}

TEST_F(GuideCommandsTest, NoGuideIsReported)
{
    // No update has run yet, so there is no stored guide to show.
    EXPECT_EQ(run({ "--guide" }).exitCode, 1);
    // Replaces the playlist with one whose header has no x-tvg-url, which leaves the update
    // without an address to read from.
    env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
    const ProgramOutcome updated = run({ "--guide-update" });
    EXPECT_EQ(updated.exitCode, 1);
    EXPECT_NE(updated.err.find("no guide address"), std::string::npos) << updated.err;
}

// The program loads SQLite when the guide's store is first opened: a library
// that cannot be loaded is a clear error, not a crash or a program that does
// not start.
TEST_F(GuideCommandsTest, AnSqliteLibraryThatCannotBeLoadedIsReported)
{
    const QString folder = env.root() + "/broken-libraries";
    // The loader looks in LD_LIBRARY_PATH before the system's folders, so it meets this file under
    // the library's name first.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile broken(folder + "/libsqlite3.so.0");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    // Run with the real library, so that a filled store exists. Otherwise --guide would end with 1
    // for want of a guide, and the loop below would not tell the two failures apart.
    ASSERT_EQ(run({ "--guide-update" }).exitCode, 0);
    QProcess process;
    QProcessEnvironment environment = this->environment();
    environment.insert("LD_LIBRARY_PATH", folder);
    process.setProcessEnvironment(environment);
    for (const QStringList& arguments : { QStringList { "--guide-update" }, QStringList { "--guide" } }) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        process.start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), arguments);
        const ProgramOutcome outcome = FinishProgram(process, 60000);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("the SQLite library cannot be loaded"), std::string::npos) << outcome.err;
    }
}
