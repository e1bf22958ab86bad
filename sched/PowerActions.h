#pragma once

// The power action after a timed recording and on Suspend: the task file is
// written first, then the computer sleeps, hibernates or powers off as
// SuspendMode says (0 none, 1 standby, 2 hibernate, 3 power off), through
// systemd-logind unless a test installs another PowerService.

#include <cstdint>
#include <memory>
#include <string>

class PowerService;

// EWX_* flags, as the power-off request names them.
inline constexpr uint32_t EWX_LOGOFF = 0x00;
inline constexpr uint32_t EWX_REBOOT = 0x02;
inline constexpr uint32_t EWX_FORCE = 0x04;
inline constexpr uint32_t EWX_POWEROFF = 0x08;

// UI thread. Throws EInOutError when the task file cannot be written; no
// power action follows then. A refused power-off gets a fresh wake timer,
// armed again for the next task, and the user is told why.
void PerformPowerAction();

// How many power actions were performed (each PerformPowerAction counts).
uint64_t PowerActionCount();

// Power-off (EWX_POWEROFF) or reboot (EWX_REBOOT) through logind; true when
// the request was accepted. logind needs no privilege to be enabled first:
// whether the user may is polkit's decision. EWX_FORCE is implied, since no
// program can veto a non-interactive request.
bool ExitWindowsPrivileged(uint32_t flags);

// Why the last power request was refused.
const std::string& LastPowerError();

void SetPowerService(std::unique_ptr<PowerService> service);
PowerService& CurrentPowerService();

// Tells the user through the scheduler's view (no-op without one).
void SchedulerTellUser(const std::string& message);
