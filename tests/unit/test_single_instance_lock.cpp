// One copy per user: exclusive flocks on the data folder's lock and on
// $XDG_RUNTIME_DIR/Velnaro.lock.
#include "TestEnvironment.h"

#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The paths a take() passed over, each with its errno value.
std::string failuresOf(const SingleInstanceLock& lock)
{
    std::string text;
    for (const auto& [path, error] : lock.failures())
        text += path + ": " + std::to_string(error) + "\n";
    return text;
}

} // namespace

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

// Regression test: a copy with XDG_RUNTIME_DIR and one without (or with
// another value of it) took different locks and both ran. The data folder's
// lock is taken whatever the runtime folder.
TEST(SingleInstanceLock, CopiesMeetOnTheDataFolderWhateverTheRuntimeFolder)
{
    TestEnvironment env;
    const std::string otherRuntime = env.root().toStdString() + "/other-runtime";
    ASSERT_EQ(::mkdir(otherRuntime.c_str(), 0700), 0);
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    const std::string own = env.runtimeDir();
    const Case cases[] = {
        { "set, then unset", own.c_str(), nullptr },
        { "unset, then set", nullptr, own.c_str() },
        { "two different values", own.c_str(), otherRuntime.c_str() },
    };
    const auto setRuntime = [](const char* value) {
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRuntime(c.first);
        SingleInstanceLock first;
        ASSERT_EQ(first.take(), SingleInstanceLock::State::Held) << failuresOf(first);
        EXPECT_EQ(first.heldPaths().front() + "/", env.dataFolder());
        setRuntime(c.second);
        SingleInstanceLock second;
        EXPECT_EQ(second.take(), SingleInstanceLock::State::HeldByAnother);
    }
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
}

// Regression test: when the runtime folder's lock could not be taken or made,
// the guard let every copy run. The data folder's lock still holds.
TEST(SingleInstanceLock, AnUnusableRuntimeLockLeavesTheDataFolderLock)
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
        ::setenv("XDG_RUNTIME_DIR", env.runtimeDir().c_str(), 1);
        c.spoil(env.runtimeDir());
        SingleInstanceLock first;
        SingleInstanceLock second;
        EXPECT_EQ(first.take(), SingleInstanceLock::State::Held);
        EXPECT_EQ(first.heldPaths(), std::vector<std::string> { SingleInstanceLock::dataLockFilePath() });
        EXPECT_EQ(second.take(), SingleInstanceLock::State::HeldByAnother);
        EXPECT_FALSE(second.acquire());
    }
}

// With no lock to be had the guard fails closed and says why.
TEST(SingleInstanceLock, NoLockAtAllIsUnavailable)
{
    TestEnvironment env;
    const std::string dataLock = SingleInstanceLock::dataLockFilePath();
    QDir(QString::fromStdString(dataLock)).removeRecursively();
    env.writeFile("data/Velnaro", "not a folder");
    ::setenv("XDG_RUNTIME_DIR", (env.runtimeDir() + "/gone").c_str(), 1);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.take(), SingleInstanceLock::State::Unavailable);
    EXPECT_FALSE(lock.acquire());
    EXPECT_NE(failuresOf(lock).find(dataLock + ": "), std::string::npos) << failuresOf(lock);
}

// Regression test: a held lock was never checked against its path again, so
// a lock file deleted or replaced under the running copy let a second one in.
TEST(SingleInstanceLock, ALockDeletedOrReplacedIsTakenAgain)
{
    struct Case {
        const char* name;
        bool dataFolder;
        std::function<void(const std::string& path)> spoil;
    };
    const Case cases[] = {
        { "runtime lock deleted", false, [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); } },
        { "runtime lock replaced by a link", false,
            [](const std::string& path) {
                ASSERT_EQ(::unlink(path.c_str()), 0);
                ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
            } },
        { "runtime lock replaced by a new file", false,
            [](const std::string& path) {
                ASSERT_EQ(::unlink(path.c_str()), 0);
                ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
            } },
        { "data folder moved away and made anew", true,
            [](const std::string& path) {
                ASSERT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            } },
        { "data folder replaced by a link to another folder", true,
            [](const std::string& path) {
                ASSERT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);
                ASSERT_EQ(::mkdir((path + ".new").c_str(), 0700), 0);
                ASSERT_EQ(::symlink((path + ".new").c_str(), path.c_str()), 0);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        SingleInstanceLock first;
        ASSERT_EQ(first.take(), SingleInstanceLock::State::Held);
        ASSERT_EQ(first.heldPaths().size(), 2u);
        c.spoil(c.dataFolder ? SingleInstanceLock::dataLockFilePath() : SingleInstanceLock::lockFilePath());
        EXPECT_FALSE(first.intact());
        EXPECT_EQ(first.restore(), SingleInstanceLock::State::Held);
        EXPECT_TRUE(first.intact());
        // Both are the first copy's again: nobody else gets either.
        for (const std::string& path : first.heldPaths()) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0) << path;
            EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
            ::close(fd);
        }
    }
}

// When a later copy took both after they went, restoring tells so, and the
// first copy keeps what it had.
TEST(SingleInstanceLock, RestoringFindsALaterCopy)
{
    TestEnvironment env;
    SingleInstanceLock first;
    ASSERT_EQ(first.take(), SingleInstanceLock::State::Held);
    const std::string data = SingleInstanceLock::dataLockFilePath();
    ASSERT_EQ(::rename(data.c_str(), (data + ".old").c_str()), 0);
    ASSERT_EQ(::unlink(SingleInstanceLock::lockFilePath().c_str()), 0);
    SingleInstanceLock later;
    ASSERT_EQ(later.take(), SingleInstanceLock::State::Held);
    EXPECT_EQ(first.restore(), SingleInstanceLock::State::HeldByAnother);
    later.release();
    EXPECT_EQ(first.restore(), SingleInstanceLock::State::Held);
    EXPECT_TRUE(first.intact());
}

// Taking the lock writes nothing into the data folder: a command that only
// reads leaves it as it was.
TEST(SingleInstanceLock, TakingItWritesNothingInTheDataFolder)
{
    TestEnvironment env;
    const QString folder = QString::fromStdString(SingleInstanceLock::dataLockFilePath());
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.acquire());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The holder's note (where it listens) is read by others without the lock.
TEST(SingleInstanceLock, TheNoteIsReadWithoutTheLock)
{
    TestEnvironment env;
    SingleInstanceLock lock;
    ASSERT_TRUE(lock.acquire());
    lock.writeNote("/run/user/1000/Velnaro/control.sock\n");
    EXPECT_EQ(SingleInstanceLock::readNote(), "/run/user/1000/Velnaro/control.sock\n");
    lock.writeNote("/short");
    EXPECT_EQ(SingleInstanceLock::readNote(), "/short");
}
