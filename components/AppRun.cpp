#include "components/AppRun.h"

#include "components/AppRunChild.h"

#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/ExecutableSearch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD static_cast<idtype_t>(3)
#endif

namespace {

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); // always O_CLOEXEC
}

int pidfdSendSignal(int pidFd, int signalNumber)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0));
}

// Reaps the process behind a pidfd if it has ended; -1 while it runs.
int reapIfEnded(int pidFd, siginfo_t& info)
{
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PIDFD, static_cast<id_t>(pidFd), &info, WEXITED | WNOHANG) != 0)
        return errno == ECHILD ? 0 : -1; // reaped by someone else: counts as ended
    return info.si_pid != 0 ? 1 : -1;
}

// A process counts as idle when all its threads sleep (state S).
bool processIdle(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool idle = true;
    int threads = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string statPath = folder + "/" + entry->d_name + "/stat";
        const int fd = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        // "pid (comm) S ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr(buffer, ')');
        ++threads;
        if (!close || close[1] != ' ' || close[2] != 'S') {
            idle = false;
            break;
        }
    }
    ::closedir(dir);
    return idle && threads > 0;
}

} // namespace

// ---------------------------------------------------------------- watcher

struct TAppRunnerSpyThread::Impl {
    int wakeFd = -1;
    std::atomic<bool> terminate { false };
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread thread;
};

TAppRunnerSpyThread::TAppRunnerSpyThread(TAppRunner* runner)
    : Runner(runner)
    , d(std::make_unique<Impl>())
{
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void TAppRunnerSpyThread::Start()
{
    // The thread comes with the first process to watch: a runner that never
    // runs anything (most runs never view live) costs no thread.
    if (d->thread.joinable())
        return;
    d->thread = std::thread([this] {
        // Named, so that its wake-ups can be told from the others' (top -H, /proc).
        ::pthread_setname_np(::pthread_self(), "velnaro-watch");
        Execute();
        std::lock_guard<std::mutex> lock(d->doneMutex);
        d->done = true;
        d->doneChanged.notify_all();
    });
}

TAppRunnerSpyThread::~TAppRunnerSpyThread()
{
    Terminate();
    if (d->thread.joinable())
        d->thread.join();
    ::close(d->wakeFd);
}

void TAppRunnerSpyThread::Nudge()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeFd, &one, sizeof one);
}

void TAppRunnerSpyThread::Terminate()
{
    d->terminate = true;
    Nudge();
}

bool TAppRunnerSpyThread::Join(int timeoutMs)
{
    if (!d->thread.joinable())
        return true;
    std::unique_lock<std::mutex> lock(d->doneMutex);
    return d->doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return d->done; });
}

