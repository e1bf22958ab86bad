#pragma once

#include <string>

// One copy per user: an exclusive flock on $XDG_RUNTIME_DIR/Velnaro.lock
// (or /tmp/Velnaro-<uid>.lock), held for the life of the process. The file is
// opened with O_CLOEXEC so that no player started by Velnaro inherits it.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock; false when another copy does.
    bool acquire();

    static std::string lockFilePath();

private:
    int m_fd = -1;
};
