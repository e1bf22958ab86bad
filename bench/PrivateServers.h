#pragma once

// The servers a benchmark starts for the programs it measures, each its own
// and ended with it: a private session bus (dbus-daemon) and, where built
// with xcb, a private X display (Xvfb) watched for the first window mapped.

#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef VELNARO_HAVE_XCB
#include <xcb/xcb.h>
#endif

// CLOCK_MONOTONIC in nanoseconds, the clock the programs report their first paint on.
inline long long MonotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A program that writes one line to the descriptor named in its command line
// (fdArgument stands for it) once it is ready: Xvfb's display number, the
// bus's address.
inline pid_t StartWithReadyLine(
    const std::vector<std::string>& command, const std::string& fdArgument, std::string& line)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        std::vector<std::string> words = command;
        for (std::string& word : words)
            if (const size_t at = word.find(fdArgument); at != std::string::npos)
                word.replace(at, fdArgument.size(), std::to_string(fds[1]));
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[512] = {};
    pollfd p { fds[0], POLLIN, 0 };
    const bool ready = ::poll(&p, 1, 10000) > 0 && ::read(fds[0], buffer, sizeof buffer - 1) > 0;
    ::close(fds[0]);
    if (!ready) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return pid;
}

struct SessionBus {
    pid_t pid = -1;
    std::string address;
    QTemporaryDir folder;

    bool start()
    {
        pid = StartWithReadyLine({ "dbus-daemon", "--session", "--nofork", "--print-address=@FD",
                                     "--address=unix:dir=" + folder.path().toStdString() },
            "@FD", address);
        if (pid < 0)
            return false;
        return true;
    }

    ~SessionBus()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

#ifdef VELNARO_HAVE_XCB
struct XServer {
    pid_t pid = -1;
    std::string display;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    bool start()
    {
        std::string number;
        pid = StartWithReadyLine(
            { "Xvfb", "-displayfd", "@FD", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" }, "@FD", number);
        if (pid < 0)
            return false;
        display = ":" + std::to_string(std::atoi(number.c_str()));
        connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        return true;
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

    // The monotonic time of the first map of a managed (not override-redirect) window.
    long long waitForMap(int timeoutMs)
    {
        const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
        const int fd = xcb_get_file_descriptor(connection);
        while (MonotonicNs() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return MonotonicNs();
            }
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, 5);
        }
        return -1;
    }

    ~XServer()
    {
        if (connection)
            xcb_disconnect(connection);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
};
#endif
