/*
 * Holds back the power decision after a recording: a detached thread sleeps, waits a bounded time
 * for the stop signal, then runs the decision on the UI thread. The context must be set
 * beforehand, or the pause ends without deciding.
 */
#include "sched/PowerAfterRecordings.h"

#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

QObject* context = nullptr;
// Bumped by DropPowerPauses: hand-overs of an earlier run do nothing.
std::atomic<uint64_t> epoch { 1 };
std::atomic<int> alive { 0 };

void pauseThenDecide(
    std::shared_ptr<StopSignal> stop, std::function<void(bool)> decide, uint64_t actionsBefore, uint64_t started)
{
    // Counts the pause out on every return path, including the early one without a context.
    struct Alive {
        ~Alive() { --alive; }
    } counted;
    std::this_thread::sleep_for(std::chrono::milliseconds(StopPauseMs));
    stop->Wait(RecorderFinishBound());
    if (!context)
        return;
    // Runs on the UI thread while this thread blocks.
    QMetaObject::invokeMethod(
        context,
        [&] {
            // Tested on the UI thread just before deciding, so a drop or a closing during the
            // whole wait still takes effect.
            if (started != epoch || Closing)
                return;
            try {
                // True when another power action ran since this pause was requested.
                decide(PowerActionCount() != actionsBefore);
            } catch (const std::exception& error) {
                SchedulerTellUser(error.what());
            }
        },
        Qt::BlockingQueuedConnection);
}

} // namespace

StopSignal::StopSignal()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

StopSignal::~StopSignal()
{
    ::close(m_fd);
}

void StopSignal::Raise() const
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

bool StopSignal::Wait(int timeoutMs) const
{
    // The deadline is fixed once, so an interrupted poll resumes with the rest: 1000 ms
    // interrupted after 300 waits 700 more. A negative timeout waits without limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { m_fd, POLLIN, 0 };
        const int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, left.count())));
        // The counter is not read back, so the signal stays raised for later and parallel waits.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

void SetPowerPauseContext(QObject* uiContext)
{
    context = uiContext;
}

void PausePowerAction(std::shared_ptr<StopSignal> stop, std::function<void(bool actedMeanwhile)> decide)
{
    // Counted before the thread exists, so PowerPausesAlive cannot miss one that has yet to run.
    ++alive;
    std::thread(pauseThenDecide, std::move(stop), std::move(decide), PowerActionCount(), epoch.load()).detach();
}

void DropPowerPauses()
{
    ++epoch;
}

int PowerPausesAlive()
{
    return alive;
}
