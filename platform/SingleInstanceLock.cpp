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

constexpr size_t maxNoteBytes = 4096;

struct Attempt {
    SingleInstanceLock::State state = SingleInstanceLock::State::Unavailable;
    int fd = -1;
    int error = 0;
    struct stat status { };
};

int lockExclusive(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Opens and locks one lock file. Unavailable (with the errno value) when the
// file cannot be opened as a regular file of this user.
Attempt tryLockOnce(const std::string& path)
{
    Attempt attempt;
    // O_NOFOLLOW: a link in its place (another user's, in /tmp) is never followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    if (::fstat(fd, &attempt.status) != 0 || !S_ISREG(attempt.status.st_mode) || attempt.status.st_uid != ::geteuid()) {
        attempt.error = S_ISREG(attempt.status.st_mode) ? EPERM : EINVAL;
        ::close(fd);
        return attempt;
    }
    attempt.error = lockExclusive(fd);
    if (attempt.error != 0) {
        ::close(fd);
        attempt.state = attempt.error == EWOULDBLOCK ? SingleInstanceLock::State::HeldByAnother
                                                     : SingleInstanceLock::State::Unavailable;
        return attempt;
    }
    attempt.state = SingleInstanceLock::State::Held;
    attempt.fd = fd;
    return attempt;
}

bool samePlace(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock taken on a file that was deleted or replaced between the open and
// the flock holds nothing: the file at the path is taken again.
Attempt tryLock(const std::string& path)
{
    for (int round = 0;; ++round) {
        Attempt attempt = tryLockOnce(path);
        if (attempt.state != SingleInstanceLock::State::Held)
            return attempt;
        struct stat now { };
        if ((::lstat(path.c_str(), &now) == 0 && samePlace(now, attempt.status)) || round == 8)
            return attempt;
        ::close(attempt.fd);
    }
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

void SingleInstanceLock::release()
{
    for (const HeldFile& file : m_held)
        ::close(file.fd);
    m_held.clear();
}

std::string SingleInstanceLock::dataLockFilePath()
{
    return DataFolderPath() + "Velnaro.lock";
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

std::vector<std::string> SingleInstanceLock::heldPaths() const
{
    std::vector<std::string> paths;
    for (const HeldFile& file : m_held)
        paths.push_back(file.path);
    return paths;
}

SingleInstanceLock::State SingleInstanceLock::take()
{
    if (!m_held.empty())
        return State::Held;
    m_failures.clear();
    std::vector<HeldFile> taken;
    const auto letGo = [&taken] {
        for (const HeldFile& file : taken)
            ::close(file.fd);
    };
    for (const std::string& path : { dataLockFilePath(), lockFilePath() }) {
        const Attempt attempt = tryLock(path);
        if (attempt.state == State::HeldByAnother) {
            letGo();
            return State::HeldByAnother;
        }
        if (attempt.state == State::Unavailable) {
            m_failures.emplace_back(path, attempt.error);
            continue;
        }
        taken.push_back({ path, attempt.fd, attempt.status.st_dev, attempt.status.st_ino });
    }
    if (taken.empty())
        return State::Unavailable;
    m_held = std::move(taken);
    return State::Held;
}

bool SingleInstanceLock::isCurrent(const HeldFile& file)
{
    struct stat now { };
    return ::lstat(file.path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == file.device
        && now.st_ino == file.inode;
}

bool SingleInstanceLock::intact() const
{
    for (const HeldFile& file : m_held)
        if (!isCurrent(file))
            return false;
    return true;
}

SingleInstanceLock::State SingleInstanceLock::restore()
{
    State state = State::Held;
    for (HeldFile& file : m_held) {
        if (isCurrent(file))
            continue;
        // A link of this user's own in the place of the lock goes: the folder
        // is this user's, and only the file itself can be the lock.
        struct stat now { };
        if (::lstat(file.path.c_str(), &now) == 0 && S_ISLNK(now.st_mode) && now.st_uid == ::geteuid())
            ::unlink(file.path.c_str());
        const Attempt attempt = tryLock(file.path);
        if (attempt.state == State::HeldByAnother) {
            state = State::HeldByAnother;
            continue;
        }
        // Gone for good (its folder was removed): the old file stays held.
        if (attempt.state != State::Held)
            continue;
        ::close(file.fd);
        file.fd = attempt.fd;
        file.device = attempt.status.st_dev;
        file.inode = attempt.status.st_ino;
    }
    return state;
}

void SingleInstanceLock::writeNote(const std::string& note)
{
    if (m_held.empty() || m_held.front().path != dataLockFilePath())
        return;
    const int fd = m_held.front().fd;
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
        const ssize_t written = ::pwrite(fd, note.data(), note.size(), 0);
}

std::string SingleInstanceLock::readNote()
{
    const int fd = ::open(dataLockFilePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string note(maxNoteBytes, '\0');
    struct stat status { };
    const ssize_t count = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        ? ::pread(fd, note.data(), note.size(), 0)
        : -1;
    ::close(fd);
    note.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return note;
}
