#pragma once

// The process runner: starts one external program at a time and reports, on
// the UI thread, when it has become idle and when it has ended.
//
// Linux mapping: a vfork-style clone and exec (stdin on /dev/null; stdout and
// stderr on /dev/null too, or on a pipe that the watcher reads without end
// and keeps no more of than a line, since a player on a full disk logs without end, at a pace that spares
// wake-ups while it talks on (components/AppRunOutput.h); every descriptor above 2 closed in the child); a pidfd
// watched by TAppRunnerSpyThread, so the end is seen the moment it happens and handed to the UI thread by a blocking
// queued call; TerminateProcess is SIGKILL through the pidfd. With no OnIdle handler the watcher sleeps in poll() until
// the process ends: it never polls on a timer.
//
// The child asks the kernel, before it execs the program, to send it
// ParentDeathSignal (SIGTERM) should this process die, so a recorder
// finishes its file even after a crash. The signal comes when the thread
// that called Run ends: Run is called on the UI thread, which lives as long
// as the process.

#include "components/AppRunOutput.h"

#include <QObject>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class TAppRunner;

// The watcher: one per runner, dormant between processes; its thread starts
// with the first process it watches.
class TAppRunnerSpyThread {
public:
    explicit TAppRunnerSpyThread(TAppRunner* runner);
    ~TAppRunnerSpyThread(); // ends and joins the thread (see TAppRunner::~TAppRunner)

    TAppRunner* Runner;
    std::atomic<uint32_t> ExitCode { 259 };

    // Starts the thread, once.
    void Start();
    // Wakes the thread so that it re-reads what it must watch.
    void Nudge();
    void Terminate();
    bool Join(int timeoutMs);

private:
    void Execute();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What Run started: the process id and its pidfd (-1 when none).
struct TProcessInfo {
    pid_t ProcessId = 0;
    int ProcessFd = -1;
};

class TAppRunner : public QObject {
    Q_OBJECT

public:
    static constexpr uint32_t StillActive = 259;

    explicit TAppRunner(QObject* owner = nullptr);
    // Ends the watcher without reports; a process still running is left running.
    ~TAppRunner() override;

    // The program to run; empty means Arguments[0].
    std::string ApplicationName;
    // The command line as a text, kept for the owner (logs, messages); Run
    // starts Arguments, which the owner splits from it.
    std::string CommandLine;
    std::vector<std::string> Arguments;
    // The child's environment; empty with InheritEnvironment true means ours.
    std::vector<std::string> Environment;
    bool InheritEnvironment = true;
    // Working folder of the child; empty means ours.
    std::string CurrentDirectory;
    // Signal the child gets should this process die (0: none).
    int ParentDeathSignal = SIGTERM;

    TProcessInfo ProcessInfo;
    bool ProcessIdle = false;
    bool ProcessEnded = false;
    uint32_t ExitCode = StillActive;
    // Why the last Run failed, for the owner to show.
    std::string LastError;

    std::function<void(TAppRunner*)> OnTerminated;
    // The program's own messages (stdout and stderr, one line at a time):
    // with OutputFilter set when Run is called they come through a pipe that
    // the watcher reads, and each line the filter takes (it runs on the
    // watcher thread) reaches OnOutputLine on the UI thread, at most
    // MaxOutputLines of them per process. Without a filter they go to /dev/null.
    static constexpr int MaxOutputLines = 64;
    std::function<bool(std::string_view line)> OutputFilter;
    std::function<void(TAppRunner*, const std::string& line)> OnOutputLine;
    // Idle reports cost a check every 100 ms, so they run only while set.
    void SetOnIdle(std::function<void(TAppRunner*)> handler);
    bool HasOnIdle() const;

    // Starts the program; true when the program itself was executed.
    bool Run();
    // True from a successful Run until the end report.
    bool Running() const { return ProcessInfo.ProcessFd >= 0 && !ProcessEnded; }
    // SIGKILL; exitCode is what ExitCode then reads. False when nothing runs.
    bool TerminateProcess(uint32_t exitCode);
    // Any other signal to the current process (SIGTERM asks a player to finish).
    bool SendSignal(int signalNumber);
    // Ends the current process at once (SIGKILL) and forgets it: it is reaped
    // quietly, as a replaced one, and no end report comes for it (not even
    // one already on its way). For a process started in vain. False when
    // nothing runs or its end was reported.
    bool Withdraw();

protected:
    virtual void DoIdle();
    virtual void DoTerminated();

private:
    friend class TAppRunnerSpyThread;

    // State shared with the watcher, under m_mutex.
    struct Watch {
        int pidFd = -1;
        pid_t pid = 0;
        uint64_t generation = 0;
        bool reaped = true;
        bool idleWanted = false;
        std::vector<int> orphans; // replaced processes still to be reaped
        ProgramOutput output; // the current process's messages
    };
    // Reads what the program wrote (watcher thread); false at its end.
    bool ReadOutput(uint64_t generation);
    void HandOutputLine(uint64_t generation, std::string line);
    void ReportIdle(uint64_t generation);
    void ReportEnd(uint64_t generation, uint32_t exitCode);

    mutable std::mutex m_mutex;
    Watch m_watch;
    std::function<void(TAppRunner*)> m_onIdle;
    uint32_t m_killExitCode = 0;
    bool m_killRequested = false;
    std::atomic<bool> m_destroying { false };
    std::unique_ptr<TAppRunnerSpyThread> SpyThread;
};
