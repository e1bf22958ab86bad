#pragma once

// The power action after timed recordings: each timed stop waits the fixed
// pause (StopPauseMs) and then for its recorder to finish its file (an MP4
// is rewritten on close), on a thread of its own, and then hands the
// decision to the UI thread. The action is carried out once, by the last of
// the stops: not when Suspend was pressed meanwhile, and not while another
// recording runs (its own end brings the action, when it asked for one).

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// An eventfd that one side raises once and the other waits on.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    void Raise() const;
    // Waits until raised or the time is up; true when raised.
    bool Wait(int timeoutMs) const;

private:
    int m_fd;
};

// The UI thread's object that the hand-overs go to.
void SetPowerPauseContext(QObject* uiContext);

// After a timed stop: waits StopPauseMs, then for stop (at most
// RecorderFinishBound), then runs decide on the UI thread while this thread
// blocks. decide gets whether a power action was performed meanwhile.
void PausePowerAction(std::shared_ptr<StopSignal> stop, std::function<void(bool actedMeanwhile)> decide);

// The end of a run: pauses still waiting do nothing more.
void DropPowerPauses();

// Stop pauses in progress (their threads).
int PowerPausesAlive();
