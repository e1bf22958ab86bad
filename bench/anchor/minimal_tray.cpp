// The anchor of the start-up and memory benchmarks: the least a Qt 6 Widgets
// program with a window and a tray icon does. It reports its first paint
// exactly as Velnaro does (VELNARO_REPORT_SHOWN) and, like Velnaro, starts
// minimized with "/MIN".
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <ctime>

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            QFile file(QString::fromLocal8Bit(std::getenv("VELNARO_REPORT_SHOWN")));
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("shown " + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n');
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Anchor"));
    window.resize(538, 260);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A minimal window"), &window));
    FirstPaint reporter;
    if (std::getenv("VELNARO_REPORT_SHOWN"))
        window.installEventFilter(&reporter);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.show();
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).toUpper() == QLatin1String("/MIN"))
        window.showMinimized();
    else
        window.show();
    return app.exec();
}
