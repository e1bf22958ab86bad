#include "platform/ControlSocket.h"

#include "platform/DataFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int requestDeadlineMs = 5000;
constexpr int maxConnections = 32;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder exists as a real folder of this user with mode 0700, or is made so.
bool settleFolder(const std::string& folder, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = folder + ": not a folder of this user";
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool peerIsThisUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

std::string ControlSocketFolder()
{
    const std::string runtimeDir = RuntimeDirPath();
    if (!runtimeDir.empty())
        return runtimeDir + "/Velnaro";
    return "/tmp/Velnaro-" + std::to_string(::geteuid());
}

std::string ControlSocketPath()
{
    return ControlSocketFolder() + "/control.sock";
}

ControlServer::ControlServer(Handler handler, Refusal refusal, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_refusal(std::move(refusal))
{
}

ControlServer::~ControlServer()
{
    close();
}

bool ControlServer::listen(std::string& error)
{
    if (m_server)
        return true;
    const std::string folder = ControlSocketFolder();
    if (!settleFolder(folder, error))
        return false;
    const std::string path = ControlSocketPath();
    sockaddr_un address {};
    if (!fillAddress(path, address)) {
        error = path + ": the path is too long for a socket";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The caller holds the one-copy lock: a socket there is a dead copy's.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0
        || ::listen(fd, 16) != 0) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    struct stat info { };
    ::stat(path.c_str(), &info);
    m_inode = static_cast<unsigned long>(info.st_ino);
    m_path = path;
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(maxConnections);
    if (!m_server->listen(fd)) {
        error = path + ": " + m_server->errorString().toStdString();
        ::close(fd);
        delete m_server;
        m_server = nullptr;
        ::unlink(path.c_str());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::acceptConnections);
    return true;
}

void ControlServer::close()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
    // Only our own socket: never one a later copy has put there.
    struct stat info { };
    if (::stat(m_path.c_str(), &info) == 0 && static_cast<unsigned long>(info.st_ino) == m_inode)
        ::unlink(m_path.c_str());
}

void ControlServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
        serve(socket);
}

void ControlServer::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer of another user is told so, and nothing it sends is carried out.
    // Its request is still read first: a socket closed on unread data would
    // reach the peer as a reset instead of the answer.
    const bool allowed = peerIsThisUser(static_cast<int>(socket->socketDescriptor()));
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(requestDeadlineMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, deadline, allowed] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            if (buffer->size() > MaxControlMessageBytes)
                socket->abort();
            return;
        }
        deadline->stop();
        // One request per connection: anything after its line is ignored.
        disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        const QByteArray answer = allowed ? m_handler(buffer->left(end)) : m_refusal();
        socket->write(answer + '\n');
        socket->disconnectFromServer();
    });
}

ControlStatus SendControlRequest(const QByteArray& request, QByteArray& reply, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto remainingMs = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    sockaddr_un address {};
    if (!fillAddress(ControlSocketPath(), address))
        return ControlStatus::NoServer;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ControlStatus::NoServer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    // A connect to a Unix socket completes or fails at once (a full backlog
    // blocks; the send and receive deadlines below bound the rest).
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == EACCES || errno == EPERM ? ControlStatus::Refused : ControlStatus::NoServer;
    // The other way round too: only a copy of this user gets the command (a
    // /tmp fallback folder could have been put there by someone else).
    if (!peerIsThisUser(fd))
        return ControlStatus::Refused;

    QByteArray line = request + '\n';
    qsizetype sent = 0;
    while (sent < line.size()) {
        pollfd waiting { fd, POLLOUT, 0 };
        if (::poll(&waiting, 1, remainingMs()) <= 0)
            return ControlStatus::NoAnswer;
        const ssize_t n = ::send(fd, line.constData() + sent, static_cast<size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return ControlStatus::NoAnswer;
        if (n > 0)
            sent += n;
    }
    reply.clear();
    char chunk[4096];
    for (;;) {
        const qsizetype end = reply.indexOf('\n');
        if (end >= 0) {
            reply.truncate(end);
            return ControlStatus::Answered;
        }
        if (reply.size() > MaxControlMessageBytes * 16)
            return ControlStatus::NoAnswer;
        pollfd waiting { fd, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ControlStatus::NoAnswer;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Closed before a word: the copy was ending, and took nothing on.
        if (n == 0 && reply.isEmpty())
            return ControlStatus::NoServer;
        if (n <= 0)
            return ControlStatus::NoAnswer;
        reply.append(chunk, n);
    }
}