void TAppRunnerSpyThread::Execute()
{
    uint64_t idleGeneration = 0; // generation whose current idle spell was reported
    while (!d->terminate) {
        int pidFd = -1;
        pid_t pid = 0;
        uint64_t generation = 0;
        bool idleWanted = false;
        std::vector<int> orphans;
        int outputFd = -1;
        int outputDelayMs = 0;
        {
            std::lock_guard<std::mutex> lock(Runner->m_mutex);
            const TAppRunner::Watch& watch = Runner->m_watch;
            if (!watch.reaped) {
                pidFd = watch.pidFd;
                pid = watch.pid;
            }
            generation = watch.generation;
            idleWanted = watch.idleWanted;
            orphans = watch.orphans;
            outputFd = watch.output.Fd();
            if (outputFd >= 0)
                outputDelayMs = watch.output.DelayMs(SteadyMs());
        }
        // While the program talks on, its messages wait for their pace.
        const bool readOutput = outputFd >= 0 && outputDelayMs == 0;

        std::vector<pollfd> fds;
        fds.push_back({ d->wakeFd, POLLIN, 0 });
        // The program's messages come last, after the processes.
        if (pidFd >= 0)
            fds.push_back({ pidFd, POLLIN, 0 });
        for (int orphan : orphans)
            fds.push_back({ orphan, POLLIN, 0 });
        if (readOutput)
            fds.push_back({ outputFd, POLLIN, 0 });
        // Without an idle handler nothing needs a look until something happens.
        int timeout = pidFd >= 0 && idleWanted ? 100 : -1;
        if (outputFd >= 0 && !readOutput)
            timeout = timeout < 0 ? outputDelayMs : std::min(timeout, outputDelayMs);
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // never spin on a failing poll
        if (d->terminate)
            return;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(d->wakeFd, &count, sizeof count);
        }

        // Messages first: a process that has ended has said all it had to.
        if (readOutput && (fds.back().revents & (POLLIN | POLLHUP | POLLERR)))
            Runner->ReadOutput(generation);

        // Replaced processes are reaped quietly: their end is never reported.
        const size_t processesEnd = fds.size() - (readOutput ? 1 : 0);
        for (size_t i = pidFd >= 0 ? 2 : 1; i < processesEnd; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            siginfo_t info;
            if (reapIfEnded(fds[i].fd, info) >= 0) {
                std::lock_guard<std::mutex> lock(Runner->m_mutex);
                auto& list = Runner->m_watch.orphans;
                list.erase(std::remove(list.begin(), list.end(), fds[i].fd), list.end());
                ::close(fds[i].fd);
            }
        }

        if (pidFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            siginfo_t info;
            bool ended = false;
            {
                std::lock_guard<std::mutex> lock(Runner->m_mutex);
                TAppRunner::Watch& watch = Runner->m_watch;
                if (watch.generation == generation && !watch.reaped && reapIfEnded(pidFd, info) >= 0) {
                    watch.reaped = true;
                    ended = true;
                }
            }
            if (ended) {
                // What it wrote last is handed over before its end.
                if (outputFd >= 0)
                    while (Runner->ReadOutput(generation)) { }
                uint32_t code;
                if (info.si_code == CLD_EXITED)
                    code = static_cast<uint32_t>(info.si_status);
                else
                    code = 128u + static_cast<uint32_t>(info.si_status);
                ExitCode = code;
                Runner->ReportEnd(generation, code);
                continue;
            }
        }

        if (pidFd >= 0 && idleWanted && ready == 0) {
            if (processIdle(pid)) {
                if (idleGeneration != generation) {
                    idleGeneration = generation;
                    Runner->ReportIdle(generation);
                }
            } else if (idleGeneration == generation) {
                idleGeneration = 0; // busy again: the next idle spell is reported anew
                QMetaObject::invokeMethod(
                    Runner,
                    [runner = Runner, generation] {
                        std::lock_guard<std::mutex> lock(runner->m_mutex);
                        if (runner->m_watch.generation == generation)
                            runner->ProcessIdle = false;
                    },
                    Qt::QueuedConnection);
            }
        }
    }
}

// ---------------------------------------------------------------- runner

TAppRunner::TAppRunner(QObject* owner)
    : QObject(owner)
{
    SpyThread = std::make_unique<TAppRunnerSpyThread>(this);
}

TAppRunner::~TAppRunner()
{
    m_destroying = true;
    SpyThread->Terminate();
    // The watcher may be blocked in a hand-over to this (the UI) thread: serve
    // it (it returns at once while destroying) instead of waiting blindly.
    while (!SpyThread->Join(5))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    SpyThread.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int orphan : m_watch.orphans)
        ::close(orphan);
    if (m_watch.pidFd >= 0)
        ::close(m_watch.pidFd);
}

void TAppRunner::SetOnIdle(std::function<void(TAppRunner*)> handler)
{
    m_onIdle = std::move(handler);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watch.idleWanted = static_cast<bool>(m_onIdle);
    }
    SpyThread->Nudge();
}

bool TAppRunner::HasOnIdle() const
{
    return static_cast<bool>(m_onIdle);
}

