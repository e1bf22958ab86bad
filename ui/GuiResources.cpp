#include "ui/GuiResources.h"

#include <QSize>
#include <QString>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerGuiResource()
{
    Q_INIT_RESOURCE(gui);
}

QIcon VelnaroIcon()
{
    static const bool registered = (registerGuiResource(), true);
    (void)registered;
    QIcon icon;
    for (int size : { 16, 22, 32, 48, 64 })
        icon.addFile(QStringLiteral(":/velnaro/velnaro-%1.png").arg(size), QSize(size, size));
    return icon;
}
