#pragma once

#include "platform/SleepInhibitor.h"

#include <string>
#include <utility>

// An "idle" block inhibitor lock of systemd-logind (Manager.Inhibit): held as
// long as Velnaro keeps the file descriptor that logind hands back. Without
// logind nothing happens. A lock whose other end logind has closed (logind
// restarted) counts as lost and is taken again by EnsureHeld. The reason
// logind shows for the lock is the caller's, in the user's language.
class LogindInhibitor : public SleepInhibitor {
public:
    explicit LogindInhibitor(std::string why)
        : m_why(std::move(why))
    {
    }
    ~LogindInhibitor() override;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    bool EnsureHeld() override;
    bool Held() const override;
    void Release() override;

    int fd() const { return m_fd; }

private:
    std::string m_why;
    int m_fd = -1;
};
