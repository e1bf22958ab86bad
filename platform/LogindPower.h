#pragma once

#include "platform/PowerService.h"

// systemd-logind on the system bus (org.freedesktop.login1): Manager.Suspend,
// Hibernate, PowerOff and Reboot, each with interactive = false, so that no
// authentication dialog can hold up an unattended recording schedule.
class LogindPower : public PowerService {
public:
    bool Suspend(std::string* error) override;
    bool Hibernate(std::string* error) override;
    bool PowerOff(std::string* error) override;
    bool Reboot(std::string* error) override;

private:
    bool call(const char* method, std::string* error);
};
