/*
 * Watches a window through an event filter and appends one timestamp line to a file at its first
 * paint event. The watcher then removes itself.
 */
#include "app/StartupReport.h"

#include <QEvent>
#include <QFile>
#include <QWidget>
#include <cstdlib>
#include <ctime>

namespace {

class FirstPaintReporter : public QObject {
public:
    FirstPaintReporter(QWidget* window, QString path)
        : QObject(window)
        , m_path(std::move(path))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The monotonic clock is shared by all processes, so a launcher can subtract its own
            // start time.
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const qint64 nanoseconds = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
            QFile file(m_path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("shown " + QByteArray::number(nanoseconds) + '\n');
            watched->removeEventFilter(this);
            // Deferred, because the object is still running its own event filter.
            deleteLater();
        }
        return false;
    }

private:
    QString m_path;
};

} // namespace

void ReportWhenShown(QWidget* window)
{
    const char* path = std::getenv("VELNARO_REPORT_SHOWN");
    // The window becomes the parent and so frees a reporter that never saw a paint.
    if (path && *path)
        new FirstPaintReporter(window, QString::fromLocal8Bit(path));
}
