// One copy per user: an exclusive flock on $XDG_RUNTIME_DIR/Velnaro.lock.
#include "TestEnvironment.h"

#include "platform/SingleInstanceLock.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

TEST(SingleInstanceLock, TheLockFileIsInTheRuntimeFolderOrElseInTmpPerUser)
{
    TestEnvironment env;
    EXPECT_EQ(SingleInstanceLock::lockFilePath(), env.runtimeDir() + "/Velnaro.lock");
    for (const char* unusable : { "", "relative/dir" }) {
        ::setenv("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ(SingleInstanceLock::lockFilePath(), "/tmp/Velnaro-" + std::to_string(::getuid()) + ".lock");
    }
}

TEST(SingleInstanceLock, OnlyOneHolderAtATime)
{
    TestEnvironment env;
    auto first = std::make_unique<SingleInstanceLock>();
    SingleInstanceLock second;
    EXPECT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()); // held already
    EXPECT_FALSE(second.acquire());
    first.reset(); // the lock ends with its holder
    EXPECT_TRUE(second.acquire());
}

// A player started by the program must not inherit the lock, or a player left
// running would keep the next copy from starting.
TEST(SingleInstanceLock, ChildProcessesDoNotInheritIt)
{
    TestEnvironment env;
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.acquire());
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(SingleInstanceLock::lockFilePath())));
    // A descriptor opened without O_CLOEXEC shows that the check sees inherited ones.
    const std::string control = env.writeFile("control.txt", "x");
    const int controlFd = ::open(control.c_str(), O_RDONLY);
    ASSERT_GE(controlFd, 0);

    std::string descriptors;
    if (FILE* child = ::popen("ls -l /proc/self/fd", "r")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, child)) > 0)
            descriptors.append(buffer, count);
        ::pclose(child);
    }
    ::close(controlFd);
    EXPECT_NE(descriptors.find("control.txt"), std::string::npos) << descriptors;
    EXPECT_EQ(descriptors.find("Velnaro.lock"), std::string::npos) << descriptors;
}

namespace {

// The private lock in /tmp is shared by every test of this user that needs it:
// true when nobody holds it now.
bool fallbackIsFree()
{
    SingleInstanceLock probe;
    const std::string path = SingleInstanceLock::fallbackLockFilePath();
    struct stat status { };
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return false;
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-velnaro-runtime", 1);
    return probe.take() == SingleInstanceLock::State::Held;
}

} // namespace

// Regression test: when the lock could not be taken or made, the guard let
// every copy run. The private lock in /tmp takes over, and one copy runs.
TEST(SingleInstanceLock, AnUnusableLockFallsBackToThePrivateLock)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& runtimeDir)> spoil;
    };
    const Case cases[] = {
        { "runtime folder does not exist",
            [](const std::string& dir) { ::setenv("XDG_RUNTIME_DIR", (dir + "/gone").c_str(), 1); } },
        { "lock is a link",
            [](const std::string& dir) { ASSERT_EQ(::symlink("/dev/null", (dir + "/Velnaro.lock").c_str()), 0); } },
        { "lock is a folder",
            [](const std::string& dir) { ASSERT_EQ(::mkdir((dir + "/Velnaro.lock").c_str(), 0700), 0); } },
        { "lock is another user's file",
            [](const std::string& dir) {
                const std::string path = dir + "/Velnaro.lock";
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
                ::close(fd);
                if (::geteuid() == 0) {
                    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                } else {
                    ::chmod(path.c_str(), 0444);
                }
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        if (!fallbackIsFree())
            GTEST_SKIP() << SingleInstanceLock::fallbackLockFilePath() << " is in use";
        ::setenv("XDG_RUNTIME_DIR", env.runtimeDir().c_str(), 1);
        c.spoil(env.runtimeDir());
        SingleInstanceLock first;
        SingleInstanceLock second;
        EXPECT_EQ(first.take(), SingleInstanceLock::State::Held);
        EXPECT_EQ(first.heldPath(), SingleInstanceLock::fallbackLockFilePath());
        EXPECT_EQ(second.take(), SingleInstanceLock::State::HeldByAnother);
        EXPECT_FALSE(second.acquire());
    }
}

// With neither lock to be had the guard fails closed and says why.
TEST(SingleInstanceLock, NoLockAtAllIsUnavailable)
{
    TestEnvironment env;
    const std::string fallback = SingleInstanceLock::fallbackLockFilePath();
    if (!fallbackIsFree())
        GTEST_SKIP() << fallback << " is in use";
    // Nobody holds it: a folder in its place, for the length of the test.
    ::unlink(fallback.c_str());
    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", (env.runtimeDir() + "/gone").c_str(), 1);
    SingleInstanceLock lock;
    const SingleInstanceLock::State state = lock.take();
    const bool again = lock.acquire();
    ::rmdir(fallback.c_str());
    EXPECT_EQ(state, SingleInstanceLock::State::Unavailable);
    EXPECT_FALSE(again);
    EXPECT_NE(lock.problem().find(fallback), std::string::npos) << lock.problem();
}
