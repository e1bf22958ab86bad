// The real program (build/velnaro, offscreen, private XDG folders) against odd
// files and locks: a task file that is a FIFO or a link to a device, and a
// one-copy lock that cannot be taken where it should be.
#include "ChannelServer.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
constexpr size_t recordSize = 308;

class AppFaultTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + env.root().toStdString() + "/list.m3u\n");
        runtimeDir = QString::fromStdString(env.runtimeDir());
    }

    QString shownFile() const { return env.root() + QStringLiteral("/shown"); }
    std::string taskFile() const { return env.dataFolder() + "velnaro.dat"; }

    std::unique_ptr<QProcess> start() const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(env.configHome()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(env.dataHome()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        environment.insert(QStringLiteral("VELNARO_REPORT_SHOWN"), shownFile());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }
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
    static void stop(QProcess& process)
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "SIGTERM did not end the program";
        }
    }

    QString runtimeDir;
};

} // namespace

// Regression test: a task file that is a FIFO hung start-up for ever (no
// window, SIGTERM ignored); one that links to /dev/zero read as 999 blank
// tasks. The window comes up, SIGTERM ends the program, and what is left is a
// real task file without tasks.
TEST_F(AppFaultTest, SpecialTaskFilesDoNotHangTheStart)
{
    const std::function<void(const std::string&)> makers[] = {
        [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
    };
    for (const auto& make : makers) {
        QFile::remove(shownFile());
        env.writeFile("data/Velnaro/placeholder", "");
        ::unlink(taskFile().c_str());
        make(taskFile());
        auto velnaro = start();
        EXPECT_TRUE(waitUntilShown(1)) << "no window";
        stop(*velnaro);
        EXPECT_EQ(ReadFileBytes(taskFile()).size(), recordSize);
        struct stat status { };
        EXPECT_EQ(::lstat(taskFile().c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
    }
}

// Regression test: when the lock could not be taken or made, a second copy
// started its own window and both recorded the same task. The data folder's
// lock still holds: the second copy ends, the first stays.
TEST_F(AppFaultTest, AnUnusableLockStillLetsOnlyOneCopyRun)
{
    const std::string lockPath = env.runtimeDir() + "/Velnaro.lock";
    const std::function<void()> spoilers[] = {
        [&] { runtimeDir = QString::fromStdString(env.runtimeDir() + "/gone"); },
        [&] { ASSERT_EQ(::symlink("/dev/null", lockPath.c_str()), 0); },
        [&] { ASSERT_EQ(::mkdir(lockPath.c_str(), 0700), 0); },
    };
    int round = 0;
    for (const auto& spoil : spoilers) {
        SCOPED_TRACE(round++);
        QFile::remove(shownFile());
        runtimeDir = QString::fromStdString(env.runtimeDir());
        ::unlink(lockPath.c_str());
        ::rmdir(lockPath.c_str());
        spoil();
        auto first = start();
        ASSERT_TRUE(waitUntilShown(1));
        auto second = start();
        EXPECT_TRUE(second->waitForFinished(20000)) << "a second copy runs";
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(first->state(), QProcess::Running);
        QThread::msleep(300);
        EXPECT_EQ(shownCount(), 1);
        stop(*first);
        second->kill();
        second->waitForFinished(3000);
    }
}

// With no lock to be had at all the program says so and does not start.
TEST_F(AppFaultTest, NoLockAtAllStartsNoCopy)
{
    // A file where the data folder should be: neither the folder nor the
    // runtime folder's lock can be had.
    QDir(QString::fromStdString(env.dataFolder())).removeRecursively();
    const std::string dataLockFolder = env.writeFile("data/Velnaro", "not a folder");
    runtimeDir = QString::fromStdString(env.runtimeDir() + "/gone");
    auto velnaro = start();
    const bool ended = velnaro->waitForFinished(20000);
    if (!ended)
        velnaro->kill();
    ASSERT_TRUE(ended) << "it runs without a lock";
    EXPECT_EQ(velnaro->exitCode(), 1);
    EXPECT_EQ(shownCount(), 0);
    const QString said = QString::fromLocal8Bit(velnaro->readAllStandardError());
    EXPECT_TRUE(said.contains(QString::fromStdString(dataLockFolder))) << said.toStdString();
}

// Regression test: SIGTERM while the start-up update asked its question was
// not acted on until someone answered. The end of the session answers No
// (nothing is downloaded) and the program closes as usual.
TEST_F(AppFaultTest, SigtermDuringTheStartUpUpdateQuestionEndsTheProgram)
{
    env.writeFile("server/tv.m3u", "#EXTM3U\n#EXTINF:0,TV 1\nudp://239.1.1.1:1234\n");
    TestServer server("http", env.root() + QStringLiteral("/server"));
    ASSERT_NE(server.port(), 0);
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=/usr/bin/vlc\nUpdatePlaylist=1\nChannelFile=http://127.0.0.1:"
            + std::to_string(server.port()) + "/tv.m3u\n");
    auto velnaro = start();
    // The question is up within moments; a SIGTERM that comes even sooner
    // finds the update before its question, which then is not asked.
    QThread::msleep(3000);
    ::kill(static_cast<pid_t>(velnaro->processId()), SIGTERM);
    const bool ended = velnaro->waitForFinished(20000);
    if (!ended)
        velnaro->kill();
    ASSERT_TRUE(ended) << "SIGTERM was not acted on";
    EXPECT_EQ(velnaro->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velnaro->exitCode(), 0);
    EXPECT_EQ(ReadFileBytes(taskFile()).size(), recordSize);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(env.dataFolder() + "velnaro.m3u")));
}
