/*
 * Runs the wake timer in a child process joined to this one by a socket pair. The constructor
 * spawns the child and waits for its first line; Arm and Disarm then write request lines, and
 * TakeEvent drains the socket into m_input and interprets the whole lines in it. m_sequence ties
 * the two directions together: each arming or disarming raises it, and a report carrying another
 * number is dropped. Once TakeEvent has found the stream ended with nothing to report, m_failed
 * makes later sends and events fail at once.
 */
#include "platform/WakeTimerHelper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

WakeTimerHelper::WakeTimerHelper(const std::vector<std::string>& command)
{
    if (command.empty()) {
        m_error = WakeCauseNoHelper;
        return;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal mask survives exec, so signals blocked in the calling thread would stay blocked in
    // the helper without this empty one.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // argv needs writable char pointers; they point into this copy, which must stay unchanged
    // until the spawn.
    std::vector<std::string> text = command;
    std::vector<char*> argv;
    for (std::string& part : text)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number instead of setting errno, and searches no PATH, so
    // command[0] has to be a path.
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        m_pid = 0;
        m_error = command[0] + ": " + std::strerror(spawned);
        return;
    }
    // readAvailable reads until the socket would block, so the socket must be non-blocking before
    // the first call.
    m_socket = pair[0];
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);

    // The first line says whether the helper holds an alarm timer.
    for (int waited = 0; waited < 50 && m_input.find('\n') == std::string::npos; ++waited) {
        // At most 50 waits of 100 ms, about five seconds, for a silent child; a closed stream ends
        // the waiting early.
        pollfd fd { m_socket, POLLIN, 0 };
        if (::poll(&fd, 1, 100) > 0 && !readAvailable())
            break;
    }
    const auto end = m_input.find('\n');
    const std::string first = end == std::string::npos ? std::string() : m_input.substr(0, end);
    if (end != std::string::npos)
        m_input.erase(0, end + 1);
    if (first == "ready") {
        m_ready = true;
    } else {
        m_error = first.rfind("error ", 0) == 0 ? std::strerror(std::atoi(first.c_str() + 6)) : WakeCauseHelperSilent;
    }
}

WakeTimerHelper::~WakeTimerHelper()
{
    if (m_socket >= 0)
        ::close(m_socket); // the helper ends at the end of its input
    if (m_pid > 0) {
        int status;
        // The child gets 100 rounds of 10 ms, about a second, to end by itself before it is
        // killed; waitpid also reaps it, so no zombie stays.
        for (int waited = 0; waited < 100; ++waited) {
            if (::waitpid(m_pid, &status, WNOHANG) != 0)
                return;
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

bool WakeTimerHelper::send(const std::string& line)
{
    if (m_socket < 0 || m_failed)
        return false;
    // MSG_NOSIGNAL: a helper that died must not take Velnaro with it (SIGPIPE).
    const ssize_t n = ::send(m_socket, line.data(), line.size(), MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(line.size());
}

bool WakeTimerHelper::Arm(int64_t realtimeNs)
{
    ++m_sequence;
    return send("arm " + std::to_string(m_sequence) + " " + std::to_string(realtimeNs) + "\n");
}

void WakeTimerHelper::Disarm()
{
    ++m_sequence; // whatever comes for an earlier arming is stale now
    send("disarm\n");
}

bool WakeTimerHelper::readAvailable()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_input.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

WakeTimer::Event WakeTimerHelper::TakeEvent()
{
    if (m_socket < 0 || m_failed)
        return Event::Failed;
    const bool open = readAvailable();
    Event result = Event::Nothing;
    size_t end;
    // Only whole lines are taken; the start of an unfinished one stays in m_input until the next
    // call.
    while ((end = m_input.find('\n')) != std::string::npos) {
        const std::string line = m_input.substr(0, end);
        m_input.erase(0, end + 1);
        const auto blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string word = line.substr(0, blank);
        const uint64_t sequence = std::strtoull(line.c_str() + blank + 1, nullptr, 10);
        if (sequence != m_sequence)
            continue;
        if (word == "fired")
            result = Event::Fired;
        else if (word == "changed" && result != Event::Fired)
            result = Event::ClockChanged;
    }
    // A report that came just before the stream ended is still delivered; the failure then shows
    // on the next call.
    if (!open && result == Event::Nothing) {
        m_failed = true;
        return Event::Failed;
    }
    return result;
}
