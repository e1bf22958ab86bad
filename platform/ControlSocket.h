#pragma once

// The control socket: the running copy of Velnaro (window or headless)
// answers commands of the command line over a Unix stream socket that only
// its user can reach: $XDG_RUNTIME_DIR/Velnaro/control.sock (mode 0600) in a
// folder of mode 0700, or /tmp/Velnaro-<uid>/control.sock without a runtime
// folder. A peer of another user (SO_PEERCRED) is refused.
//
// Protocol: one request per connection, a single line of at most 64 KiB (a
// JSON object) ended by "\n"; the server answers with one line the same way
// and closes. A request that is not complete within 5 seconds is dropped.

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;
class ControlConnection;

inline constexpr int MaxControlMessageBytes = 64 * 1024;

// The folder and the socket's path.
std::string ControlSocketFolder();
std::string ControlSocketPath();

class ControlServer : public QObject {
    Q_OBJECT

public:
    // The answer to a request line (without its "\n"), on the UI thread.
    using Handler = std::function<QByteArray(const QByteArray& request)>;
    // The line sent to a peer of another user before the connection closes.
    using Refusal = std::function<QByteArray()>;

    ControlServer(Handler handler, Refusal refusal, QObject* parent = nullptr);
    ~ControlServer() override;

    // Makes the folder (or checks that the one there is this user's own, 0700,
    // not a link), replaces a socket left by a copy that has ended (the caller
    // holds the one-copy lock), and listens. False with the reason otherwise.
    bool listen(std::string& error);
    // Stops listening and removes the socket.
    void close();

private:
    friend class ControlConnection;
    void acceptConnections();
    void connectionEnded();

    Handler m_handler;
    Refusal m_refusal;
    int m_fd = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    int m_connections = 0;
    std::string m_path;
    unsigned long m_inode = 0;
};

// The client side, without an event loop.
enum class ControlStatus {
    Answered, // reply holds the answer line
    NoServer, // nothing listens (no socket, or one left by a copy that has ended)
    Refused, // the socket or its folder is not ours to open, or the server refused us
    NoAnswer, // connected, but no complete answer within the time
};
ControlStatus SendControlRequest(const QByteArray& request, QByteArray& reply, int timeoutMs);
