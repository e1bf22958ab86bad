// The real program as a process (build/velnaro, offscreen, private XDG
// folders): one copy per user, and the end of the session saving the task
// list like a close.
#include "TestEnvironment.h"

#include "core/TaskFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <memory>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
constexpr size_t recordSize = 308;

class AppProcessTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // A configured profile, so that no first-run settings dialog opens.
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + env.root().toStdString() + "/list.m3u\n");
    }

    QString shownFile() const { return env.root() + QStringLiteral("/shown"); }
    std::string taskFile() const { return env.dataFolder() + "velnaro.dat"; }

    std::unique_ptr<QProcess> start(const QStringList& arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(env.configHome()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(env.dataHome()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(env.runtimeDir()));
        environment.insert(QStringLiteral("VELNARO_REPORT_SHOWN"), shownFile());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }

    // How many windows have been painted so far (each copy reports once).
    int shownCount() const
    {
        const std::string reports = ReadFileBytes(shownFile().toStdString());
        return static_cast<int>(std::count(reports.begin(), reports.end(), '\n'));
    }

    bool waitUntilShown(int count, int timeoutMs = 20000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (shownCount() < count && timer.elapsed() < timeoutMs)
            QThread::msleep(20);
        return shownCount() >= count;
    }

    static void signal(QProcess& process, int signalNumber)
    {
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    }

    static void expectCleanExit(QProcess& process)
    {
        ASSERT_TRUE(process.waitForFinished(20000)) << "still running";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
};

std::string validHeaderWithJunkTail()
{
    std::string header("\x09VELNARO15", 10);
    header.resize(recordSize, 'J'); // readers ignore bytes 10..307; the writer zeroes them
    return header;
}

std::string record(const std::string& name)
{
    TTaskRecord task = EmptyTaskRecord();
    task.FileName.assign(name);
    task.FileType = 2;
    task.StartTime = 45382.5;
    task.EndTime = 45382.75;
    return std::string(reinterpret_cast<const char*>(&task), recordSize);
}

} // namespace

// Started at the same moment, the two copies race for the lock: exactly one
// stays, the other ends at once with exit code 0 and never shows a window.
TEST_F(AppProcessTest, TwoCopiesStartedTogetherLeaveExactlyOne)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(shownFile());
        auto first = start();
        auto second = start();
        QElapsedTimer timer;
        timer.start();
        // waitForFinished() also updates state(): there is no event loop here.
        while (!first->waitForFinished(5) && !second->waitForFinished(5) && timer.elapsed() < 20000) { }
        QProcess* ended = first->state() == QProcess::Running ? second.get() : first.get();
        QProcess* running = ended == first.get() ? second.get() : first.get();
        ASSERT_NE(ended->state(), QProcess::Running) << "both copies are running";
        ended->waitForFinished(1000);
        EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode(), 0);

        ASSERT_TRUE(waitUntilShown(1));
        EXPECT_FALSE(running->waitForFinished(300));
        EXPECT_EQ(shownCount(), 1);

        signal(*running, SIGTERM);
        expectCleanExit(*running);
    }
}

TEST_F(AppProcessTest, ASecondCopyEndsAtOnceAndLeavesTheFirstAsItWas)
{
    auto first = start();
    ASSERT_TRUE(waitUntilShown(1));
    auto second = start({ QStringLiteral("/MIN") });
    expectCleanExit(*second);
    EXPECT_FALSE(first->waitForFinished(300));
    EXPECT_EQ(shownCount(), 1);

    // Once the first has ended, a new copy runs.
    signal(*first, SIGTERM);
    expectCleanExit(*first);
    auto third = start();
    EXPECT_TRUE(waitUntilShown(2));
    signal(*third, SIGTERM);
    expectCleanExit(*third);
}

// The end of the session and Ctrl+C run the close sequence: the task list is
// written (the header's tail comes back as zeros, so the file was rewritten).
TEST_F(AppProcessTest, TerminationSignalsWriteTheTaskFile)
{
    for (int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signalNumber);
        QFile::remove(shownFile());
        const std::string tasks = record("/video/a.ts") + record("/video/b.ts");
        env.writeFile("data/Velnaro/velnaro.dat", validHeaderWithJunkTail() + tasks);

        auto process = start();
        ASSERT_TRUE(waitUntilShown(1));
        signal(*process, signalNumber);
        expectCleanExit(*process);

        std::string header("\x09VELNARO15", 10);
        header.resize(recordSize, '\0');
        EXPECT_EQ(ReadFileBytes(taskFile()), header + tasks);
    }
}

TEST_F(AppProcessTest, ASigtermWithoutATaskFileWritesAnEmptyOne)
{
    auto process = start();
    ASSERT_TRUE(waitUntilShown(1));
    signal(*process, SIGTERM);
    expectCleanExit(*process);
    EXPECT_EQ(ReadFileBytes(taskFile()).size(), recordSize);
}

// A session that ends while a start-up message is still open (here about a
// setting of the wrong type) saves and ends too, instead of running on with
// no window.
TEST_F(AppProcessTest, ASigtermDuringAStartUpMessageStillEndsTheProgram)
{
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + env.root().toStdString()
            + "/list.m3u\nSuspendMode=standby\n");
    auto process = start();
    ASSERT_TRUE(waitUntilShown(1));
    ASSERT_FALSE(process->waitForFinished(200));
    signal(*process, SIGTERM);
    expectCleanExit(*process);
    EXPECT_EQ(ReadFileBytes(taskFile()).size(), recordSize);
}
