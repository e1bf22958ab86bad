#pragma once

#include <string>
#include <utility>
#include <vector>

// One copy per user: an exclusive flock on $XDG_RUNTIME_DIR/Velnaro.lock,
// held for the life of the process. The file is opened with O_CLOEXEC so
// that no player started by Velnaro inherits it.
//
// When that lock cannot be taken or made (no runtime folder, the path is a
// link, a folder, or a file of another user), the private lock
// /tmp/Velnaro-<uid>.lock serves instead: never followed through a link and
// only a regular file of this user counts. When neither can be had the lock
// fails closed: the caller must not start a second scheduler.
class SingleInstanceLock {
public:
    enum class State {
        Held, // this process holds it
        HeldByAnother, // another copy runs
        Unavailable, // no lock can be had at all
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process now holds the lock.
    bool acquire() { return take() == State::Held; }
    State take();
    // Why the last take() gave Unavailable: each path tried, with the errno
    // value that ruled it out; and the same as one English text.
    const std::vector<std::pair<std::string, int>>& failures() const { return m_failures; }
    std::string problem() const;
    // The file held, once Held.
    const std::string& heldPath() const { return m_heldPath; }

    // The lock in the runtime folder, or the private fallback when the
    // runtime folder is not set (or not an absolute path).
    static std::string lockFilePath();
    static std::string fallbackLockFilePath();

private:
    int m_fd = -1;
    std::vector<std::pair<std::string, int>> m_failures;
    std::string m_heldPath;
};
