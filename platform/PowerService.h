#pragma once

#include <string>

// Why the system did not accept a power request: the cause, and the system's
// own (English) words for it. The layer that talks to the user puts it into
// the user's language (core/PowerRefusalText.h).
enum class PowerFailure {
    None,
    NoBus, // the system bus is not available
    NoLoginManager, // systemd-logind does not run
    NoAnswer, // it did not answer in time
    NotAllowed, // the system's policy refused it
    NeedsPassword, // the system asks for authentication first, which a scheduled action cannot give
    Other, // detail says what
};

struct PowerRefusal {
    PowerFailure failure = PowerFailure::None;
    std::string detail; // the D-Bus error's message (or name), empty when there is none
};

// Putting the computer to sleep or switching it off.
class PowerService {
public:
    virtual ~PowerService() = default;
    // Each returns once the request was accepted (the system then acts on
    // its own), or false with the cause in *refusal.
    virtual bool Suspend(PowerRefusal* refusal) = 0;
    virtual bool Hibernate(PowerRefusal* refusal) = 0;
    virtual bool PowerOff(PowerRefusal* refusal) = 0;
    virtual bool Reboot(PowerRefusal* refusal) = 0;
};
