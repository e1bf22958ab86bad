// Several recordings at once, on the real program as the user runs it
// (build/velnaro --headless, each copy in private XDG folders of its own)
// with the real VLC as the unprivileged test user, judged by the journal
// lines Velnaro writes and by the files (ffprobe):
// - three live UDP channels and three overlapping tasks, with MaxRecordings=2
//   and with MaxRecordings=1;
// - two list entries with the same unicast address, a task on each;
// - an HTTP server that allows one connection, a task on each of two of its
//   channels.
// The four copies run side by side (their streams and servers have ports of
// their own), so the whole file takes about a minute.
#include "ChannelServer.h"
#include "LiveStream.h"
#include "MediaProbe.h"
#include "TestTasks.h"

#include "core/Journal.h"
#include "core/TaskFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");

// A task of a copy: its name (the file's), its channel's row in the list, and its window from the common start.
struct PlannedTask {
    std::string name;
    int channel;
    int startS;
    int seconds;
};

// What became of one task.
struct TaskResult {
    std::optional<JournalEntry> entry;
    QDateTime lineSeen; // when its journal line was first there
    double fileSeconds = 0; // ffprobe's length of its first file (0: none)
    int64_t fileBytes = 0;
};

// An HTTP channel server that serves one client at a time and answers 403 to
// any other (tests/integration/one_connection_server.py), fed by a live
// stream's datagrams.
class OneConnectionServer {
public:
    explicit OneConnectionServer(int udpPort)
        : m_server(QStringLiteral("one_connection_server.py"), { QString::number(udpPort) })
    {
    }
    int port() const { return m_server.port(); }
    // The refusals it has answered so far.
    int refusals()
    {
        m_said += m_server.said();
        return static_cast<int>(m_said.count("REFUSED "));
    }

private:
    TestServer m_server;
    QByteArray m_said;
};

