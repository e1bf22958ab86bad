#include "platform/ControlSocket.h"

#include "platform/DataFolder.h"
#include "platform/SingleInstanceLock.h"
#include "platform/TestHooks.h"

#include <QDir>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int requestDeadlineMs = 5000;
constexpr int maxConnections = 32;
constexpr int acceptRetryMs = 200;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The server's first byte: see the protocol in the header.
constexpr char answerOpening = '{';

std::string tmpFolder()
{
    return "/tmp/Velnaro-" + std::to_string(::geteuid());
}

// $XDG_CACHE_HOME/Velnaro/run: inside the user's own home, where no other
// user can put anything first.
std::string privateFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string home = cache && cache[0] == '/' ? std::string(cache) : QDir::homePath().toStdString() + "/.cache";
    return home + "/Velnaro/run";
}

bool isOwnFolder(const std::string& folder)
{
    struct stat info { };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The folder exists as a real folder of this user with mode 0700, or is made so.
bool settleFolder(const std::string& folder, std::string& error)
{
    if (folder == privateFolder())
        QDir().mkpath(QString::fromStdString(folder.substr(0, folder.rfind('/'))));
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

// Whether a server of this user listens at path now (a full backlog counts).
bool listenedOn(const std::string& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const bool live = connected ? peerIsThisUser(fd) : errno == EAGAIN;
    ::close(fd);
    return live;
}

} // namespace

std::string ControlSocketFolder()
{
    const std::string runtimeDir = RuntimeDirPath();
    if (!runtimeDir.empty())
        return runtimeDir + "/Velnaro";
    return tmpFolder();
}

std::string ControlSocketPath()
{
    return ControlSocketFolder() + "/control.sock";
}

std::vector<std::string> ControlSocketCandidates()
{
    std::vector<std::string> paths;
    const auto add = [&paths](const std::string& path) {
        if (!path.empty() && path[0] == '/' && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    };
    const std::string note = SingleInstanceLock::readNote();
    add(note.substr(0, note.find('\n')));
    // A folder in /tmp that another user made first is not where we listen.
    if (ControlSocketFolder() != tmpFolder() || isOwnFolder(tmpFolder()))
        add(ControlSocketPath());
    add(privateFolder() + "/control.sock");
    return paths;
}

bool ControlSocketAnswers()
{
    for (const std::string& path : ControlSocketCandidates())
        if (listenedOn(path))
            return true;
    return false;
}

// One accepted connection: reads the request line (bounded in size and time),
// then writes the answer without blocking the UI thread and closes.
class ControlConnection : public QObject {
public:
    ControlConnection(int fd, ControlServer* server)
        : QObject(server)
        , m_server(server)
        , m_fd(fd)
        // A peer of another user is told so, and nothing it sends is carried
        // out. Its request is still read first: a socket closed on unread data
        // would reach the peer as a reset instead of the answer.
        , m_allowed(peerIsThisUser(fd))
        , m_reader(fd, QSocketNotifier::Read, this)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { end(); });
        m_deadline.start(requestDeadlineMs);
        connect(&m_reader, &QSocketNotifier::activated, this, [this] { readRequest(); });
    }

    ~ControlConnection() override
    {
        // The notifiers let go of the descriptor before it is closed.
        delete m_writer;
        m_reader.setEnabled(false);
        ::close(m_fd);
        m_server->connectionEnded();
    }

private:
    void readRequest()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // Gone before its line was complete, or broken.
            if (n <= 0) {
                end();
                return;
            }
            m_buffer.append(chunk, n);
            const qsizetype lineEnd = m_buffer.indexOf('\n');
            if (lineEnd >= 0) {
                answer(m_buffer.left(lineEnd));
                return;
            }
            if (m_buffer.size() > MaxControlMessageBytes) {
                end();
                return;
            }
        }
    }

    void answer(const QByteArray& request)
    {
        // One request per connection: anything after its line is ignored.
        m_reader.setEnabled(false);
        m_deadline.stop();
        // The answer's first byte goes before the request is carried out; a
        // peer already gone gets nothing carried out.
        if (::send(m_fd, &answerOpening, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) {
            end();
            return;
        }
        const QPointer<ControlConnection> alive(this);
        if (m_allowed && m_server->m_later) {
            const auto reply = [alive](const QByteArray& line) {
                if (alive)
                    alive->sendAnswer(line);
            };
            if (m_server->m_later(request, reply))
                return;
        }
        const QByteArray line = m_allowed ? m_server->m_handler(request) : m_server->m_refusal();
        if (!alive)
            return;
        sendAnswer(line);
    }

    void sendAnswer(const QByteArray& line)
    {
        StopHereForTests("VELNARO_TEST_END_BEFORE_ANSWER");
        m_buffer = (line.startsWith(answerOpening) ? line.mid(1) : line) + '\n';
        m_sent = 0;
        // A peer that does not take its answer in time is dropped as well.
        m_deadline.start(requestDeadlineMs);
        writeAnswer();
    }

    void writeAnswer()
    {
        while (m_sent < m_buffer.size()) {
            const ssize_t n = ::send(m_fd, m_buffer.constData() + m_sent, static_cast<size_t>(m_buffer.size() - m_sent),
                MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!m_writer) {
                    m_writer = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                    connect(m_writer, &QSocketNotifier::activated, this, [this] { writeAnswer(); });
                }
                return;
            }
            if (n <= 0) {
                end();
                return;
            }
            m_sent += n;
        }
        // Whatever the peer sent after its line is taken off first, so that
        // closing does not turn into a reset before it has read the answer.
        char chunk[4096];
        for (int i = 0; i < MaxControlMessageBytes / int(sizeof chunk); ++i)
            if (::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0)
                break;
        end();
    }

    void end()
    {
        m_deadline.stop();
        m_reader.setEnabled(false);
        if (m_writer)
            m_writer->setEnabled(false);
        deleteLater();
    }

    ControlServer* m_server;
    int m_fd;
    bool m_allowed;
    QSocketNotifier m_reader;
    QSocketNotifier* m_writer = nullptr;
    QTimer m_deadline;
    QByteArray m_buffer;
    qsizetype m_sent = 0;
};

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
    if (m_fd >= 0)
        return true;
    m_anotherListens = false;
    for (const std::string& folder : { ControlSocketFolder(), privateFolder() }) {
        if (!settleFolder(folder, error))
            continue;
        const std::string path = folder + "/control.sock";
        sockaddr_un address {};
        if (!fillAddress(path, address)) {
            error = path + ": the path is too long for a socket";
            continue;
        }
        // Never another copy's socket: that copy still runs, and this one must not.
        if (listenedOn(path)) {
            error = path + ": another copy of Velnaro listens here";
            m_anotherListens = true;
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        // The caller holds the one-copy lock and nobody listens: a socket there is a dead copy's.
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        struct stat info { };
        ::stat(path.c_str(), &info);
        m_inode = static_cast<unsigned long>(info.st_ino);
        m_path = path;
        m_fd = fd;
        m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_acceptNotifier, &QSocketNotifier::activated, this, &ControlServer::acceptConnections);
        return true;
    }
    return false;
}

