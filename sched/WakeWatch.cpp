#include "sched/WakeWatch.h"

#include <QObject>
#include <QSocketNotifier>

WakeWatch::WakeWatch(Handler onWake)
    : m_onWake(std::move(onWake))
{
}

WakeWatch::~WakeWatch()
{
    SetTimer(nullptr);
}

void WakeWatch::SetTimer(std::unique_ptr<WakeTimer> timer)
{
    Cancel();
    if (m_notifier) {
        // This may run inside the notifier's own report (a timer that failed
        // is replaced there): it goes when the event loop is back.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_timer = std::move(timer);
    if (m_timer && m_timer->EventFd() >= 0) {
        m_notifier = new QSocketNotifier(m_timer->EventFd(), QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readable(); });
    }
}

bool WakeWatch::Arm(std::function<int64_t()> instant)
{
    Cancel();
    if (!m_timer)
        return false;
    m_instant = std::move(instant);
    m_timer->Arm(m_instant());
    m_pending = true;
    if (m_notifier)
        m_notifier->setEnabled(true);
    return true;
}

void WakeWatch::Cancel()
{
    m_pending = false;
    if (!m_timer)
        return;
    // Disarm also drops a firing not taken yet: it belongs to this arming.
    m_timer->Disarm();
    if (m_notifier)
        m_notifier->setEnabled(false);
}

void WakeWatch::readable()
{
    if (!m_timer || !m_pending)
        return;
    const WakeTimer::Event event = m_timer->TakeEvent();
    if (event == WakeTimer::Event::Nothing)
        return;
    if (event == WakeTimer::Event::ClockChanged) {
        // The clock was set or the computer resumed: the same local time may
        // be another instant now.
        m_timer->Arm(m_instant());
        return;
    }
    // Fired, or Failed (never taken as a firing): this arming is over.
    m_pending = false;
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_onWake(event);
}
