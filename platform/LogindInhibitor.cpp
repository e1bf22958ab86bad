#include "platform/LogindInhibitor.h"

#include "core/Texts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    message << QStringLiteral("idle") << QStringLiteral("Velnaro") << QString::fromStdString(Text("ui.inhibit_why"))
            << QStringLiteral("block");
    const QDBusMessage reply = bus.call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (!descriptor.isValid())
        return false;
    m_fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    return m_fd >= 0;
}

void LogindInhibitor::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
