// The process runner against real processes.
#include "SchedulerTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";
const std::string guard = std::string(VELNARO_BINARY_DIR) + "/velnaro-player-guard";

class AppRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath = dir.path().toStdString() + "/player.log";
        ::setenv("VELNARO_FAKE_PLAYER_LOG", logPath.c_str(), 1);
        ::unsetenv("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS");
        runner.OnTerminated = [this](TAppRunner* sender) {
            ++ends;
            endedSender = sender;
            exitCodeInside = sender->ExitCode;
            endedInside = sender->ProcessEnded;
        };
    }
    void TearDown() override { runner.TerminateProcess(0); }

    std::string shell(const std::string& script)
    {
        runner.Arguments = { "/bin/sh", "-c", script };
        return script;
    }

    QTemporaryDir dir;
    std::string logPath;
    TAppRunner runner;
    int ends = 0;
    TAppRunner* endedSender = nullptr;
    uint32_t exitCodeInside = 0;
    bool endedInside = false;
};

} // namespace

TEST_F(AppRunTest, ReportsTheEndOnceWithTheExitCode)
{
    struct Case {
        const char* script;
        uint32_t code;
    };
    for (const Case& c : { Case { "exit 0", 0 }, Case { "exit 7", 7 }, Case { "kill -9 $$", 128 + 9 } }) {
        SCOPED_TRACE(c.script);
        ends = 0;
        shell(c.script);
        ASSERT_TRUE(runner.Run());
        EXPECT_EQ(runner.ExitCode, TAppRunner::StillActive);
        ASSERT_TRUE(WaitUntil([&] { return ends > 0; }, 3000));
        RunEventsFor(50);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(endedSender, &runner);
        EXPECT_TRUE(endedInside);
        EXPECT_EQ(exitCodeInside, c.code);
        EXPECT_EQ(runner.ExitCode, c.code);
        EXPECT_GT(runner.ProcessInfo.ProcessId, 0); // kept after the end
        EXPECT_FALSE(runner.Running());
    }
}

TEST_F(AppRunTest, TerminateProcessReadsItsExitCode)
{
    runner.Arguments = { fakePlayer };
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return !ReadFakePlayerLog(logPath).empty(); }, 3000));
    ASSERT_TRUE(runner.TerminateProcess(0));
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    EXPECT_EQ(exitCodeInside, 0u);
    EXPECT_FALSE(runner.TerminateProcess(0)); // nothing runs any more
    // SIGKILL: the player was given no chance to log a close request.
    EXPECT_EQ(ReadFakePlayerLog(logPath)[0].termNs, 0);
}

TEST_F(AppRunTest, SigtermLetsThePlayerFinish)
{
    ::setenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", "300", 1);
    runner.Arguments = { fakePlayer };
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return !ReadFakePlayerLog(logPath).empty(); }, 3000));
    ASSERT_TRUE(runner.SendSignal(SIGTERM));
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
    const auto run = ReadFakePlayerLog(logPath).at(0);
    EXPECT_NE(run.termNs, 0);
    EXPECT_GE(run.exitNs - run.termNs, 300000000LL);
    EXPECT_EQ(exitCodeInside, 0u);
}

TEST_F(AppRunTest, RunFailsWithoutAProgramOrWithAMissingOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        { "no arguments", {} },
        { "empty program", { "" } },
        { "missing program", { dir.path().toStdString() + "/missing" } },
        { "not executable", { logPath } },
    };
    QFile(QString::fromStdString(logPath)).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.Arguments = c.arguments;
        EXPECT_FALSE(runner.Run());
        EXPECT_FALSE(runner.LastError.empty());
        EXPECT_FALSE(runner.ProcessEnded);
        EXPECT_FALSE(runner.ProcessIdle);
        EXPECT_EQ(runner.ExitCode, TAppRunner::StillActive);
    }
    RunEventsFor(100);
    EXPECT_EQ(ends, 0);
}

// Regression test: a program named without a folder ("vlc", as a user may type
// it in the settings) is looked for on PATH, with the guard and without it.
TEST_F(AppRunTest, ABareProgramNameIsFoundOnPath)
{
    for (const int deathSignal : { SIGTERM, 0 }) {
        SCOPED_TRACE(deathSignal);
        ends = 0;
        runner.ParentDeathSignal = deathSignal;
        runner.Arguments = { "sh", "-c", "exit 5" };
        ASSERT_TRUE(runner.Run()) << runner.LastError;
        ASSERT_TRUE(WaitUntil([&] { return ends > 0; }, 3000));
        EXPECT_EQ(runner.ExitCode, 5u);
        runner.Arguments = { "no-such-program-of-velnaro" };
        EXPECT_FALSE(runner.Run());
        EXPECT_NE(runner.LastError.find("no-such-program-of-velnaro"), std::string::npos) << runner.LastError;
    }
}

