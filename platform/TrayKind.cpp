#include "platform/TrayKind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer must not hold up start-up.
constexpr int answerTimeoutMs = 2000;

} // namespace

bool StatusNotifierTrayInUse(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (!bus.interface()->isServiceRegistered(watcherService).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, answerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool StatusNotifierTrayInUse(const QString& platformName)
{
    // Only the desktop platforms put an icon in a panel, and only there does
    // Qt ask the session bus: elsewhere (offscreen, a frame buffer) asking
    // would start Qt's D-Bus thread for an answer no tray can use.
    if (platformName != QLatin1String("xcb") && !platformName.startsWith(QLatin1String("wayland")))
        return false;
    return StatusNotifierTrayInUse(QDBusConnection::sessionBus());
}
