#pragma once

#include <cstddef>
#include <string>

// Replaces a file in one step. The bytes go to a temporary file beside it
// (created with the user's mode, or the mode of the file it replaces); every
// write must take every byte, then the temporary is synced to disk, closed and
// renamed over the old file. Any failure (a full disk, a refused write, a
// failed sync) leaves the old file exactly as it was and keeps the errno value
// that names the cause. A write error is never lost in a buffer: nothing is
// buffered here.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile(); // an unfinished temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const void* data, size_t size);
    // True only when the file in place now holds every byte written.
    bool commit();
    void cancel();

    // The errno value of the first failure, 0 when there was none.
    int error() const { return m_error; }
    const std::string& path() const { return m_path; }

private:
    bool fail(int error);

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// Removes the temporary files an AtomicFile for path left behind when its
// process was killed before the rename. Only for the one writer of path (the
// copy holding the one-copy lock), before it writes.
void RemoveUnfinishedTemporaries(const std::string& path);

// The file a path stands for: the target of a symbolic link (followed link
// by link, relative targets taken from the link's folder), or the path itself
// when it is not a link. A file replaced at this place keeps the user's link
// (a list kept in a synced folder) instead of turning it into a copy. The
// target need not exist yet.
std::string LinkTarget(const std::string& path);

// Writes the whole of bytes to path through an AtomicFile; the errno value of
// the failure, or 0 when the file was replaced.
int WriteFileAtomically(const std::string& path, const std::string& bytes);
