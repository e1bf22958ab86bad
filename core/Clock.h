#pragma once

#include <QDateTime>

// Everything that reads "now" asks this clock, so that tests can set the time
// (23:59:59, a daylight-saving change) without waiting for it.
class Clock {
public:
    virtual ~Clock() = default;

    static QDateTime currentDateTime();

    // Installs a replacement clock (tests); nullptr restores the system clock.
    static void setInstance(Clock* clock);

protected:
    virtual QDateTime now() const;
};
