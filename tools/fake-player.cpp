// A stand-in for the player in the scheduler's tests and benchmarks.
//
// It appends one record to the file named by VELNARO_FAKE_PLAYER_LOG when it
// starts, and one line when it is asked to stop and when it ends:
//   start <pid> <CLOCK_REALTIME ns>
//   arg <argument>          (one line each, in order; argv[0] first)
//   env <NAME=value>        (one line each)
//   started <pid>
//   term <pid> <ns>         on SIGTERM
//   exit <pid> <ns>         right before it ends
// Newlines inside texts are written as "\n", backslashes as "\\".
//
// VELNARO_FAKE_PLAYER_TERM_DELAY_MS  time between SIGTERM and the end, as a
//                                     player rewriting an MP4 takes (default 0)
// VELNARO_FAKE_PLAYER_EXIT_AFTER_MS   end by itself after this time (default: never)
// VELNARO_FAKE_PLAYER_IGNORE_TERM     "1": never stop on SIGTERM
// VELNARO_FAKE_PLAYER_WRITE_FILE      keep this file open and append to it
//                                     every 100 ms, as a recorder does

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

long long nowNs()
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string escaped(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else if (*c == '\\')
            out += "\\\\";
        else
            out += *c;
    }
    return out;
}

void appendLog(const std::string& text)
{
    const char* path = std::getenv("VELNARO_FAKE_PLAYER_LOG");
    if (!path || !*path)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per record keeps records of two players apart.
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atol(text) : fallback;
}

timespec fromMs(long ms)
{
    timespec t {};
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    const long long started = nowNs();
    const std::string pid = std::to_string(::getpid());

    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigprocmask(SIG_BLOCK, &watched, nullptr);

    std::string record = "start " + pid + " " + std::to_string(started) + "\n";
    for (int i = 0; i < argc; ++i)
        record += "arg " + escaped(argv[i]) + "\n";
    for (char** e = environ; *e; ++e)
        record += "env " + escaped(*e) + "\n";
    record += "started " + pid + "\n";
    appendLog(record);

    const long exitAfter = envNumber("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", -1);
    const long termDelay = envNumber("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", 0);
    const bool ignoreTerm = envNumber("VELNARO_FAKE_PLAYER_IGNORE_TERM", 0) == 1;

    const long long deadline = exitAfter >= 0 ? started + exitAfter * 1000000LL : -1;
    const char* writeFile = std::getenv("VELNARO_FAKE_PLAYER_WRITE_FILE");
    const int output = writeFile && *writeFile ? ::open(writeFile, O_WRONLY | O_APPEND | O_CREAT, 0644) : -1;
    for (;;) {
        int got;
        if (output >= 0 && (deadline < 0 || deadline - nowNs() > 100000000LL)) {
            [[maybe_unused]] const ssize_t n = ::write(output, "recorded\n", 9);
            const timespec wait = fromMs(100);
            got = sigtimedwait(&watched, nullptr, &wait);
            if (got < 0)
                continue;
        } else if (deadline >= 0) {
            const long long left = deadline - nowNs();
            if (left <= 0)
                break;
            const timespec wait = fromMs(static_cast<long>(left / 1000000LL) + 1);
            got = sigtimedwait(&watched, nullptr, &wait);
            if (got < 0 && errno == EAGAIN)
                break;
        } else {
            got = sigwaitinfo(&watched, nullptr);
        }
        if (got == SIGTERM) {
            appendLog("term " + pid + " " + std::to_string(nowNs()) + "\n");
            if (ignoreTerm)
                continue;
            if (termDelay > 0) {
                const timespec wait = fromMs(termDelay);
                nanosleep(&wait, nullptr);
            }
            break;
        }
    }
    appendLog("exit " + pid + " " + std::to_string(nowNs()) + "\n");
    return 0;
}
