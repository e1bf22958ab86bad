#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// One copy per user: exclusive flocks held for the life of the process, on
//  - the data folder itself, $XDG_DATA_HOME/Velnaro/ (a folder can be
//    locked as a file can): its place does not depend on the runtime
//    folder, so copies started with and without XDG_RUNTIME_DIR, or with
//    different values of it, still meet on the files they would both write;
//    and taking it writes nothing, so a command that only reads leaves the
//    data folder as it was;
//  - $XDG_RUNTIME_DIR/Velnaro.lock, or without a runtime folder the private
//    /tmp/Velnaro-<uid>.lock, which copies of the same session share.
// Each is opened with O_CLOEXEC (no player inherits it); a lock file never
// through a link, and only a regular file of this user counts (the data
// folder may be a link, to a folder of this user). A lock that cannot be
// had (a link, a folder, another user's file in /tmp) is passed over as long
// as another one is held; when none can be had the lock fails closed and the
// caller must not start a second scheduler.
//
// A held lock is the file its path names only as long as nobody deletes or
// replaces that file (a log-out wipes /run/user/UID): intact() tells, and
// restore() makes and takes the file at the path again.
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
    // Lets go of every file held.
    void release();
    // Why the last take() passed over a path or gave Unavailable: each path
    // tried, with the errno value that ruled it out (the caller words them).
    const std::vector<std::pair<std::string, int>>& failures() const { return m_failures; }
    // The files held, the data folder's first; empty unless Held.
    std::vector<std::string> heldPaths() const;

    // True while every file held is still the one at its path.
    bool intact() const;
    // Takes again, at its path, every file that is no longer the one held:
    // HeldByAnother when another copy holds one of them now (this copy keeps
    // what it had), Held otherwise.
    State restore();

    // A note in the data folder for other copies (Velnaro.socket): where
    // this copy listens for commands. Read without taking the lock.
    void writeNote(const std::string& note);
    static std::string readNote();

    // The data folder, without its trailing "/".
    static std::string dataLockFilePath();
    // The lock in the runtime folder, or the private fallback when the
    // runtime folder is not set (or not an absolute path).
    static std::string lockFilePath();
    static std::string fallbackLockFilePath();

private:
    struct HeldFile {
        std::string path;
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;
        bool folder = false;
    };
    static bool isCurrent(const HeldFile& file);

    std::vector<HeldFile> m_held;
    std::vector<std::pair<std::string, int>> m_failures;
};
