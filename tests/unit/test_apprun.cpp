// The process runner against real processes.
#include "SchedulerTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";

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
        std::string error; // in the interface language
    };
    const std::string missing = dir.path().toStdString() + "/missing";
    const Case cases[] = {
        { "no arguments", {}, "no program to run is set" },
        { "empty program", { "" }, "no program to run is set" },
        { "missing program", { missing }, missing + ": No such file or directory" },
        { "not executable", { logPath }, logPath + ": Permission denied" },
    };
    QFile(QString::fromStdString(logPath)).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.Arguments = c.arguments;
        EXPECT_FALSE(runner.Run());
        EXPECT_EQ(runner.LastError, c.error);
        EXPECT_FALSE(runner.ProcessEnded);
        EXPECT_FALSE(runner.ProcessIdle);
        EXPECT_EQ(runner.ExitCode, TAppRunner::StillActive);
    }
    RunEventsFor(100);
    EXPECT_EQ(ends, 0);
}

// Regression test: a program named without a folder ("vlc", as a user may type
// it in the settings) is looked for on PATH, with the parent-death signal and without it.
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
    for (int deathSignal : { SIGTERM, 0 }) {
        SCOPED_TRACE(deathSignal);
        ends = 0;
        runner.ParentDeathSignal = deathSignal;
        // exec: the shell's own descriptors, without one saved for a redirection.
        shell("exec > " + out + ".tmp; ls /proc/$$/fd; readlink /proc/$$/fd/0; exec >&-; mv " + out + ".tmp " + out);
        ASSERT_TRUE(runner.Run());
        ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
        const std::string listed = ReadFileBytes(out);
        EXPECT_EQ(listed, "0\n1\n2\n/dev/null\n");
    }
    ::close(leaky);
}

// The child starts with nothing blocked and nothing ignored, whatever this
// process holds: a player must hear SIGTERM, and no handler of ours may run in it.
TEST_F(AppRunTest, ChildStartsWithDefaultSignals)
{
    const std::string out = dir.path().toStdString() + "/signals";
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousTerm { };
    ::sigaction(SIGTERM, &ignore, &previousTerm);
    struct sigaction previousPipe { };
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    // The reading process is the one the runner started (the shell execs grep): a shell that forked
    // would show its own mask of the moment, which blocks everything while it forks.
    shell("exec grep -E '^Sig(Blk|Ign)' /proc/self/status > " + out);
    const bool started = runner.Run();
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ASSERT_TRUE(started) << runner.LastError;
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    EXPECT_EQ(ReadFileBytes(out), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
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

// Withdraw ends the process at once and forgets it: no end report comes, not
// even one already waiting for this thread, the process is reaped, and the
// next Run is watched as usual.
TEST_F(AppRunTest, AWithdrawnProcessEndsUnreported)
{
    for (const bool endedBefore : { false, true }) {
        SCOPED_TRACE(endedBefore ? "ended before" : "running");
        if (endedBefore)
            shell("exit 0");
        else
            runner.Arguments = { fakePlayer };
        ASSERT_TRUE(runner.Run());
        const pid_t pid = runner.ProcessInfo.ProcessId;
        if (endedBefore)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its report now waits on us
        EXPECT_TRUE(runner.Withdraw());
        EXPECT_FALSE(runner.Running());
        EXPECT_FALSE(runner.Withdraw());
        RunEventsFor(300);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 2000));
    }
    runner.Arguments = { fakePlayer };
    ASSERT_TRUE(runner.Run());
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

// If Velnaro dies, even killed outright, the kernel sends its player SIGTERM,
// so a recorder finishes its file. A forked copy of this test plays the part
// of Velnaro: it starts the player through a runner and is killed.
TEST_F(AppRunTest, PlayerIsAskedToFinishWhenVelnaroDies)
{
    for (const bool killed : { true, false }) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        ::unlink(logPath.c_str());
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t velnaro = ::fork();
        ASSERT_GE(velnaro, 0);
        if (velnaro == 0) {
            TAppRunner recorder;
            recorder.Arguments = { fakePlayer, "recording.ts" };
            const pid_t player = recorder.Run() ? recorder.ProcessInfo.ProcessId : -1;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &player, sizeof player);
            // Until the player has logged its start: a SIGTERM before it
            // listens would end it without a record.
            for (int i = 0; i < 300 && ReadFakePlayerLog(logPath).empty(); ++i)
                ::usleep(10000);
            if (killed)
                ::kill(::getpid(), SIGKILL);
            ::_exit(0);
        }
        ::close(report[1]);
        pid_t player = -1;
        ASSERT_EQ(::read(report[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));
        ::close(report[0]);
        ASSERT_GT(player, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(velnaro, &status, 0), velnaro);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto runs = ReadFakePlayerLog(logPath);
                return runs.size() == 1 && runs[0].exitNs != 0;
            },
            3000));
        const auto runs = ReadFakePlayerLog(logPath);
        EXPECT_EQ(runs[0].pid, player);
        EXPECT_NE(runs[0].termNs, 0) << "the player was not asked to finish";
    }
}

