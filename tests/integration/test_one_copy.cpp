// One copy per user, whatever the environment and whatever happens to the
// lock files: real headless copies of build/velnaro, a first one started in
// one environment, something done to its files, then a second start in
// another environment. The second must end at once (exit 0) or stand down
// soon after, the first runs on, and a command given in the second's
// environment reaches the first copy instead of the files.
#include "ProgramRun.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");

class OneCopyTest : public ProgramTest {
public:
    std::string root() const { return env.root().toStdString(); }
    // The data folder (its lock) and the running copy's note in it.
    std::string dataFolder() const { return env.dataFolder().substr(0, env.dataFolder().size() - 1); }
    std::string note() const { return env.dataFolder() + "Velnaro.socket"; }

protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + root() + "/list.m3u\n");
        for (const char* folder : { "a", "b", "home", "cache" })
            QDir().mkpath(QString::fromStdString(root() + "/" + folder));
        ::chmod((root() + "/a").c_str(), 0700);
        ::chmod((root() + "/b").c_str(), 0700);
    }

    void TearDown() override
    {
        for (auto* process : { first.get(), second.get() })
            if (process && process->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(5000);
            }
    }

    // runtime: a folder below the test's root ("a", "b"), or nullptr for none.
    QProcessEnvironment environment(const char* runtime) const
    {
        QProcessEnvironment environment = ProgramEnvironment(env);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(root() + "/" + runtime));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(root() + "/cache"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(root() + "/home"));
        environment.insert(QStringLiteral("PATH"), env.root() + QStringLiteral("/no-programs"));
        return environment;
    }

    std::unique_ptr<QProcess> launch(const QStringList& arguments, const char* runtime) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(runtime));
        process->setWorkingDirectory(env.root());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }

    // A headless copy that runs and listens: on the socket its environment
    // names, or on the one its note in the data folder names.
    std::unique_ptr<QProcess> startCopy(const char* runtime) const
    {
        const std::string before = ReadFileBytes(note());
        const std::string socket = runtime ? root() + "/" + runtime + "/Velnaro/control.sock"
                                           : "/tmp/Velnaro-" + std::to_string(::geteuid()) + "/control.sock";
        auto copy = launch({ QStringLiteral("--headless") }, runtime);
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::string noted = ReadFileBytes(note());
                return (!noted.empty() && noted != before && QFile::exists(QString::fromStdString(noted)))
                    || QFile::exists(QString::fromStdString(socket));
            },
            20000))
            << "the copy does not listen";
        return copy;
    }

    std::unique_ptr<QProcess> first;
    std::unique_ptr<QProcess> second;
};

struct LockCase {
    const char* name;
    const char* firstRuntime;
    const char* secondRuntime;
    // Done to the files while the first copy runs.
    std::function<void(OneCopyTest&, const std::string& root)> event;
};

void removeTree(const std::string& path)
{
    QDir(QString::fromStdString(path)).removeRecursively();
}

// The folder goes elsewhere (with what it holds) and an empty one takes its place.
void moveAway(const std::string& folder)
{
    static int count = 0;
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved" + std::to_string(++count)).c_str()), 0);
    // The running copy may already have made the folder anew.
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) << folder;
}

// Puts a link to a new, empty folder in the place of the data folder in one
// step, so the running copy cannot make the folder anew in between.
void swapForLink(const std::string& folder, const std::string& target)
{
    const std::string link = target + ".link";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE), 0) << folder;
    ASSERT_EQ(::rename(link.c_str(), (target + ".moved").c_str()), 0);
}

void replaceByLink(const std::string& path, const std::string& target)
{
    ASSERT_EQ(::unlink(path.c_str()), 0) << path;
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

} // namespace

