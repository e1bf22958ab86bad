/*
 * Opens a path without waiting, accepts it only if the opened descriptor is a regular file, and
 * reads it into a string. ReadRegularFile builds on OpenRegularFile, passes its state and errno
 * on, and closes the descriptor that an Opened result hands over.
 */
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile OpenRegularFile(const std::string& path)
{
    RegularFile result;
    // O_NONBLOCK: opening a FIFO without a writer would wait for ever.
    // O_NOCTTY: a terminal in its place must not become ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the lstat calls below may overwrite errno.
        result.error = errno;
        struct stat entry { };
        // A dangling link also fails with ENOENT, but lstat finds the link itself, so it ends as
        // Unopenable, not Missing.
        if (errno == ENOENT && ::lstat(path.c_str(), &entry) != 0)
            result.state = RegularFile::State::Missing;
        else if (::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
            result.state = RegularFile::State::NotRegular;
        else
            result.state = RegularFile::State::Unopenable;
        return result;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.state = RegularFile::State::NotRegular;
        result.error = ENXIO;
        return result;
    }
    // A regular file: ordinary blocking reads from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.state = RegularFile::State::Opened;
    result.fd = fd;
    return result;
}

bool ReadRegularFile(
    const std::string& path, std::string& bytes, RegularFile::State* state, size_t maxBytes, int* error)
{
    bytes.clear();
    const RegularFile file = OpenRegularFile(path);
    if (state)
        *state = file.state;
    if (error)
        *error = file.error;
    if (file.state != RegularFile::State::Opened)
        return false;
    char buffer[65536];
    // With maxBytes 100000 and a longer file, full reads take 65536 and then 34464 bytes; reaching
    // the limit counts as success.
    while (bytes.size() < maxBytes) {
        const ssize_t got = ::read(file.fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes read before the failure stay in the caller's string.
        if (got < 0) {
            if (error)
                *error = errno;
            ::close(file.fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(file.fd);
    return true;
}