bool TAppRunner::Run()
{
    ProcessIdle = false;
    ProcessEnded = false;
    ExitCode = StillActive;
    LastError.clear();
    m_killRequested = false;
    if (Arguments.empty() || Arguments[0].empty()) {
        LastError = Text("ui.player_no_program");
        return false;
    }
    std::string program = ApplicationName.empty() ? Arguments[0] : ApplicationName;
    // A bare name ("vlc", as a user may type it) is looked for on PATH, as a
    // command line would; exec would only try the current folder.
    if (program.find('/') == std::string::npos) {
        const std::string found = FindExecutableOnPath(program);
        if (!found.empty())
            program = found;
    }

    // Pointers into Arguments and Environment, which stay as they are until
    // the child has exec'd (exec copies them and changes nothing).
    std::vector<char*> argv;
    argv.reserve(Arguments.size() + 1);
    for (const std::string& text : Arguments)
        argv.push_back(const_cast<char*>(text.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (!InheritEnvironment || !Environment.empty()) {
        envp.reserve(Environment.size() + 1);
        for (const std::string& text : Environment)
            envp.push_back(const_cast<char*>(text.c_str()));
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    // The messages' pipe: its write end goes to the child only.
    int output[2] = { -1, -1 };
    if (OutputFilter)
        ProgramOutput::MakePipe(output[0], output[1]);

    ChildStart start;
    start.outputFd = output[1];
    start.program = program.c_str();
    start.argv = argv.data();
    start.envp = childEnvironment;
    start.directory = CurrentDirectory.empty() ? nullptr : CurrentDirectory.c_str();
    start.deathSignal = ParentDeathSignal;
    const pid_t pid = StartChild(start);
    if (output[1] >= 0)
        ::close(output[1]);
    if (pid < 0) {
        if (output[0] >= 0)
            ::close(output[0]);
        LastError = program + ": " + SystemErrorText(start.error);
        return false;
    }
    // The child has only begun its exec (vfork lets us go on at the switch of
    // memory, before the program is loaded). When the kernel has woken us on
    // the child's processor, let it finish first: what we do after a start
    // (the watcher, the scheduler's status, probe and end wake) can wait.
    ::sched_yield();

    const int pidFd = pidfdOpen(pid);
    if (pidFd < 0) {
        const int cause = errno;
        // Cannot watch it: ask it to go rather than leave it unwatched.
        ::kill(pid, SIGTERM);
        int ignored;
        ::waitpid(pid, &ignored, 0);
        if (output[0] >= 0)
            ::close(output[0]);
        LastError = Text("ui.player_unwatched", { SystemErrorText(cause) });
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_watch.pidFd >= 0) {
            if (m_watch.reaped)
                ::close(m_watch.pidFd);
            else
                m_watch.orphans.push_back(m_watch.pidFd);
        }
        m_watch.pidFd = pidFd;
        m_watch.pid = pid;
        m_watch.reaped = false;
        ++m_watch.generation;
        // A replaced process's last messages are dropped with it.
        m_watch.output.Attach(output[0], OutputFilter, MaxOutputLines);
        ProcessInfo.ProcessId = pid;
        ProcessInfo.ProcessFd = pidFd;
    }
    SpyThread->ExitCode = StillActive;
    SpyThread->Start();
    SpyThread->Nudge();
    return true;
}

bool TAppRunner::TerminateProcess(uint32_t exitCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_watch.pidFd < 0 || m_watch.reaped)
        return false;
    m_killRequested = true;
    m_killExitCode = exitCode;
    return pidfdSendSignal(m_watch.pidFd, SIGKILL) == 0;
}

bool TAppRunner::SendSignal(int signalNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_watch.pidFd < 0 || m_watch.reaped)
        return false;
    return pidfdSendSignal(m_watch.pidFd, signalNumber) == 0;
}

bool TAppRunner::Withdraw()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_watch.pidFd < 0 || ProcessEnded)
            return false;
        if (!m_watch.reaped) {
            pidfdSendSignal(m_watch.pidFd, SIGKILL);
            m_watch.orphans.push_back(m_watch.pidFd);
            m_watch.pidFd = -1;
            m_watch.reaped = true;
            ProcessInfo.ProcessFd = -1;
        }
        // Also when it has just ended: its end report on the way is dropped,
        // and so is what it still has to say.
        ++m_watch.generation;
        m_watch.output.Close();
    }
    ProcessEnded = true;
    ExitCode = 128u + SIGKILL;
    SpyThread->Nudge();
    return true;
}

bool TAppRunner::ReadOutput(uint64_t generation)
{
    std::vector<std::string> taken;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_watch.generation != generation)
            return false;
        more = m_watch.output.Read(taken, SteadyMs());
    }
    for (std::string& line : taken)
        HandOutputLine(generation, std::move(line));
    return more;
}

void TAppRunner::HandOutputLine(uint64_t generation, std::string line)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, line = std::move(line)] {
            if (m_destroying)
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_watch.generation != generation)
                    return;
            }
            if (OnOutputLine)
                OnOutputLine(this, line);
        },
        Qt::QueuedConnection);
}

void TAppRunner::ReportIdle(uint64_t generation)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (m_destroying)
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_watch.generation != generation)
                    return;
            }
            ProcessIdle = true;
            DoIdle();
        },
        Qt::BlockingQueuedConnection);
}

void TAppRunner::ReportEnd(uint64_t generation, uint32_t exitCode)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, exitCode] {
            if (m_destroying)
                return;
            {
                // An end that belongs to a replaced process is never reported.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_watch.generation != generation)
                    return;
            }
            ProcessEnded = true;
            ExitCode = m_killRequested && exitCode == 128u + SIGKILL ? m_killExitCode : exitCode;
            DoTerminated();
        },
        Qt::BlockingQueuedConnection);
}

void TAppRunner::DoIdle()
{
    if (m_onIdle)
        m_onIdle(this);
}

void TAppRunner::DoTerminated()
{
    if (OnTerminated)
        OnTerminated(this);
}
