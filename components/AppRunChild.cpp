#include "components/AppRunChild.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The kernel's struct sigaction (x86-64 and the other 64-bit ABIs): a zeroed
// one is the default disposition.
struct KernelSignalAction {
    __sighandler_t handler = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    uint64_t mask = 0;
};

// The child between clone and exec: standard descriptors on /dev/null and
// nothing else of ours, its own process group (Ctrl+C in our terminal
// reaches Velnaro, whose close sequence then asks the recorder to finish),
// default signal dispositions, the parent-death signal, and the exec. It
// shares our memory, so it calls only system calls and never returns.
int ChildMain(void* argument)
{
    auto* start = static_cast<ChildStart*>(argument);
    // Our handlers must never run here: they would run in our memory. The
    // kernel call reaches every signal, also the two real-time ones the C
    // library keeps for itself (32 and 33, which its sigaction refuses):
    // the player starts with those at their defaults too.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        KernelSignalAction action {};
        if (signalNumber == SIGKILL || signalNumber == SIGSTOP
            || ::syscall(SYS_rt_sigaction, signalNumber, nullptr, &action, sizeof action.mask) != 0
            || action.handler == SIG_DFL) // most are: only the others cost a second call
            continue;
        const bool libraryOwn = signalNumber >= 32 && signalNumber < SIGRTMIN;
        const bool reset = action.handler != SIG_IGN || libraryOwn || signalNumber == SIGTERM || signalNumber == SIGINT
            || signalNumber == SIGHUP || signalNumber == SIGPIPE || signalNumber == SIGCHLD || signalNumber == SIGQUIT;
        if (reset) {
            const KernelSignalAction defaults {};
            ::syscall(SYS_rt_sigaction, signalNumber, &defaults, nullptr, sizeof defaults.mask);
        }
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    const int messages = start->outputFd >= 0 ? start->outputFd : out;
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(messages, 1) < 0 || ::dup2(messages, 2) < 0)
        goto failed;
    // Nothing of ours reaches the player, whatever a library forgot to mark.
    if (::close_range(3, ~0U, 0) != 0)
        goto failed;
    if (start->directory && ::chdir(start->directory) != 0)
        goto failed;
    if (::setpgid(0, 0) != 0)
        goto failed;
    if (start->deathSignal > 0) {
        // Should Velnaro die, the kernel asks the player to finish (a recorder
        // then completes its file). Set in the child itself, so no second
        // program is needed; the parent may have died before it took effect.
        if (::prctl(PR_SET_PDEATHSIG, start->deathSignal) != 0)
            goto failed;
        if (::getppid() != start->parent) {
            errno = ESRCH;
            goto failed;
        }
    }
    {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    ::execve(start->program, start->argv, start->envp);
failed:
    start->error = errno;
    ::_exit(127);
}

} // namespace

pid_t StartChild(ChildStart& start)
{
    constexpr size_t stackBytes = 64 * 1024;
    void* stack = ::mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        start.error = errno;
        return -1;
    }
    start.parent = ::getpid();
    start.error = 0;
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid
        = ::clone(ChildMain, static_cast<char*>(stack) + stackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::munmap(stack, stackBytes);
    if (pid < 0) {
        start.error = cloneError;
        return -1;
    }
    if (start.error != 0) {
        int ignored;
        ::waitpid(pid, &ignored, 0);
        return -1;
    }
    return pid;
}
