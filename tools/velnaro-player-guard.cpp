// velnaro-player-guard PARENT-PID SIGNAL PROGRAM ARGV0 [ARGS...]
//
// Velnaro starts its players through this guard: it asks the kernel to send
// SIGNAL to this process when its parent dies, then executes PROGRAM with
// ARGV0 ARGS in its place (same process, so the pidfd and every later signal
// reach the player itself). posix_spawn cannot set the parent-death signal,
// and a recorder left running after a crash would never finish its file.
//
// A failed exec is reported as an errno value on descriptor 3, which the
// parent holds open to learn whether the program really started.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 5)
        return 127;
    const pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
    const int signalNumber = std::atoi(argv[2]);
    const bool reporting = ::fcntl(3, F_SETFD, FD_CLOEXEC) == 0;

    if (signalNumber > 0 && signalNumber < NSIG) {
        if (::prctl(PR_SET_PDEATHSIG, signalNumber) != 0)
            return 127;
        // The parent may have died before the request took effect.
        if (::getppid() != parent) {
            const int error = ESRCH;
            if (reporting) [[maybe_unused]]
                ssize_t n = ::write(3, &error, sizeof error);
            return 127;
        }
    }
    ::execv(argv[3], argv + 4);
    const int error = errno;
    if (reporting) [[maybe_unused]]
        ssize_t n = ::write(3, &error, sizeof error);
    return 127;
}
