/*
 * Turns a power request into one blocking logind call on the system bus. The public methods differ
 * only in the method name they hand to call(), which returns true for a method reply and
 * otherwise, if the caller passed a refusal, fills it with the cause and detail.
 */
#include "platform/LogindPower.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

// Matches whole names, case included; a name not listed here, even an empty one, becomes Other.
PowerFailure PowerFailureOfDBusError(const std::string& name)
{
    if (name == "org.freedesktop.DBus.Error.AccessDenied")
        return PowerFailure::NotAllowed;
    if (name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        return PowerFailure::NeedsPassword;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return PowerFailure::NoLoginManager;
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout")
        return PowerFailure::NoAnswer;
    return PowerFailure::Other;
}

bool LogindPower::call(const char* method, PowerRefusal* refusal)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a connection there is no error name to map, so the cause is set directly and the
    // detail stays empty.
    if (!bus.isConnected()) {
        if (refusal)
            *refusal = { PowerFailure::NoBus, {} };
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, managerInterface, QString::fromLatin1(method));
    message << false; // interactive
    // Holds the calling thread for up to 25000 ms; a timeout comes back as an error message.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 25000);
    // Success leaves *refusal untouched.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (refusal) {
        // logind's own words stay as the detail; without any, the error's name says what happened.
        const std::string name = reply.errorName().toStdString();
        refusal->failure = PowerFailureOfDBusError(name);
        refusal->detail = reply.errorMessage().isEmpty() ? name : reply.errorMessage().toStdString();
    }
    return false;
}

bool LogindPower::Suspend(PowerRefusal* refusal)
{
    return call("Suspend", refusal);
}

bool LogindPower::Hibernate(PowerRefusal* refusal)
{
    return call("Hibernate", refusal);
}

bool LogindPower::PowerOff(PowerRefusal* refusal)
{
    return call("PowerOff", refusal);
}

bool LogindPower::Reboot(PowerRefusal* refusal)
{
    return call("Reboot", refusal);
}