// Regression test: in four of these cases two copies ran and recorded one
// task into one file (a copy with and one without XDG_RUNTIME_DIR; two
// values of it; the lock deleted; the lock replaced by a link), and the
// second copy's listen unlinked the first copy's control socket.
TEST_F(OneCopyTest, OneCopyWhateverTheEnvironmentAndTheFiles)
{
    const auto none = [](OneCopyTest&, const std::string&) {};
    const LockCase cases[] = {
        { "both with the same runtime folder", "a", "a", none },
        { "both without a runtime folder", nullptr, nullptr, none },
        { "first with, second without", "a", nullptr, none },
        { "first without, second with", nullptr, "a", none },
        { "two different runtime folders", "a", "b", none },
        { "runtime lock deleted", "a", "a",
            [](OneCopyTest&, const std::string& root) { ASSERT_EQ(::unlink((root + "/a/Velnaro.lock").c_str()), 0); } },
        { "runtime lock replaced by a link", "a", "a",
            [](OneCopyTest&, const std::string& root) {
                replaceByLink(root + "/a/Velnaro.lock", root + "/elsewhere.lock");
            } },
        { "runtime folder wiped (a log-out)", "a", "a",
            [](OneCopyTest&, const std::string& root) {
                removeTree(root + "/a");
                ASSERT_EQ(::mkdir((root + "/a").c_str(), 0700), 0);
            } },
        { "data folder moved away and made anew, other runtime folder", "a", "b",
            [](OneCopyTest& test, const std::string&) { moveAway(test.dataFolder()); } },
        { "data folder replaced by a link to a new folder, no runtime folder", "a", nullptr,
            [](OneCopyTest& test, const std::string& root) {
                static int count = 0;
                swapForLink(test.dataFolder(), root + "/new-data" + std::to_string(++count));
            } },
        { "control socket deleted", "a", "a",
            [](OneCopyTest&, const std::string& root) {
                ASSERT_EQ(::unlink((root + "/a/Velnaro/control.sock").c_str()), 0);
            } },
        { "both locks gone, other runtime folder", "a", "b",
            [](OneCopyTest& test, const std::string& root) {
                moveAway(test.dataFolder());
                ASSERT_EQ(::unlink((root + "/a/Velnaro.lock").c_str()), 0);
            } },
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(note().c_str());
        first = startCopy(c.firstRuntime);
        ASSERT_EQ(first->state(), QProcess::Running);
        c.event(*this, root());
        // The first copy sees the change and puts its lock and socket back.
        QThread::msleep(300);

        second = launch({ QStringLiteral("--headless") }, c.secondRuntime);
        const ProgramOutcome secondEnded = FinishProgram(*second, 15000);
        EXPECT_EQ(secondEnded.exitCode, 0) << secondEnded.err;
        EXPECT_EQ(secondEnded.err.find("started"), std::string::npos) << secondEnded.err;
        EXPECT_EQ(first->state(), QProcess::Running);

        // A command in the second's environment reaches the running copy.
        auto command = launch({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00",
                                  "--file", "/video/one-copy.ts" },
            c.secondRuntime);
        const ProgramOutcome added = FinishProgram(*command);
        EXPECT_EQ(added.exitCode, 0) << added.err;

        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        const ProgramOutcome firstEnded = FinishProgram(*first);
        EXPECT_EQ(firstEnded.exitCode, 0) << firstEnded.err;
        EXPECT_NE(firstEnded.err.find("one-copy"), std::string::npos)
            << "the command did not reach the running copy: " << firstEnded.err;
        ::unlink((env.dataFolder() + "velnaro.dat").c_str());
        struct stat data { };
        if (::lstat(dataFolder().c_str(), &data) == 0 && S_ISLNK(data.st_mode)) {
            ::unlink(dataFolder().c_str());
            ::mkdir(dataFolder().c_str(), 0700);
        }
        removeTree(root() + "/a/Velnaro");
        removeTree(root() + "/b/Velnaro");
        ::unlink(("/tmp/Velnaro-" + std::to_string(::geteuid()) + "/control.sock").c_str());
        ::unlink((root() + "/a/Velnaro.lock").c_str());
    }
}

// Regression test: a copy that took lock files made anew after the first
// copy's were deleted ran beside it. The first copy, held up while that
// happened (SIGSTOP), finds the later copy when it runs again and tells it to
// stand down; the later copy ends with exit 0 and the first runs on.
TEST_F(OneCopyTest, ALaterCopyOnFreshLockFilesStandsDown)
{
    first = startCopy("a");
    const pid_t firstPid = static_cast<pid_t>(first->processId());
    ::kill(firstPid, SIGSTOP);
    moveAway(dataFolder());
    ASSERT_EQ(::unlink((root() + "/a/Velnaro.lock").c_str()), 0);
    second = startCopy("b");
    ASSERT_EQ(second->state(), QProcess::Running) << "the later copy did not start at all";
    ::kill(firstPid, SIGCONT);
    const ProgramOutcome later = FinishProgram(*second, 10000);
    EXPECT_EQ(later.exitCode, 0) << later.err;
    EXPECT_NE(later.err.find("ends without recording"), std::string::npos) << later.err;
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first copy holds both files again: a new start ends at once.
    second = launch({ QStringLiteral("--headless") }, "b");
    EXPECT_EQ(FinishProgram(*second, 15000).exitCode, 0);
    ::kill(firstPid, SIGTERM);
    EXPECT_EQ(FinishProgram(*first).exitCode, 0);
}

