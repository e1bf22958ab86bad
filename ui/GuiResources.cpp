#include "ui/GuiResources.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <algorithm>
#include <vector>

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

// An icon drawn in a few sizes, each picture read when a size is first asked
// for: a window started hidden shows none, and a tray shows one. (Qt's own
// QIcon::addFile decodes every picture as it is added.)
class PngIconEngine : public QIconEngine {
public:
    explicit PngIconEngine(const QString& pattern, std::initializer_list<int> sizes)
    {
        for (int size : sizes)
            m_pictures.push_back({ size, pattern.arg(size), {} });
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Picture& picture = fitting(size);
        if (picture.pixmap.isNull())
            picture.pixmap = ReadPng(picture.path);
        if (mode == QIcon::Normal && picture.pixmap.size() == size)
            return picture.pixmap;
        // Scaled down and, for a disabled or selected look, drawn as Qt draws it.
        return QIcon(picture.pixmap).pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = fitting(size).side;
        return QSize(side, side).boundedTo(size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const Picture& picture : m_pictures)
                sizes.append(QSize(picture.side, picture.side));
        return sizes;
    }

    QIconEngine* clone() const override { return new PngIconEngine(*this); }

private:
    struct Picture {
        int side;
        QString path;
        QPixmap pixmap;
    };

    // The smallest picture at least as big as asked for, else the biggest.
    Picture& fitting(const QSize& size)
    {
        const int wanted = std::max(size.width(), size.height());
        for (Picture& picture : m_pictures)
            if (picture.side >= wanted)
                return picture;
        return m_pictures.back();
    }

    std::vector<Picture> m_pictures;
};

void registerOnce()
{
    static const bool registered = (registerGuiResource(), true);
    (void)registered;
}

} // namespace

QIcon VelnaroIcon()
{
    registerOnce();
    return QIcon(new PngIconEngine(QStringLiteral(":/velnaro/velnaro-%1.png"), { 16, 22, 32, 48, 64 }));
}

QIcon MarkIcon(const char* name)
{
    registerOnce();
    return QIcon(new PngIconEngine(
        QStringLiteral(":/velnaro/mark-%1-%2.png").arg(QLatin1String(name), QStringLiteral("%1")), { 16, 32 }));
}
