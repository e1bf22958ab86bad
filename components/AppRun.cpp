#include "components/AppRun.h"

#include "core/SystemErrorText.h"
#include "platform/ExecutableSearch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
    d->thread = std::thread([this] {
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
        }

        std::vector<pollfd> fds;
        fds.push_back({ d->wakeFd, POLLIN, 0 });
        if (pidFd >= 0)
            fds.push_back({ pidFd, POLLIN, 0 });
        for (int orphan : orphans)
            fds.push_back({ orphan, POLLIN, 0 });
        // Without an idle handler nothing needs a look until something happens.
        const int timeout = pidFd >= 0 && idleWanted ? 100 : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // never spin on a failing poll
        if (d->terminate)
            return;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(d->wakeFd, &count, sizeof count);
        }

        // Replaced processes are reaped quietly: their end is never reported.
        for (size_t i = pidFd >= 0 ? 2 : 1; i < fds.size(); ++i) {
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

std::string TAppRunner::GuardProgram()
{
    return FindHelperProgram("velnaro-player-guard");
}

bool TAppRunner::Run()
{
    ProcessIdle = false;
    ProcessEnded = false;
    ExitCode = StillActive;
    LastError.clear();
    m_killRequested = false;
    if (Arguments.empty() || Arguments[0].empty()) {
        LastError = "No program to run";
        return false;
    }
    std::string program = ApplicationName.empty() ? Arguments[0] : ApplicationName;
    // A bare name ("vlc", as a user may type it) is looked for on PATH, as a
    // command line would; posix_spawn and exec would only try the current folder.
    if (program.find('/') == std::string::npos) {
        const std::string found = FindExecutableOnPath(program);
        if (!found.empty())
            program = found;
    }
    const std::string guard = ParentDeathSignal != 0 ? GuardProgram() : std::string();

    std::vector<std::string> argvText;
    if (!guard.empty()) {
        argvText = { guard, std::to_string(::getpid()), std::to_string(ParentDeathSignal), program };
        argvText.insert(argvText.end(), Arguments.begin(), Arguments.end());
    } else {
        argvText = Arguments;
    }
    std::vector<char*> argv;
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText = Environment;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (!InheritEnvironment || !Environment.empty()) {
        for (std::string& text : envText)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    // The guard reports a failed exec through this pipe (EOF: it worked).
    int status[2] = { -1, -1 };
    if (!guard.empty() && ::pipe2(status, O_CLOEXEC) != 0) {
        LastError = SystemErrorText(errno);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!guard.empty())
        posix_spawn_file_actions_adddup2(&actions, status[1], 3);
    // Nothing of ours reaches the player, whatever a library forgot to mark.
    posix_spawn_file_actions_addclosefrom_np(&actions, guard.empty() ? 3 : 4);
    if (!CurrentDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, CurrentDirectory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT })
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own process group: Ctrl+C in our terminal reaches Velnaro, whose
    // close sequence then asks the recorder to finish.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(
        &pid, guard.empty() ? program.c_str() : guard.c_str(), &actions, &attributes, argv.data(), childEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status[1] >= 0)
        ::close(status[1]);
    if (spawned != 0) {
        LastError = program + ": " + SystemErrorText(spawned);
        if (status[0] >= 0)
            ::close(status[0]);
        return false;
    }
    if (status[0] >= 0) {
        int childErrno = 0;
        ssize_t n;
        do
            n = ::read(status[0], &childErrno, sizeof childErrno);
        while (n < 0 && errno == EINTR);
        ::close(status[0]);
        if (n == static_cast<ssize_t>(sizeof childErrno)) {
            int ignored;
            ::waitpid(pid, &ignored, 0);
            LastError = program + ": " + SystemErrorText(childErrno);
            return false;
        }
    }

    const int pidFd = pidfdOpen(pid);
    if (pidFd < 0) {
        // Cannot watch it: ask it to go rather than leave it unwatched.
        ::kill(pid, SIGTERM);
        int ignored;
        ::waitpid(pid, &ignored, 0);
        LastError = std::string("pidfd_open: ") + SystemErrorText(errno);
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
        ProcessInfo.ProcessId = pid;
        ProcessInfo.ProcessFd = pidFd;
    }
    SpyThread->ExitCode = StillActive;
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