TEST_F(AppRunTest, ChildGetsOnlyTheStandardDescriptorsAndNullInput)
{
    // A descriptor of ours without O_CLOEXEC must still not reach the child.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    const std::string out = dir.path().toStdString() + "/fds";
    for (int viaGuard : { 1, 0 }) {
        SCOPED_TRACE(viaGuard ? "through the guard" : "without the guard");
        ends = 0;
        runner.ParentDeathSignal = viaGuard ? SIGTERM : 0;
        // exec: the shell's own descriptors, without one saved for a redirection.
        shell("exec > " + out + ".tmp; ls /proc/$$/fd; readlink /proc/$$/fd/0; exec >&-; mv " + out + ".tmp " + out);
        ASSERT_TRUE(runner.Run());
        ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
        const std::string listed = ReadFileBytes(out);
        EXPECT_EQ(listed, "0\n1\n2\n/dev/null\n");
    }
    ::close(leaky);
}

TEST_F(AppRunTest, EnvironmentAndWorkingFolderAsGiven)
{
    const std::string out = dir.path().toStdString() + "/env";
    runner.InheritEnvironment = false;
    runner.Environment = { "ONLY=this", "PATH=/usr/bin:/bin" };
    runner.CurrentDirectory = dir.path().toStdString();
    shell("{ env | grep -v '^PWD=' | grep -v '^SHLVL=' | grep -v '^_=' | sort; pwd; } > " + out);
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    EXPECT_EQ(ReadFileBytes(out), "ONLY=this\nPATH=/usr/bin:/bin\n" + dir.path().toStdString() + "\n");
}

TEST_F(AppRunTest, IdleReportsOnlyWhileAHandlerIsSet)
{
    int idles = 0;
    runner.Arguments = { fakePlayer };
    ASSERT_TRUE(runner.Run());
    RunEventsFor(400);
    EXPECT_FALSE(runner.ProcessIdle); // no handler: not even looked at
    runner.SetOnIdle([&](TAppRunner*) { ++idles; });
    ASSERT_TRUE(WaitUntil([&] { return idles == 1; }, 3000));
    EXPECT_TRUE(runner.ProcessIdle);
    RunEventsFor(400);
    EXPECT_EQ(idles, 1); // one report per idle spell
    runner.SetOnIdle(nullptr);
    runner.TerminateProcess(0);
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
}

// Run while a process is still watched replaces it: the end of the replaced
// process is never reported, the new one's is.
TEST_F(AppRunTest, RunReplacesTheWatchedProcess)
{
    runner.Arguments = { fakePlayer };
    ASSERT_TRUE(runner.Run());
    const pid_t first = runner.ProcessInfo.ProcessId;
    runner.TerminateProcess(0);
    ASSERT_TRUE(runner.Run());
    EXPECT_NE(runner.ProcessInfo.ProcessId, first);
    RunEventsFor(300);
    EXPECT_EQ(ends, 0);
    // The replaced process was reaped, not left a zombie.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(first, 0) != 0; }, 2000));
    runner.TerminateProcess(0);
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
}

TEST_F(AppRunTest, NoHandlerStillRecordsTheEnd)
{
    runner.OnTerminated = nullptr;
    shell("exit 3");
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return runner.ProcessEnded; }, 3000));
    EXPECT_EQ(runner.ExitCode, 3u);
}

// Destroying a runner while its watcher is handing over a report must not
// dead-lock, and leaves the process running.
TEST_F(AppRunTest, DestroyWhileAReportIsPending)
{
    auto doomed = std::make_unique<TAppRunner>();
    int reports = 0;
    doomed->OnTerminated = [&](TAppRunner*) { ++reports; };
    doomed->Arguments = { "/bin/true" };
    ASSERT_TRUE(doomed->Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the watcher now waits on us
    doomed.reset();
    EXPECT_EQ(reports, 0);

    auto leaving = std::make_unique<TAppRunner>();
    leaving->Arguments = { fakePlayer };
    ASSERT_TRUE(leaving->Run());
    const pid_t pid = leaving->ProcessInfo.ProcessId;
    leaving.reset();
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// If Velnaro dies, the guard has the kernel send the player SIGTERM, so a
// recorder finishes its file. Here a shell plays the part of Velnaro.
TEST_F(AppRunTest, PlayerIsAskedToFinishWhenItsParentDies)
{
    const std::string script = "\"" + guard + "\" $$ 15 \"" + fakePlayer + "\" fake-player & sleep 0.5; exit 0";
    shell(script);
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto runs = ReadFakePlayerLog(logPath);
            return runs.size() == 1 && runs[0].exitNs != 0;
        },
        3000));
    EXPECT_NE(ReadFakePlayerLog(logPath)[0].termNs, 0);
}