bool ControlServer::intact() const
{
    struct stat info { };
    return m_fd < 0 || (::lstat(m_path.c_str(), &info) == 0 && static_cast<unsigned long>(info.st_ino) == m_inode);
}

bool ControlServer::listenAgain(std::string& error)
{
    // Only the listening socket goes; connections being served stay.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    return listen(error);
}

void ControlServer::close()
{
    if (m_fd < 0)
        return;
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    // Connections still open end with the server, as they did with Qt's.
    for (ControlConnection* connection : findChildren<ControlConnection*>(Qt::FindDirectChildrenOnly))
        delete connection;
    // Only our own socket: never one a later copy has put there.
    struct stat info { };
    if (::stat(m_path.c_str(), &info) == 0 && static_cast<unsigned long>(info.st_ino) == m_inode)
        ::unlink(m_path.c_str());
}

void ControlServer::acceptConnections()
{
    while (m_connections < maxConnections) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or the like: look again a little later
                // instead of spinning on a socket that stays readable.
                m_acceptNotifier->setEnabled(false);
                QTimer::singleShot(acceptRetryMs, this, [this] {
                    if (m_acceptNotifier && m_connections < maxConnections)
                        m_acceptNotifier->setEnabled(true);
                });
            }
            return;
        }
        ++m_connections;
        new ControlConnection(fd, this);
    }
    // Enough at once: the rest wait in the backlog until one ends.
    m_acceptNotifier->setEnabled(false);
}

void ControlServer::connectionEnded()
{
    --m_connections;
    if (m_acceptNotifier && !m_acceptNotifier->isEnabled() && m_connections < maxConnections)
        m_acceptNotifier->setEnabled(true);
}

namespace {

ControlStatus sendTo(const std::string& path, const QByteArray& request, QByteArray& reply, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto remainingMs = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    sockaddr_un address {};
    if (!fillAddress(path, address))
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
    // Once a byte came, the request may have been carried out: from then on
    // an answer that does not come whole is never "no server".
    const auto cut
        = [&reply](ControlStatus beforeAWord) { return reply.isEmpty() ? beforeAWord : ControlStatus::MaybeDone; };
    char chunk[4096];
    for (;;) {
        const qsizetype end = reply.indexOf('\n');
        if (end >= 0) {
            reply.truncate(end);
            return ControlStatus::Answered;
        }
        if (reply.size() > MaxControlMessageBytes * 16)
            return ControlStatus::MaybeDone;
        pollfd waiting { fd, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return cut(ControlStatus::NoAnswer);
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Closed (or reset) before a word: the copy was ending, or was
        // killed before it began, and carried out nothing.
        if (n <= 0)
            return cut(ControlStatus::NoServer);
        reply.append(chunk, n);
    }
}

} // namespace

ControlStatus SendControlRequest(
    const QByteArray& request, QByteArray& reply, int timeoutMs, const std::string& skipPath)
{
    // The first path where a server of this user takes the connection is the
    // one; a refusal counts only when no other path has a server.
    ControlStatus result = ControlStatus::NoServer;
    for (const std::string& path : ControlSocketCandidates()) {
        if (path == skipPath)
            continue;
        const ControlStatus status = sendTo(path, request, reply, timeoutMs);
        if (status == ControlStatus::Refused) {
            result = status;
            continue;
        }
        if (status != ControlStatus::NoServer)
            return status;
    }
    return result;
}