// Regression test: with XDG_RUNTIME_DIR unset, another user who made
// /tmp/Velnaro-<uid>/ and /tmp/Velnaro-<uid>.lock first blocked every
// command. Neither place is used then: commands run, and one copy runs.
TEST_F(OneCopyTest, AnotherUsersFilesInTmpBlockNothing)
{
    const passwd* user = ::getpwnam("velnaro-test");
    if (::geteuid() != 0 || !user)
        GTEST_SKIP() << "needs root and the user velnaro-test (scripts/prepare-test-user.sh)";
    const std::string uid = std::to_string(::geteuid());
    const std::string folder = "/tmp/Velnaro-" + uid;
    const std::string lock = "/tmp/Velnaro-" + uid + ".lock";
    removeTree(folder);
    ::unlink(lock.c_str());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ::close(::open(lock.c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(::chown(lock.c_str(), user->pw_uid, user->pw_gid), 0);
    struct Cleanup {
        std::string folder, lock;
        ~Cleanup()
        {
            removeTree(folder);
            ::unlink(lock.c_str());
        }
    } cleanup { folder, lock };

    QElapsedTimer timer;
    timer.start();
    auto command = launch({ QStringLiteral("--list") }, nullptr);
    ProgramOutcome listed = FinishProgram(*command);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_LT(timer.elapsed(), 5000);

    first = startCopy(nullptr);
    second = launch({ QStringLiteral("--headless") }, nullptr);
    EXPECT_EQ(FinishProgram(*second, 15000).exitCode, 0);
    command = launch({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file",
                         "/video/tmp-taken.ts" },
        nullptr);
    const ProgramOutcome added = FinishProgram(*command);
    EXPECT_EQ(added.exitCode, 0) << added.err;
    // The socket lives in the private folder, this user's own and 0700.
    const std::string noted = ReadFileBytes(note());
    EXPECT_EQ(noted.rfind(root() + "/cache/Velnaro/run/", 0), 0u) << noted;
    struct stat info { };
    ASSERT_EQ(::stat((root() + "/cache/Velnaro/run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    const ProgramOutcome ended = FinishProgram(*first);
    EXPECT_NE(ended.err.find("tmp-taken"), std::string::npos) << ended.err;
}

// The same with one runtime folder: the later copy gets fresh lock files (the
// first, held up, cannot take them back in time) but finds the first copy
// still listening on the control socket, and ends at once without replacing it.
TEST_F(OneCopyTest, ALaterCopyThatFindsTheFirstListeningEndsAtOnce)
{
    first = startCopy("a");
    const pid_t firstPid = static_cast<pid_t>(first->processId());
    const std::string socket = root() + "/a/Velnaro/control.sock";
    struct stat before { };
    ASSERT_EQ(::stat(socket.c_str(), &before), 0);
    ::kill(firstPid, SIGSTOP);
    moveAway(dataFolder());
    ASSERT_EQ(::unlink((root() + "/a/Velnaro.lock").c_str()), 0);
    second = launch({ QStringLiteral("--headless") }, "a");
    const ProgramOutcome later = FinishProgram(*second, 10000);
    ::kill(firstPid, SIGCONT);
    EXPECT_EQ(later.exitCode, 0) << later.err;
    struct stat after { };
    ASSERT_EQ(::stat(socket.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the later copy replaced the first copy's socket";
    EXPECT_EQ(first->state(), QProcess::Running);
    auto command = launch({ QStringLiteral("--list") }, "a");
    EXPECT_EQ(FinishProgram(*command).exitCode, 0);
    ::kill(firstPid, SIGTERM);
    EXPECT_EQ(FinishProgram(*first).exitCode, 0);
}
