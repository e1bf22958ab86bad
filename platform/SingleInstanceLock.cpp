#include "platform/SingleInstanceLock.h"

#include "platform/OwnNote.h"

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

// Opens and locks one lock file, or the data folder. Unavailable (with the
// errno value) when it cannot be opened as a regular file (a folder) of this user.
Attempt tryLockOnce(const std::string& path, bool folder)
{
    Attempt attempt;
    // O_NOFOLLOW: a link in a lock file's place (another user's, in /tmp) is
    // never followed. The data folder is opened where a link leads.
    const int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    const auto kindOk = [folder](mode_t mode) { return folder ? S_ISDIR(mode) : S_ISREG(mode); };
    if (::fstat(fd, &attempt.status) != 0 || !kindOk(attempt.status.st_mode) || attempt.status.st_uid != ::geteuid()) {
        attempt.error = kindOk(attempt.status.st_mode) ? EPERM : EINVAL;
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

// What the path names now: the data folder through a link, a lock file not.
int statOf(const std::string& path, bool folder, struct stat& status)
{
    return folder ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
}

// A lock taken on a file that was deleted or replaced between the open and
// the flock holds nothing: the file at the path is taken again.
Attempt tryLock(const std::string& path, bool folder)
{
    for (int round = 0;; ++round) {
        Attempt attempt = tryLockOnce(path, folder);
        if (attempt.state != SingleInstanceLock::State::Held)
            return attempt;
        struct stat now { };
        if ((statOf(path, folder, now) == 0 && samePlace(now, attempt.status)) || round == 8)
            return attempt;
        ::close(attempt.fd);
    }
}

std::string notePath()
{
    return SingleInstanceLock::dataLockFilePath() + "/Velnaro.socket";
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
    std::string folder = DataFolderPath();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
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
    const std::string dataFolder = dataLockFilePath();
    for (const std::string& path : { dataFolder, lockFilePath() }) {
        const bool folder = path == dataFolder;
        const Attempt attempt = tryLock(path, folder);
        if (attempt.state == State::HeldByAnother) {
            letGo();
            return State::HeldByAnother;
        }
        if (attempt.state == State::Unavailable) {
            m_failures.emplace_back(path, attempt.error);
            continue;
        }
        taken.push_back({ path, attempt.fd, attempt.status.st_dev, attempt.status.st_ino, folder });
    }
    if (taken.empty())
        return State::Unavailable;
    m_held = std::move(taken);
    return State::Held;
}

bool SingleInstanceLock::isCurrent(const HeldFile& file)
{
    struct stat now { };
    return statOf(file.path, file.folder, now) == 0 && now.st_dev == file.device && now.st_ino == file.inode;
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
        // A link of this user's own in the place of a lock file goes: the
        // folder is this user's, and only the file itself can be the lock.
        struct stat now { };
        if (!file.folder && ::lstat(file.path.c_str(), &now) == 0 && S_ISLNK(now.st_mode) && now.st_uid == ::geteuid())
            ::unlink(file.path.c_str());
        // A data folder moved away is made anew.
        if (file.folder)
            DataFolderPath();
        const Attempt attempt = tryLock(file.path, file.folder);
        if (attempt.state == State::HeldByAnother) {
            state = State::HeldByAnother;
            continue;
        }
        // Gone for good (its folder was removed): the old one stays held.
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
    if (m_held.empty())
        return;
    const int fd = ::open(notePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, note.data(), note.size());
    ::close(fd);
}

std::string SingleInstanceLock::readNote()
{
    return ReadOwnNote(notePath());
}
