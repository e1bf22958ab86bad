#pragma once

// Keeps the system from going to sleep by itself (idle) while Velnaro runs.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the lock unless it is held and alive; true when held afterwards.
    virtual bool EnsureHeld() = 0;
    virtual bool Held() const = 0;
    virtual void Release() = 0;
};
