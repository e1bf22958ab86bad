#pragma once

// A real small file system for full-disk tests: a tmpfs of a few pages,
// mounted by the test (as root) on a folder of its own and filled until only
// the room asked for is left. Without the right to mount, available() is
// false and the test skips with the reason.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class SmallTmpfs {
public:
    // Mounts a tmpfs of sizeBytes on folder (which must exist and be empty).
    SmallTmpfs(const std::string& folder, size_t sizeBytes)
        : m_folder(folder)
    {
        const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else
            m_reason = "cannot mount a tmpfs on " + folder + " (" + std::strerror(errno) + "; needs root)";
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool available() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }

    size_t freeBytes() const
    {
        struct statvfs status { };
        if (::statvfs(m_folder.c_str(), &status) != 0)
            return 0;
        return static_cast<size_t>(status.f_bavail) * status.f_frsize;
    }

    // Fills the file system with a filler file until at most leaveFree bytes
    // are free (tmpfs counts whole pages).
    void fillLeaving(size_t leaveFree)
    {
        const std::string filler = m_folder + "/.filler-" + std::to_string(m_fillers++);
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const std::string block(4096, 'f');
        while (freeBytes() > leaveFree) {
            const size_t want = std::min(block.size(), freeBytes() - leaveFree);
            if (::write(fd, block.data(), want) <= 0)
                break;
        }
        ::close(fd);
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_reason;
    int m_fillers = 0;
};
