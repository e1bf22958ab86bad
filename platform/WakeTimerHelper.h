#pragma once

#include "platform/WakeTimer.h"

#include <sys/types.h>

// The wake timer held by velnaro-wake-helper, a program without Qt that has
// CAP_WAKE_ALARM (setcap at install). Protocol over one socket, one line each:
//   to the helper:   "arm SEQ NS" (absolute CLOCK_REALTIME), "disarm"
//   from the helper: "ready" or "error ERRNO" once at start,
//                    "fired SEQ", "changed SEQ" (the clock jumped)
// The helper ends when the socket closes, so it never outlives Velnaro.
// Reports for an older SEQ are stale and dropped.
class WakeTimerHelper : public WakeTimer {
public:
    // Starts the helper and waits (briefly) for its first line.
    explicit WakeTimerHelper(const std::vector<std::string>& command);
    ~WakeTimerHelper() override;

    bool valid() const { return m_socket >= 0 && m_ready; }
    const std::string& error() const { return m_error; }
    pid_t processId() const { return m_pid; }

    bool Arm(int64_t realtimeNs) override;
    void Disarm() override;
    int EventFd() const override { return m_socket; }
    Event TakeEvent() override;
    bool WakesSystem() const override { return true; }
    std::string Kind() const override { return "wake helper"; }

private:
    bool send(const std::string& line);
    // Reads what is there into m_input; false at end of stream or error.
    bool readAvailable();

    int m_socket = -1;
    pid_t m_pid = 0;
    bool m_ready = false;
    bool m_failed = false;
    uint64_t m_sequence = 0;
    std::string m_input;
    std::string m_error;
};
