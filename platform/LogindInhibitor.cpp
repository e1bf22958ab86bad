#include "platform/LogindInhibitor.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// logind answers at once; a system bus that hangs must not hold up the tick.
constexpr int answerTimeoutMs = 5000;

struct ConnectionCloser {
    void operator()(DBusConnection* bus) const
    {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
public:
    Error() { dbus_error_init(&m_error); }
    ~Error() { dbus_error_free(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &m_error; }

private:
    DBusError m_error;
};

} // namespace

LogindInhibitor::~LogindInhibitor()
{
    Release();
}

bool LogindInhibitor::Held() const
{
    if (m_fd < 0)
        return false;
    pollfd fd { m_fd, 0, 0 };
    // POLLHUP/POLLERR: logind's end of the pipe is gone and so is the lock.
    return ::poll(&fd, 1, 0) == 0 || !(fd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool LogindInhibitor::EnsureHeld()
{
    if (Held())
        return true;
    Release();
    // The lock lives in the descriptor, not in the bus connection: one call
    // on a private connection of its own, closed again at once, and no bus
    // thread stays behind for a question asked once an hour at most.
    Error error;
    Connection bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, error.get()));
    if (!bus)
        return false;
    dbus_connection_set_exit_on_disconnect(bus.get(), false);
    Message call(dbus_message_new_method_call(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit"));
    if (!call)
        return false;
    const char* what = "idle";
    const char* who = "Velnaro";
    const char* why = m_why.c_str();
    const char* mode = "block";
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &why,
            DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID))
        return false;
    Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(), answerTimeoutMs, error.get()));
    int received = -1;
    // A descriptor read from a message is the caller's own copy.
    if (!reply || !dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_UNIX_FD, &received, DBUS_TYPE_INVALID))
        return false;
    m_fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    ::close(received);
    return m_fd >= 0;
}

void LogindInhibitor::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
