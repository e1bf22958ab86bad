#include "platform/SingleInstanceLock.h"

#include "platform/DataFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string SingleInstanceLock::lockFilePath()
{
    const std::string runtimeDir = RuntimeDirPath();
    if (!runtimeDir.empty())
        return runtimeDir + "/Velnaro.lock";
    return "/tmp/Velnaro-" + std::to_string(::getuid()) + ".lock";
}

bool SingleInstanceLock::acquire()
{
    if (m_fd >= 0)
        return true;
    const std::string path = lockFilePath();
    // O_NOFOLLOW: the /tmp fallback must not follow a link another user placed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file there is nothing to guard with; let this copy run.
    if (fd < 0)
        return true;
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
