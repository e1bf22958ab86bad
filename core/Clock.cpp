/*
 * Hands each request for the current time to the installed clock, by default the system one.
 */
#include "core/Clock.h"

namespace {
Clock systemClock;
Clock* activeClock = &systemClock;
} // namespace

QDateTime Clock::currentDateTime()
{
    return activeClock->now();
}

void Clock::setInstance(Clock* clock)
{
    activeClock = clock ? clock : &systemClock;
}

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}