// One Velnaro with its own folders, channel list, settings and tasks.
class Copy {
public:
    Copy(std::string name, int maxRecordings, std::vector<std::pair<std::string, std::string>> channels,
        std::vector<PlannedTask> tasks)
        : name(std::move(name))
        , maxRecordings(maxRecordings)
        , channels(std::move(channels))
        , tasks(std::move(tasks))
    {
        for (const char* folder : { "config/Velnaro", "data", "runtime", "videos" })
            QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(m_root.path() + QStringLiteral("/runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The player runs as the test user: it must reach the videos folder and write there.
        OpenFolderToTestPlayer(m_root.path());
        OpenFolderToTestPlayer(videos());
    }

    QString root() const { return m_root.path(); }
    QString videos() const { return m_root.path() + QStringLiteral("/videos"); }
    std::string file(const PlannedTask& task) const { return videos().toStdString() + "/" + task.name + ".ts"; }
    std::string journalPath() const { return root().toStdString() + "/data/Velnaro/recordings.jsonl"; }

    // The channel list, the settings and the task file, with the windows counted from base.
    void prepare(const QDateTime& base)
    {
        std::string list = "#EXTM3U\n";
        for (const auto& [channel, url] : channels)
            list += "#EXTINF:-1," + channel + "\n" + url + "\n";
        write("channels.m3u", list);
        write("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + TestPlayerPath() + "\nChannelFile=" + root().toStdString()
                + "/channels.m3u\nSuspendMode=0\nDisplayRec=0\nGUILng=ENU\nMaxRecordings="
                + std::to_string(maxRecordings) + "\n");
        // The task file goes where the copy reads it: this process's XDG folders point there meanwhile.
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", (root() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root() + QStringLiteral("/config")).toLocal8Bit());
        std::vector<TTaskRecord> records;
        for (const PlannedTask& task : tasks)
            records.push_back(TestTaskLasting(file(task), base.addSecs(task.startS), task.seconds, 2, task.channel));
        SaveTasksToFile(records);
        qputenv("XDG_DATA_HOME", data);
        qputenv("XDG_CONFIG_HOME", config);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Headless, as on a machine without a display or session bus.
        for (const char* variable : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
            e.remove(QString::fromLatin1(variable));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/runtime"));
        e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return e;
    }

    // `velnaro --check` before the copy runs: its output and exit code.
    void check()
    {
        QProcess command;
        command.setProcessEnvironment(environment());
        command.start(program, { QStringLiteral("--check") });
        command.waitForFinished(30000);
        checkOutput = command.readAllStandardOutput().toStdString() + command.readAllStandardError().toStdString();
        checkExit = command.exitCode();
    }

    void start()
    {
        m_velnaro.setProcessEnvironment(environment());
        m_velnaro.setProcessChannelMode(QProcess::MergedChannels);
        m_velnaro.setStandardOutputFile(root() + QStringLiteral("/velnaro.log"));
        m_velnaro.start(program, { QStringLiteral("--headless") });
        started = m_velnaro.waitForStarted(10000);
    }

    // Notes the journal lines that have come; true when every task has one.
    bool look()
    {
        const std::vector<JournalEntry> journal = ReadJournalFrom(journalPath());
        for (const PlannedTask& task : tasks) {
            TaskResult& result = results[task.name];
            if (result.entry)
                continue;
            for (const JournalEntry& e : journal)
                if (e.task == task.name) {
                    result.entry = e;
                    result.lineSeen = QDateTime::currentDateTime();
                }
        }
        for (const PlannedTask& task : tasks)
            if (!results[task.name].entry)
                return false;
        return true;
    }

    void stop()
    {
        if (m_velnaro.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_velnaro.processId()), SIGTERM);
        if (!m_velnaro.waitForFinished(15000)) {
            m_velnaro.kill();
            m_velnaro.waitForFinished(5000);
        }
    }

    void probe()
    {
        for (const PlannedTask& task : tasks) {
            TaskResult& result = results[task.name];
            result.fileBytes = QFileInfo(QString::fromStdString(file(task))).size();
            if (result.fileBytes > 0)
                result.fileSeconds = ProbeMedia(file(task)).duration;
        }
    }

    std::string log() const
    {
        QFile file(root() + QStringLiteral("/velnaro.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Each task's journal line and file, for the test's output.
    void print() const
    {
        for (const PlannedTask& task : tasks) {
            const TaskResult& r = results.at(task.name);
            if (!r.entry) {
                std::printf("%s | %s | no journal line\n", name.c_str(), task.name.c_str());
                continue;
            }
            const JournalEntry& e = *r.entry;
            const auto at = [&](const std::optional<QDateTime>& t) {
                return t && e.scheduledStart ? e.scheduledStart->msecsTo(*t) / 1000.0 : -1.0;
            };
            std::printf("%s | %s | %s | started %+.2f s, ended %+.2f s from its start | covered %.1f s, file %.2f s "
                        "| %s\n",
                name.c_str(), task.name.c_str(), e.outcome.c_str(), at(e.started), at(e.ended), e.coveredSeconds,
                r.fileSeconds, e.reason.c_str());
        }
        std::fflush(stdout);
    }

    const std::string name;
    const int maxRecordings;
    const std::vector<std::pair<std::string, std::string>> channels;
    const std::vector<PlannedTask> tasks;
    std::map<std::string, TaskResult> results;
    std::string checkOutput;
    int checkExit = -1;
    bool started = false;

private:
    void write(const std::string& relative, const std::string& content) const
    {
        QFile file(root() + QLatin1Char('/') + QString::fromStdString(relative));
        if (file.open(QIODevice::WriteOnly))
            file.write(content.data(), static_cast<qint64>(content.size()));
    }

    QTemporaryDir m_root;
    QProcess m_velnaro;
};

double secondsBetween(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to)
{
    return from && to ? from->msecsTo(*to) / 1000.0 : 1e9;
}

// Three overlapping tasks on three channels: 0-20 s, 1-30 s and 2-40 s.
const std::vector<PlannedTask> threeOverlapping
    = { { "first", 1, 0, 20 }, { "second", 2, 1, 29 }, { "third", 3, 2, 38 } };

} // namespace

class MultiRecordOnVlc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/vlc")) || !QFileInfo::exists(QStringLiteral("/usr/bin/ffprobe"))
            || !QFileInfo::exists(program)) {
            skipped = "needs vlc, ffprobe and the built program";
            return;
        }
        TestPlayerPath(); // prepares the test user
        for (int i = 0; i < 8; ++i) {
            streams.push_back(std::make_unique<LiveStream>(1));
            if (!streams.back()->start()) {
                failure = "cannot start a live stream: " + streams.back()->error();
                return;
            }
        }
        server = std::make_unique<OneConnectionServer>(streams[7]->port());
        if (server->port() == 0) {
            failure = "cannot start the one-connection server";
            return;
        }
        const auto udp = [](int i) { return streams[static_cast<size_t>(i)]->url(); };
        const std::string web = "http://127.0.0.1:" + std::to_string(server->port());
        copies["two"] = std::make_unique<Copy>("MaxRecordings=2", 2,
            std::vector<std::pair<std::string, std::string>> {
                { "One", udp(0) }, { "Two", udp(1) }, { "Three", udp(2) } },
            threeOverlapping);
        copies["one"] = std::make_unique<Copy>("MaxRecordings=1", 1,
            std::vector<std::pair<std::string, std::string>> {
                { "One", udp(3) }, { "Two", udp(4) }, { "Three", udp(5) } },
            threeOverlapping);
        // Two list entries with the same unicast address, as lists often have (one channel under two names).
        copies["same"] = std::make_unique<Copy>("same address", 2,
            std::vector<std::pair<std::string, std::string>> { { "News", udp(6) }, { "News HD", udp(6) } },
            std::vector<PlannedTask> { { "news", 1, 0, 20 }, { "news hd", 2, 3, 17 } });
        copies["web"] = std::make_unique<Copy>("one connection", 2,
            std::vector<std::pair<std::string, std::string>> {
                { "Web One", web + "/one.ts" }, { "Web Two", web + "/two.ts" } },
            std::vector<PlannedTask> { { "web one", 1, 0, 20 }, { "web two", 2, 3, 7 } });

        // Time for the checks and the copies' start before the first window.
        base = QDateTime::currentDateTime().addSecs(8);
        for (auto& [key, copy] : copies)
            copy->prepare(base);
        for (auto& [key, copy] : copies)
            copy->check();
        for (auto& [key, copy] : copies) {
            copy->start();
            if (!copy->started) {
                failure = "cannot start " + program.toStdString();
                return;
            }
        }
        // Every journal line, or the last window's end and the time the outcomes take.
        const QDateTime deadline = base.addSecs(40 + 45);
        while (QDateTime::currentDateTime() < deadline) {
            bool all = true;
            for (auto& [key, copy] : copies)
                all = copy->look() && all;
            refusals = server->refusals();
            if (all)
                break;
            QThread::msleep(100);
        }
        refusals = server->refusals();
        for (auto& [key, copy] : copies) {
            copy->stop();
            copy->probe();
            copy->print();
        }
    }
    static void TearDownTestSuite()
    {
        copies.clear();
        server.reset();
        streams.clear();
    }
    void SetUp() override
    {
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
        ASSERT_TRUE(failure.empty()) << failure;
    }
    static const TaskResult& result(const char* copy, const char* task) { return copies.at(copy)->results.at(task); }
    static std::string logOf(const char* copy) { return copies.at(copy)->log(); }

    static inline std::string skipped;
    static inline std::string failure;
    static inline std::vector<std::unique_ptr<LiveStream>> streams;
    static inline std::unique_ptr<OneConnectionServer> server;
    static inline std::map<std::string, std::unique_ptr<Copy>> copies;
    static inline QDateTime base;
    static inline int refusals = 0;
};

// The first two windows record at once, each whole; the third waits for the
// limit and starts the moment the first ends, late, and says so.
TEST_F(MultiRecordOnVlc, TwoAtOnceRecordTheirWholeWindowsAndTheThirdStartsWhenTheFirstEnds)
{
    const TaskResult& first = result("two", "first");
    const TaskResult& second = result("two", "second");
    const TaskResult& third = result("two", "third");
    ASSERT_TRUE(first.entry && second.entry && third.entry) << logOf("two");
    for (const auto* r : { &first, &second }) {
        const JournalEntry& e = *r->entry;
        SCOPED_TRACE(e.task);
        EXPECT_EQ(e.outcome, "done") << e.reason;
        EXPECT_EQ(e.restarts, 0);
        const double window = secondsBetween(e.scheduledStart, e.scheduledEnd);
        EXPECT_NEAR(secondsBetween(e.scheduledStart, e.started), 0.0, 1.0); // the journal tells whole seconds
        EXPECT_NEAR(e.coveredSeconds, window, 1.0); // the journal's estimate; the file tells the truth
        EXPECT_NEAR(r->fileSeconds, window, 0.5);
    }
    // At once: the second started well before the first ended.
    EXPECT_GT(secondsBetween(second.entry->started, first.entry->ended), 15.0);
    const JournalEntry& e = *third.entry;
    EXPECT_EQ(e.outcome, "short");
    EXPECT_NE(e.reason.find("the recording started late"), std::string::npos) << e.reason;
    EXPECT_NEAR(secondsBetween(first.entry->ended, e.started), 0.0, 1.5);
    // From the first's end to its own: 20 s of its 38.
    EXPECT_NEAR(third.fileSeconds, secondsBetween(first.entry->ended, e.scheduledEnd), 1.5);
    // The check told of the wait beforehand, with the limit.
    EXPECT_NE(copies.at("two")->checkOutput.find("at most 2 recordings run at once"), std::string::npos)
        << copies.at("two")->checkOutput;
}

// With one at a time, the same three tasks record one after another, each
// starting when the one before ends.
TEST_F(MultiRecordOnVlc, OneAtATimeRecordsThemOneAfterAnother)
{
    const TaskResult& first = result("one", "first");
    const TaskResult& second = result("one", "second");
    const TaskResult& third = result("one", "third");
    ASSERT_TRUE(first.entry && second.entry && third.entry) << logOf("one");
    EXPECT_EQ(first.entry->outcome, "done") << first.entry->reason;
    EXPECT_NEAR(first.fileSeconds, 20.0, 0.5);
    for (const auto& [before, r] : { std::pair { &first, &second }, std::pair { &second, &third } }) {
        const JournalEntry& e = *r->entry;
        SCOPED_TRACE(e.task);
        EXPECT_EQ(e.outcome, "short");
        EXPECT_NE(e.reason.find("the recording started late"), std::string::npos) << e.reason;
        EXPECT_NEAR(secondsBetween(before->entry->ended, e.started), 0.0, 1.5);
        EXPECT_NEAR(r->fileSeconds, secondsBetween(before->entry->ended, e.scheduledEnd), 1.5);
    }
}

// Two players on one unicast address: the second would take every packet
// and the first file would stop growing. The check names the conflict; run
// anyway, the first records its whole window and the second's outcome says
// why it did not record.
TEST_F(MultiRecordOnVlc, TwoTasksOnTheSameUnicastAddressAreToldAndTheFirstStaysWhole)
{
    const Copy& copy = *copies.at("same");
    EXPECT_EQ(copy.checkExit, 1);
    EXPECT_NE(copy.checkOutput.find("Opens the same address (" + streams[6]->url() + ") as \"news\" (row 1)"),
        std::string::npos)
        << copy.checkOutput;
    const TaskResult& first = result("same", "news");
    const TaskResult& second = result("same", "news hd");
    ASSERT_TRUE(first.entry && second.entry) << logOf("same");
    EXPECT_EQ(first.entry->outcome, "done") << first.entry->reason;
    EXPECT_NEAR(first.entry->coveredSeconds, 20.0, 1.0);
    EXPECT_NEAR(first.fileSeconds, 20.0, 0.5);
    const JournalEntry& e = *second.entry;
    EXPECT_TRUE(e.outcome == "failed" || e.outcome == "missed") << e.outcome;
    EXPECT_NE(e.reason.find("another recording has this address open"), std::string::npos) << e.reason;
    EXPECT_EQ(second.fileBytes, 0);
}

// A provider that allows one connection answers the second with 403 (VLC
// then idles with an empty file and exits 0): that recording, whose window
// lies within the first's, is failed with the refusal as its reason within
// 10 s of its start, and the first records its whole window undisturbed by
// the second's tries.
TEST_F(MultiRecordOnVlc, AServerThatAllowsOneConnectionFailsTheSecondWithTheRefusal)
{
    const TaskResult& first = result("web", "web one");
    const TaskResult& second = result("web", "web two");
    ASSERT_TRUE(first.entry && second.entry) << logOf("web");
    EXPECT_GE(refusals, 1) << "the server refused no connection";
    EXPECT_EQ(first.entry->outcome, "done") << first.entry->reason;
    EXPECT_NEAR(first.entry->coveredSeconds, 20.0, 1.0);
    EXPECT_NEAR(first.fileSeconds, 20.0, 0.5);
    const JournalEntry& e = *second.entry;
    EXPECT_EQ(e.outcome, "failed");
    EXPECT_EQ(e.reason.rfind("the server refused another connection", 0), 0u) << e.reason;
    ASSERT_TRUE(e.scheduledStart.has_value());
    EXPECT_LT(e.scheduledStart->msecsTo(second.lineSeen), 10000)
        << "told " << e.scheduledStart->msecsTo(second.lineSeen) << " ms after its start";
}
