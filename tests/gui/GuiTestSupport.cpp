#include "gui/GuiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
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
    // The newest watcher; only it may close a modal window that came up late.
    static int newestWatcher = 0;
    const int watcher = ++newestWatcher;
    const QByteArray testFunction = QTest::currentTestFunction();
    const QByteArray dataTag = QTest::currentDataTag();
    auto timer = std::make_shared<QTimer>();
    auto elapsed = std::make_shared<QElapsedTimer>();
    auto expired = std::make_shared<bool>(false);
    elapsed->start();
    timer->setInterval(20);
    QObject::connect(timer.get(), &QTimer::timeout, [=] {
        // A watcher never outlives the test (function and data row) that set it: the action may refer
        // to its locals.
        if (testFunction != QTest::currentTestFunction() || dataTag != QTest::currentDataTag()) {
            timer->stop();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal->isVisible();
        if (!*expired) {
            if (shown) {
                timer->stop();
                action(modal);
            } else if (elapsed->elapsed() > timeoutMs) {
                *expired = true;
                qWarning("WhenModalShown: no modal window came up within %d ms", timeoutMs);
            }
            return;
        }
        // Past the deadline nobody answers a modal window that comes up now, and its exec() would wait
        // until ctest kills the test: close it, so that the test fails on its own checks instead.
        if (shown && watcher == newestWatcher) {
            qWarning("WhenModalShown: closing %s \"%s\", which came up after the deadline",
                modal->metaObject()->className(), qPrintable(modal->windowTitle()));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    timer->start();
}
