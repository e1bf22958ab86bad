#include "gui/GuiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>

GuiTestEnvironment::GuiTestEnvironment()
{
    for (const char* folder : { "config", "data", "runtime" })
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    // As XDG requires of a runtime directory (Qt warns otherwise).
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_dir.path() + QStringLiteral("/runtime")).toLocal8Bit().constData(), 1);
}

void SaveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = QStringLiteral(VELNARO_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs)
{
    auto timer = std::make_shared<QTimer>();
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(20);
    QObject::connect(timer.get(), &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            action(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
        }
    });
    timer->start();
}
