#pragma once

// The control socket: the running copy of Velnaro (window or headless)
// answers commands of the command line over a Unix stream socket that only
// its user can reach: $XDG_RUNTIME_DIR/Velnaro/control.sock (mode 0600) in a
// folder of mode 0700, or /tmp/Velnaro-<uid>/control.sock without a runtime
// folder. Where that folder is not this user's to use (another user made it
// first), $XDG_CACHE_HOME/Velnaro/run/ serves instead; the server notes the
// path it listens on in the data folder's lock, where clients look first. A
// peer of another user (SO_PEERCRED) is refused.
//
// Protocol: one request per connection, a single line of at most 64 KiB (a
// JSON object) ended by "\n"; the server answers with one line the same way
// and closes. A request that is not complete within 5 seconds is dropped.
// The answer's first byte is sent before the request is carried out, so a
// client that got it knows that the request may have been carried out even
// when the server ends before the rest of its line; a server that ends
// before that byte has carried out nothing. An answer line therefore always
// begins with "{" (a JSON object).

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;
class ControlConnection;

inline constexpr int MaxControlMessageBytes = 64 * 1024;

// The folder and the socket's path as this environment names them.
std::string ControlSocketFolder();
std::string ControlSocketPath();
// The paths a running copy may listen on, in the order a client tries them:
// the one noted in the data folder's lock, this environment's, the private
// one in the cache folder.
std::vector<std::string> ControlSocketCandidates();
// True when a server of this user listens on one of them.
bool ControlSocketAnswers();

class ControlServer : public QObject {
    Q_OBJECT

public:
    // The answer to a request line (without its "\n"), on the UI thread.
    using Handler = std::function<QByteArray(const QByteArray& request)>;
    // The line sent to a peer of another user before the connection closes.
    using Refusal = std::function<QByteArray()>;

    ControlServer(Handler handler, Refusal refusal, QObject* parent = nullptr);
    ~ControlServer() override;

    // A request that takes long is answered later, so that the UI thread
    // goes on meanwhile: the later handler is asked first and returns true
    // when it took the request; it then calls reply once, on the UI thread,
    // with the answer line (the connection waits for it; one gone by then
    // gets nothing). Otherwise the handler answers at once.
    using Reply = std::function<void(const QByteArray& line)>;
    using LaterHandler = std::function<bool(const QByteArray& request, const Reply& reply)>;
    void setLaterHandler(LaterHandler handler) { m_later = std::move(handler); }

    // Makes the folder (or checks that the one there is this user's own, 0700,
    // not a link; else takes the private one), replaces a socket left by a
    // copy that has ended (the caller holds the one-copy lock), and listens.
    // False with the reason otherwise; a socket where another copy still
    // listens is never replaced (anotherListens() then tells).
    bool listen(std::string& error);
    bool anotherListens() const { return m_anotherListens; }
    // The socket listened on, once listening.
    const std::string& path() const { return m_path; }
    // False once the socket file is no longer the one listened on (deleted,
    // or its folder wiped): listenAgain() then makes it anew.
    bool intact() const;
    bool listenAgain(std::string& error);
    // Stops listening and removes the socket.
    void close();

private:
    friend class ControlConnection;
    void acceptConnections();
    void connectionEnded();

    Handler m_handler;
    LaterHandler m_later;
    Refusal m_refusal;
    int m_fd = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    int m_connections = 0;
    std::string m_path;
    unsigned long m_inode = 0;
    bool m_anotherListens = false;
};

// The client side, without an event loop.
enum class ControlStatus {
    Answered, // reply holds the answer line
    NoServer, // nothing listens (no socket, or one left by a copy that has ended)
    Refused, // the socket or its folder is not ours to open, or the server refused us
    NoAnswer, // connected, but not a word within the time
    MaybeDone, // the server began to carry the request out, and its answer never came whole
};
// Tries the candidate paths in turn, all but skipPath (a server's own).
ControlStatus SendControlRequest(
    const QByteArray& request, QByteArray& reply, int timeoutMs, const std::string& skipPath = {});
