#include "ui/GuiResources.h"

#include <QImageReader>
#include <QPixmap>
#include <QSize>
#include <QString>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerGuiResource()
{
    Q_INIT_RESOURCE(gui);
}

namespace {

// Read by Qt's own PNG reader: a reader left to find the format asks every
// image plugin first, which loads them all (JPEG, GIF, ICO and their
// libraries) into a process that never shows such a picture.
QPixmap ReadPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

void registerOnce()
{
    static const bool registered = (registerGuiResource(), true);
    (void)registered;
}

} // namespace

QIcon VelnaroIcon()
{
    registerOnce();
    QIcon icon;
    for (int size : { 16, 22, 32, 48, 64 })
        icon.addPixmap(ReadPng(QStringLiteral(":/velnaro/velnaro-%1.png").arg(size)));
    return icon;
}

QIcon MarkIcon(const char* name)
{
    registerOnce();
    QIcon icon;
    for (int size : { 16, 32 })
        icon.addPixmap(ReadPng(QStringLiteral(":/velnaro/mark-%1-%2.png").arg(QLatin1String(name)).arg(size)));
    return icon;
}
