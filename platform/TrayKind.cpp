#include "platform/TrayKind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

bool StatusNotifierTrayInUse()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}
