#pragma once

#include "core/Clock.h"

// A clock that stands still at the time a test sets; installed for its lifetime.
class MockClock : public Clock {
public:
    explicit MockClock(const QDateTime& time)
        : m_time(time)
    {
        Clock::setInstance(this);
    }
    ~MockClock() override { Clock::setInstance(nullptr); }

    void set(const QDateTime& time) { m_time = time; }
    void advanceMSecs(qint64 ms) { m_time = m_time.addMSecs(ms); }

protected:
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};
