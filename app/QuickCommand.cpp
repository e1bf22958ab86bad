/*
 * Gives a command to the running copy over its Unix socket with plain system calls and no Qt. The
 * arguments are first made independent of the current folder, then written as one JSON line, sent,
 * and the one-line answer is printed. File paths have to be settled before the request is built,
 * since the request carries the arguments as they are then. Whatever cannot be settled here comes
 * back as false or as a status, which the full client can take over.
 */
#include "app/QuickCommand.h"

#include "app/QuickJson.h"
#include "platform/OwnNote.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The commands the running copy carries out, by their first argument.
constexpr const char* copyCommands[] = { "--list", "--add", "--remove", "--record", "--stop", "--check", "--history",
    "--record-programme", "--rules", "--explain" };
// As platform/ControlSocket.h: an answer line is at most this long, and
// longer than 16 times that it is cut.
constexpr size_t maxReplyBytes = 16 * 64 * 1024;

bool absolute(const char* path)
{
    return path && path[0] == '/';
}

// A path as Qt's home folder gives it: no "//", no "." or ".." part, no
// trailing "/". Anything else is left to the full client.
bool clean(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return false;
    // The two ends_with tests catch a last part that no slash follows: "/home/u/.." holds no
    // "/../" but is still refused.
    return path.find("//") == std::string::npos && path.find("/./") == std::string::npos
        && path.find("/../") == std::string::npos && !path.ends_with("/.") && !path.ends_with("/..");
}

// The data folder's path (platform/DataFolder.h) without its trailing "/".
bool dataFolder(std::string& folder)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (absolute(data)) {
        folder = std::string(data) + "/Velnaro";
    } else {
        const char* home = std::getenv("HOME");
        // Without a usable HOME the folder stays unknown, firstCandidate() gives an empty path,
        // and SendQuickRequest() reports no server before it opens a socket.
        if (!absolute(home) || !clean(home))
            return false;
        folder = std::string(home) + "/.local/share/Velnaro";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return true;
}

// The first line of the lock's note: where the running copy listens.
std::string notedPath(const std::string& folder)
{
    const std::string note = ReadOwnNote(folder + "/Velnaro.socket");
    // A note without a line break is taken whole, as find() then gives npos.
    return note.substr(0, note.find('\n'));
}

// The path the full client tries first; empty when only it can tell.
std::string firstCandidate()
{
    std::string folder;
    if (!dataFolder(folder))
        return {};
    const std::string noted = notedPath(folder);
    // A note that is there decides alone: if its path is not absolute the result is empty, and the
    // runtime folder is not tried instead.
    if (!noted.empty())
        return noted[0] == '/' ? noted : std::string();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!absolute(runtime))
        return {};
    return std::string(runtime) + "/Velnaro/control.sock";
}

// The kernel supplies these credentials, so the other side cannot choose them; a failed or short
// reply counts as another user.
bool peerIsThisUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

// Turns "--file sub/a.txt" given in /home/u into "/home/u/sub/a.txt", and keeps the prefix of the
// "--file=" form. Names without a slash and absolute paths stay as they are. The search begins at
// 1 because the first argument is the command itself. False means that the current folder could
// not be read; it is read at the first path that needs it, so no argument has been changed by
// then.
bool WithAbsoluteFile(std::vector<std::string>& arguments)
{
    std::string current;
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string* value = nullptr;
        size_t prefix = 0;
        if (arguments[i] == "--file" && i + 1 < arguments.size()) {
            // Stepping on to the value here keeps it from being read as an option in the next
            // round.
            value = &arguments[++i];
        } else if (arguments[i].starts_with("--file=")) {
            value = &arguments[i];
            prefix = std::strlen("--file=");
        }
        if (!value)
            continue;
        const std::string path = value->substr(prefix);
        if (path.find('/') == std::string::npos || path[0] == '/')
            continue;
        if (current.empty()) {
            // With a null buffer getcwd() allocates the result, hence the free() below.
            char* folder = ::getcwd(nullptr, 0);
            if (!folder)
                return false;
            current = folder;
            std::free(folder);
            if (current.back() != '/')
                current += '/';
        }
        *value = value->substr(0, prefix) + current + path;
    }
    return true;
}

bool GoesToRunningCopy(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    const std::string& first = arguments.front();
    // Only --add is also taken with its value attached; the other commands must match exactly.
    if (first.starts_with("--add="))
        return true;
    return std::any_of(
        std::begin(copyCommands), std::end(copyCommands), [&first](const char* name) { return first == name; });
}

// Adds no line break: SendQuickRequest() appends the one that ends the request.
std::string QuickCommandRequest(const std::vector<std::string>& arguments)
{
    std::string line = "{\"v\":1,\"kind\":\"command\",\"args\":[";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ',';
        line += JsonBytesValue(arguments[i]);
    }
    return line + "]}";
}

VelnaroQuickStatus SendQuickRequest(const std::string& request, std::string& answer, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers sending and receiving together, so an answer that trickles in cannot
    // extend the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto remainingMs = [&] {
        // Kept at 0 or above, because poll() takes a negative timeout as waiting without end.
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    const std::string path = firstCandidate();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one that exactly fills sun_path is already
    // too long.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return VelnaroQuickNoServer;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return VelnaroQuickNoServer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == EACCES || errno == EPERM ? VelnaroQuickRefused : VelnaroQuickNoServer;
    // Only a copy of this user gets the command.
    if (!peerIsThisUser(fd))
        return VelnaroQuickRefused;

    const std::string line = request + '\n';
    size_t sent = 0;
    while (sent < line.size()) {
        pollfd waiting { fd, POLLOUT, 0 };
        if (::poll(&waiting, 1, remainingMs()) <= 0)
            return VelnaroQuickNoAnswer;
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end
        // the process. A send may take only part of the line, so the loop goes on from sent.
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return VelnaroQuickNoAnswer;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    answer.clear();
    // Once a byte came, the request may have been carried out.
    const auto cut
        = [&answer](VelnaroQuickStatus beforeAWord) { return answer.empty() ? beforeAWord : VelnaroQuickMaybeDone; };
    char chunk[4096];
    for (;;) {
        // Looked for before the size limit, so a line completed by the last chunk still counts.
        // The line break and anything after it are dropped.
        const size_t end = answer.find('\n');
        if (end != std::string::npos) {
            answer.resize(end);
            return VelnaroQuickAnswered;
        }
        if (answer.size() > maxReplyBytes)
            return VelnaroQuickMaybeDone;
        pollfd waiting { fd, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return cut(VelnaroQuickNoAnswer);
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return cut(VelnaroQuickNoServer);
        answer.append(chunk, static_cast<size_t>(n));
    }
}

// False means that nothing was printed, so the caller can still hand the same answer to the full
// client.
bool PrintQuickAnswer(const std::string& answer)
{
    std::string out;
    std::string err;
    if (!ReadDoneAnswer(answer, out, err))
        return false;
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    // Each line of the messages as "velnaro: ...", as the full client writes them.
    size_t begin = 0;
    while (begin < err.size()) {
        size_t end = err.find('\n', begin);
        if (end == std::string::npos)
            end = err.size();
        std::fprintf(stderr, "velnaro: %s\n", err.substr(begin, end - begin).c_str());
        // Steps over the line break, so "a\nb\n" gives two lines and no empty third.
        begin = end + 1;
    }
    return true;
}
