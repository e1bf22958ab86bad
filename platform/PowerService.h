#pragma once

#include <string>

// Putting the computer to sleep or switching it off.
class PowerService {
public:
    virtual ~PowerService() = default;
    // Each returns once the request was accepted (the system then acts on
    // its own), or false with the reason in *error.
    virtual bool Suspend(std::string* error) = 0;
    virtual bool Hibernate(std::string* error) = 0;
    virtual bool PowerOff(std::string* error) = 0;
    virtual bool Reboot(std::string* error) = 0;
};
