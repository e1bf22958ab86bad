#pragma once

#include "platform/PowerService.h"

// systemd-logind on the system bus (org.freedesktop.login1): Manager.Suspend,
// Hibernate, PowerOff and Reboot, each with interactive = false, so that no
// authentication dialog can hold up an unattended recording schedule.
class LogindPower : public PowerService {
public:
    bool Suspend(PowerRefusal* refusal) override;
    bool Hibernate(PowerRefusal* refusal) override;
    bool PowerOff(PowerRefusal* refusal) override;
    bool Reboot(PowerRefusal* refusal) override;

private:
    bool call(const char* method, PowerRefusal* refusal);
};

// The cause of a refusal by its D-Bus error name (common ones have their own).
PowerFailure PowerFailureOfDBusError(const std::string& errorName);
