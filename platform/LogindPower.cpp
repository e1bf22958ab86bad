/*
 * Each of the four public requests passes a logind method name to call(), which makes one blocking
 * call on the system bus and turns the outcome into true or a message for the user. Failure comes
 * in two kinds: no bus connection, found before anything is sent, and an error reply, which
 * refusalText() words. The object keeps no state between requests.
 */
#include "platform/LogindPower.h"

#include "core/Texts.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The refusal in the user's language where its D-Bus error name is a common
// one; logind's own (English) words stay as the detail.
std::string refusalText(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    // An error reply may come without words; its D-Bus error name then serves as the detail, so
    // that the user still sees a cause.
    const std::string detail = reply.errorMessage().isEmpty() ? name.toStdString() : reply.errorMessage().toStdString();
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return Text("fault.power.refused", { detail });
    if (name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return Text("fault.power.needs_password", { detail });
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return Text("fault.power.no_logind");
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return Text("fault.power.no_answer");
    return detail;
}
} // namespace

bool LogindPower::call(const char* method, std::string* error)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        if (error)
            *error = Text("fault.power.no_bus");
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, managerInterface, QString::fromLatin1(method));
    message << false; // interactive
    // Holds up the calling thread for at most 25 seconds (the limit is in milliseconds). When it
    // runs out, Qt hands back an error message instead of a reply, so it takes the refusal path
    // below.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = refusalText(reply);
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
