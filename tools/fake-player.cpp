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
// VELNARO_FAKE_PLAYER_WRITE           "1": write to the output file of its
//                                     stream-output chain, 2 KiB every 200 ms,
//                                     as a recorder would (default: nothing)
// VELNARO_FAKE_PLAYER_WRITE_FOR_MS    stop writing after this time, running on
//                                     (a stream that stops; default: never)
// VELNARO_FAKE_PLAYER_SAY             lines ("|" between them) written to
//                                     stderr at the start, as VLC's messages

#include <algorithm>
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

// The output file of a record command: dst= (dst-video= for elementary
// streams) in the ":sout=" chain, or ":demuxdump-file=". Plain and double-
// quoted names as the tests use them.
std::string outputPath(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(":demuxdump-file=", 0) == 0)
            return arg.substr(16);
        if (arg.rfind(":sout=", 0) != 0)
            continue;
        size_t at = arg.rfind("dst-video=");
        at = at != std::string::npos ? at + 10 : arg.rfind("dst=");
        if (at == std::string::npos)
            return {};
        if (arg.compare(at, 4, "dst=") == 0)
            at += 4;
        std::string path;
        if (arg[at] == '"') {
            for (size_t k = at + 1; k < arg.size() && arg[k] != '"'; ++k) {
                if (arg[k] == '\\' && k + 1 < arg.size())
                    ++k;
                path += arg[k];
            }
        } else {
            path = arg.substr(at, arg.find_first_of(",}", at) - at);
        }
        return path;
    }
    return {};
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

    if (const char* say = std::getenv("VELNARO_FAKE_PLAYER_SAY"); say && *say) {
        std::string lines = say;
        for (char& c : lines)
            if (c == '|')
                c = '\n';
        lines += '\n';
        [[maybe_unused]] const ssize_t n = ::write(2, lines.data(), lines.size());
    }

    const long exitAfter = envNumber("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS", -1);
    const long termDelay = envNumber("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", 0);
    const bool ignoreTerm = envNumber("VELNARO_FAKE_PLAYER_IGNORE_TERM", 0) == 1;

    const long long deadline = exitAfter >= 0 ? started + exitAfter * 1000000LL : -1;
    const bool write = envNumber("VELNARO_FAKE_PLAYER_WRITE", 0) == 1;
    const long writeFor = envNumber("VELNARO_FAKE_PLAYER_WRITE_FOR_MS", -1);
    const std::string output = write ? outputPath(argc, argv) : std::string();
    int outputFd = output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const std::string chunk(2048, 'G');
    constexpr long writeEveryMs = 200;
    for (;;) {
        int got;
        const bool writing = outputFd >= 0 && (writeFor < 0 || nowNs() < started + writeFor * 1000000LL);
        if (writing) {
            [[maybe_unused]] const ssize_t n = ::write(outputFd, chunk.data(), chunk.size());
        }
        long waitMs = writing ? writeEveryMs : -1;
        if (deadline >= 0) {
            const long long left = deadline - nowNs();
            if (left <= 0)
                break;
            const long leftMs = static_cast<long>(left / 1000000LL) + 1;
            waitMs = waitMs < 0 ? leftMs : std::min(waitMs, leftMs);
        }
        if (waitMs >= 0) {
            const timespec wait = fromMs(waitMs);
            got = sigtimedwait(&watched, nullptr, &wait);
            if (got < 0 && errno == EAGAIN)
                continue;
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
    if (outputFd >= 0)
        ::close(outputFd);
    appendLog("exit " + pid + " " + std::to_string(nowNs()) + "\n");
    return 0;
}
