#pragma once

#include "platform/SleepInhibitor.h"

// An "idle" block inhibitor lock of systemd-logind (Manager.Inhibit): held as
// long as Velnaro keeps the file descriptor that logind hands back. Without
// logind nothing happens. A lock whose other end logind has closed (logind
// restarted) counts as lost and is taken again by EnsureHeld.
class LogindInhibitor : public SleepInhibitor {
public:
    LogindInhibitor() = default;
    ~LogindInhibitor() override;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    bool EnsureHeld() override;
    bool Held() const override;
    void Release() override;

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};
