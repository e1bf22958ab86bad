#include "platform/SingleInstanceLock.h"

#include "core/SystemErrorText.h"
#include "platform/DataFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Attempt {
    SingleInstanceLock::State state = SingleInstanceLock::State::Unavailable;
    int fd = -1;
    int error = 0;
};

// Opens and locks one lock file. Unavailable (with the errno value) when the
// file cannot be opened as a regular file of this user.
Attempt tryLock(const std::string& path)
{
    Attempt attempt;
    // O_NOFOLLOW: a link in its place (another user's, in /tmp) is never followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        attempt.error = S_ISREG(status.st_mode) ? EPERM : EINVAL;
        ::close(fd);
        return attempt;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        attempt.error = errno;
        ::close(fd);
        attempt.state = attempt.error == EWOULDBLOCK ? SingleInstanceLock::State::HeldByAnother
                                                     : SingleInstanceLock::State::Unavailable;
        return attempt;
    }
    attempt.state = SingleInstanceLock::State::Held;
    attempt.fd = fd;
    return attempt;
}

// Whether another process holds the lock at path now (the file is not made).
bool heldByAnother(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string SingleInstanceLock::fallbackLockFilePath()
{
    return "/tmp/Velnaro-" + std::to_string(::getuid()) + ".lock";
}

std::string SingleInstanceLock::lockFilePath()
{
    const std::string runtimeDir = RuntimeDirPath();
    if (!runtimeDir.empty())
        return runtimeDir + "/Velnaro.lock";
    return fallbackLockFilePath();
}

std::string SingleInstanceLock::problem() const
{
    std::string text;
    for (const auto& [path, error] : m_failures)
        text += (text.empty() ? "" : "; ") + path + ": " + SystemErrorText(error);
    return text;
}

SingleInstanceLock::State SingleInstanceLock::take()
{
    if (m_fd >= 0)
        return State::Held;
    m_failures.clear();
    for (const std::string& path : { lockFilePath(), fallbackLockFilePath() }) {
        const Attempt attempt = tryLock(path);
        // A copy that started while the runtime folder was missing holds the
        // private lock; the folder may exist by now, but it still runs.
        if (attempt.state == State::Held && path != fallbackLockFilePath() && heldByAnother(fallbackLockFilePath())) {
            ::close(attempt.fd);
            return State::HeldByAnother;
        }
        if (attempt.state == State::Held) {
            m_fd = attempt.fd;
            m_heldPath = path;
            return State::Held;
        }
        if (attempt.state == State::HeldByAnother)
            return State::HeldByAnother;
        m_failures.emplace_back(path, attempt.error);
        if (path == fallbackLockFilePath())
            break;
    }
    return State::Unavailable;
}
