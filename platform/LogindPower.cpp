#include "platform/LogindPower.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

bool LogindPower::call(const char* method, std::string* error)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        if (error)
            *error = "the system bus is not available";
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, managerInterface, QString::fromLatin1(method));
    message << false; // interactive
    const QDBusMessage reply = bus.call(message, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString();
    return false;
}

bool LogindPower::Suspend(std::string* error)
{
    return call("Suspend", error);
}

bool LogindPower::Hibernate(std::string* error)
{
    return call("Hibernate", error);
}

bool LogindPower::PowerOff(std::string* error)
{
    return call("PowerOff", error);
}

bool LogindPower::Reboot(std::string* error)
{
    return call("Reboot", error);
}
