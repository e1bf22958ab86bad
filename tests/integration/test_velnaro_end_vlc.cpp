// Velnaro's own end in the middle of a recording window, on the real program
// (build/velnaro --headless) with the real VLC and a live stream on
// 127.0.0.1: killed with -9, or closed with SIGTERM, then started again
// inside the window. Every byte recorded before is kept, the rest of the
// window is recorded beside it, and the journal tells both runs truly.
#include "LiveStream.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TruthOnVlc.h"

#include "core/Journal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");

QByteArray digest(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    for (int waited = 0; !condition(); waited += 50) {
        if (waited > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

struct Case {
    const char* name;
    int signalNumber;
    const char* firstReason;
};

class VelnaroEndOnVlc : public ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/vlc"))
            || !QFileInfo::exists(QStringLiteral("/usr/bin/ffprobe")))
            GTEST_SKIP() << "needs vlc and ffprobe";
        ASSERT_TRUE(stream.start()) << stream.error();
        OpenFolderToTestPlayer(output.path());
        folder = output.path().toStdString();
        env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,Test\n" + stream.url() + "\n");
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + TestPlayerPath() + "\nChannelFile=" + env.root().toStdString()
                + "/list.m3u\nSuspendMode=0\n");
    }
    void TearDown() override
    {
        if (copy) {
            ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
            copy->waitForFinished(10000);
        }
    }

    QProcessEnvironment environment() const { return ProgramEnvironment(env); }
    int run(const QStringList& arguments)
    {
        QProcess command;
        command.setProcessEnvironment(environment());
        command.start(program, arguments);
        command.waitForFinished(30000);
        return command.exitCode();
    }
    void startCopy()
    {
        copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment());
        copy->setProcessChannelMode(QProcess::ForwardedChannels);
        copy->start(program, { QStringLiteral("--headless") });
        ASSERT_TRUE(copy->waitForStarted(10000));
    }
    void endCopy(int signalNumber)
    {
        ::kill(static_cast<pid_t>(copy->processId()), signalNumber);
        ASSERT_TRUE(copy->waitForFinished(15000));
        copy.reset();
    }
    std::vector<JournalEntry> journal() const { return ReadJournalFrom(env.dataFolder() + "recordings.jsonl"); }
    static int64_t sizeOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).size(); }

    LiveStream stream { 1 };
    QTemporaryDir output;
    std::string folder;
    std::unique_ptr<QProcess> copy;
};

} // namespace

// Regression test: killed (-9) in the window, then started again, the late
// start wrote the rest over the first part, and the killed run had no
// journal line; closed (SIGTERM) in the window, the rest was never recorded.
TEST_P(VelnaroEndOnVlc, StartedAgainInsideTheWindowKeepsEveryByteAndRecordsTheRest)
{
    const Case c = GetParam();
    // AVI: its parts stay as they are (never joined), so each run's frames
    // are measured in its own file.
    const std::string file = folder + "/cut.avi";
    const QDateTime start = QDateTime::currentDateTime().addSecs(3);
    ASSERT_EQ(run({ "--add", "--channel", "Test", "--start", start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  "--duration", "0:00:40", "--type", "avi", "--file", QString::fromStdString(file) }),
        0);
    startCopy();
    ASSERT_TRUE(waitFor([&] { return sizeOf(file) > 0; }, 15000)) << "no recording";
    QThread::msleep(10000);
    endCopy(c.signalNumber);
    // The player finishes its file (asked by the close, or by the parent-death signal).
    int64_t size = -1;
    int stillFor = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const int64_t now = sizeOf(file);
            stillFor = now == size ? stillFor + 1 : 0;
            size = now;
            return stillFor >= 30; // 1.5 s without a write
        },
        10000))
        << "the player writes on";
    const QByteArray firstBytes = digest(file);
    const double firstTruth = FrameSeconds(file);
    ASSERT_GT(firstTruth, 5.0);
    startCopy();
    const std::string second = folder + "/cut (2).avi";
    ASSERT_TRUE(waitFor([&] { return sizeOf(second) > 0; }, 15000)) << "the rest is not recorded";
    EXPECT_EQ(digest(file), firstBytes) << "the first part was written over";
    const auto firstLines = journal();
    ASSERT_GE(firstLines.size(), 1u);
    EXPECT_EQ(firstLines[0].outcome, "short");
    EXPECT_EQ(firstLines[0].reason, c.firstReason);
    EXPECT_NEAR(firstLines[0].coveredSeconds, firstTruth, 2.0);
    PrintTruthRow(std::string(c.name) + ", the first run", firstLines[0].outcome, firstLines[0].reason,
        firstLines[0].coveredSeconds, firstTruth);
    // The window's end, and the join of its parts.
    ASSERT_TRUE(waitFor([&] { return journal().size() >= 2; }, 60000)) << "no outcome of the window";
    const JournalEntry e = journal().back();
    EXPECT_EQ(e.outcome, "short");
    EXPECT_EQ(e.reason, c.firstReason);
    EXPECT_EQ(e.restarts, 1);
    EXPECT_EQ(e.files, (std::vector<std::string> { file, second }));
    EXPECT_EQ(digest(file), firstBytes) << "the first part was written over";
    const double truth = FrameSeconds(e.files);
    PrintTruthRow(std::string(c.name) + ", the whole window", e.outcome, e.reason, e.coveredSeconds, truth);
    EXPECT_NEAR(e.coveredSeconds, truth, 2.5);
    // Every byte recorded before is in the window's files: the first part's
    // frames and the rest's, together.
    EXPECT_GT(truth, firstTruth + 15.0);
    EXPECT_LT(truth, 41.0);
    endCopy(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(VelnaroEnd, VelnaroEndOnVlc,
    ::testing::Values(
        Case { "killed with -9 in the window", SIGKILL, "Velnaro ended unexpectedly during the recording" },
        Case { "closed with SIGTERM in the window", SIGTERM, "Velnaro was closed during the recording" }),
    [](const auto& info) { return std::string(info.param.signalNumber == SIGKILL ? "Killed" : "Closed"); });
