// velnaro-wake-helper: holds a CLOCK_REALTIME_ALARM timer for Velnaro.
//
// An ordinary user may not create an alarm timer (CAP_WAKE_ALARM); this small
// program, installed with `setcap cap_wake_alarm+ep`, holds one and is driven
// over its standard input and output (one socket), one line each:
//   in:  "arm SEQ NS"   fire at NS nanoseconds since the epoch (CLOCK_REALTIME)
//        "disarm"
//   out: "ready" once the timer exists, or "error ERRNO" and the end
//        "fired SEQ"    the armed instant came
//        "changed SEQ"  the clock jumped (set, resume): Velnaro arms again
// It ends when its input ends, so it never outlives Velnaro. Plain C++ without
// Qt: the capability should come with as little code as possible. It takes no
// other input and touches no files.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

bool say(const std::string& line)
{
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main()
{
    // Nothing this program starts could keep the capability.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const int timer = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0) {
        say("error " + std::to_string(errno));
        return 1;
    }
    if (!say("ready"))
        return 1;

    std::string input;
    uint64_t sequence = 0;
    bool armed = false;
    int64_t instant = 0;
    for (;;) {
        pollfd fds[2] = { { 0, POLLIN, 0 }, { timer, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            const ssize_t n = ::read(timer, &count, sizeof count);
            if (n == static_cast<ssize_t>(sizeof count) && count > 0 && armed) {
                armed = false;
                say("fired " + std::to_string(sequence));
            } else if (n < 0 && errno == ECANCELED && armed) {
                say("changed " + std::to_string(sequence));
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0; // Velnaro has gone
            input.append(buffer, static_cast<size_t>(n));
            if (input.size() > 4096)
                return 1; // not our protocol
            size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                itimerspec spec {};
                unsigned long long seq = 0;
                long long ns = 0;
                if (std::sscanf(line.c_str(), "arm %llu %lld", &seq, &ns) == 2) {
                    sequence = seq;
                    instant = ns > 0 ? ns : 1;
                    spec.it_value.tv_sec = static_cast<time_t>(instant / 1000000000LL);
                    spec.it_value.tv_nsec = static_cast<long>(instant % 1000000000LL);
                    armed = ::timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
                } else if (line == "disarm") {
                    armed = false;
                    ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
                }
            }
        }
    }
}
