/*
 * Replaces a file by way of a hidden sibling, in the order open, write as often as needed, commit.
 * The descriptor and the temporary's name are the shared state: while either is set there is
 * something to clean up, and each failure goes through one function that records the cause and
 * cleans up. Helpers clear leftovers of killed runs, resolve links and wrap the whole sequence in
 * one call.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder's entry for the new name must reach the disk as well, or a power
// cut could bring back the old file (or none).
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicFile::AtomicFile(std::string path)
    : m_path(std::move(path))
{
}

AtomicFile::~AtomicFile()
{
    cancel();
}

// Keeps the first cause, with EIO standing in for 0. The errno value arrives by copy, so the close
// and unlink in cancel() cannot overwrite it.
bool AtomicFile::fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    cancel();
    return false;
}

// Harmless to repeat, and leaves m_error alone so the cause outlives the cleanup.
void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool AtomicFile::open()
{
    cancel();
    m_error = 0;
    // A hidden name beside the file, unique, never an existing file or link.
    std::random_device random;
    // Same folder as the target, because rename cannot cross file systems.
    // RemoveUnfinishedTemporaries matches this same pattern.
    const std::string stem = folderOf(m_path) + "/." + fileNameOf(m_path) + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        const std::string name = stem + suffix;
        // 0666 with the user's umask: the mode any new file of the user gets.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
            break;
        }
        // Only a name already taken is worth another random suffix; other errors would just
        // repeat.
        if (errno != EEXIST)
            return fail(errno);
    }
    if (m_fd < 0)
        return fail(EEXIST);
    // The file it replaces keeps its mode.
    struct stat old { };
    // fchmod is not subject to the umask, so the old permission bits carry over whole.
    if (::stat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    return true;
}

bool AtomicFile::write(const void* data, size_t size)
{
    // After a failure the recorded cause stays; without an open file and with no earlier error, it
    // becomes EBADF.
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // A short write means the next one gives the reason (ENOSPC).
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    // The data must be on disk before the rename, or a power cut could leave the new name on
    // incomplete contents. EINVAL and EROFS mean the file does not support syncing, which is
    // tolerated.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    const int fd = m_fd;
    // Forgotten before the close, so that cancel() cannot close the same number twice.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        return fail(errno);
    // The temporary's name no longer exists; clearing it leaves the destructor nothing to unlink.
    m_temporary.clear();
    syncFolder(folderOf(m_path));
    return true;
}

void RemoveUnfinishedTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::string prefix = "." + fileNameOf(path) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat status { };
        const std::string full = folder + "/" + name;
        // lstat looks at the entry itself, so links and folders with a matching name stay.
        if (::lstat(full.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

std::string LinkTarget(const std::string& path)
{
    std::string current = path;
    // As many links as the system itself follows.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status { };
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        char target[4096];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return current;
        // readlink adds no terminating zero, so the length sets the end.
        const std::string next(target, static_cast<size_t>(length));
        // For /a/link pointing to ../b/f this gives /a/../b/f; the dots are left for the system to
        // resolve.
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    return current;
}

int WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    AtomicFile file(path);
    // Stops at the first step that fails, whose cause error() then returns.
    if (file.open() && file.write(bytes.data(), bytes.size()) && file.commit())
        return 0;
    return file.error();
}
