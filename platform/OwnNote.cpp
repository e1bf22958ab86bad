/*
 * Reads a short note through one descriptor, on which type and owner are checked before the read.
 */
#include "platform/OwnNote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ReadOwnNote(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string note(MaxOwnNoteBytes, '\0');
    struct stat status { };
    const ssize_t count = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        ? ::pread(fd, note.data(), note.size(), 0)
        : -1;
    ::close(fd);
    // A failed check or read leaves an empty note; a longer file is cut.
    note.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return note;
}