// Without the parent-death signal, the player outlives Velnaro untouched.
TEST_F(AppRunTest, WithoutTheDeathSignalThePlayerRunsOn)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t velnaro = ::fork();
    ASSERT_GE(velnaro, 0);
    if (velnaro == 0) {
        TAppRunner viewer;
        viewer.ParentDeathSignal = 0;
        viewer.Arguments = { fakePlayer, "view" };
        const pid_t player = viewer.Run() ? viewer.ProcessInfo.ProcessId : -1;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &player, sizeof player);
        ::kill(::getpid(), SIGKILL);
    }
    ::close(report[1]);
    pid_t player = -1;
    ASSERT_EQ(::read(report[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));
    ::close(report[0]);
    ASSERT_GT(player, 0);
    ::waitpid(velnaro, nullptr, 0);
    ::usleep(200000);
    EXPECT_TRUE(WaitUntil([&] { return !ReadFakePlayerLog(logPath).empty(); }, 3000));
    EXPECT_EQ(::kill(player, 0), 0);
    ::kill(player, SIGKILL);
    EXPECT_EQ(ReadFakePlayerLog(logPath)[0].termNs, 0);
}

// With an output filter the program's messages (stdout and stderr) are read
// line by line: the lines the filter takes reach OnOutputLine on this thread,
// before the end report, a long line cut, at most MaxOutputLines of them;
// the rest is read and dropped, so a program that logs without end never
// blocks on a full pipe. Without a filter nothing is read.
TEST_F(AppRunTest, MessagesTheFilterTakesReachTheOwnerBeforeTheEnd)
{
    std::vector<std::string> lines;
    bool endedFirst = false;
    runner.OutputFilter = [](std::string_view line) { return line.find("keep") != std::string_view::npos; };
    runner.OnOutputLine = [&](TAppRunner*, const std::string& line) {
        endedFirst = endedFirst || ends > 0;
        lines.push_back(line);
    };
    // A megabyte of noise first: the pipe is drained as the program writes.
    shell("head -c 1048576 /dev/zero | tr '\\0' 'x' ; echo; echo keep one; echo drop >&2; echo keep two >&2;"
          " printf 'keep %02000d\\n' 0; i=0; while [ $i -lt 100 ]; do echo keep $i; i=$((i+1)); done");
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 10000)) << "the program blocked";
    RunEventsFor(100);
    ASSERT_EQ(lines.size(), static_cast<size_t>(TAppRunner::MaxOutputLines));
    EXPECT_EQ(lines[0], "keep one");
    EXPECT_EQ(lines[1], "keep two");
    EXPECT_EQ(lines[2].size(), 1024u); // cut
    EXPECT_FALSE(endedFirst);
    // Without a filter: /dev/null, as before.
    runner.OutputFilter = nullptr;
    lines.clear();
    ends = 0;
    shell("echo keep");
    ASSERT_TRUE(runner.Run());
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }, 3000));
    RunEventsFor(50);
    EXPECT_TRUE(lines.empty());
}
