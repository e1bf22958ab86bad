// One copy per user: an exclusive flock on $XDG_RUNTIME_DIR/Velnaro.lock.
#include "TestEnvironment.h"

#include "platform/SingleInstanceLock.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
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
