// "Show in folder" against a real session bus (a private dbus-daemon) with a
// stand-in file manager (python3-dbusmock) that notes its ShowItems calls,
// and, with no file manager on the bus, the fall-back to xdg-open on the
// file's folder (a stand-in xdg-open first on PATH that notes its arguments).
#include "TestEnvironment.h"
#include "unit/SchedulerTestSupport.h"

#include "platform/FileManagerShow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class FileManagerShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:dir=") + dir.path() });
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Before the first use of the session bus in this process.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
        // A stand-in xdg-open, first on PATH.
        const QString xdgOpen = dir.filePath(QStringLiteral("xdg-open"));
        QFile script(xdgOpen);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'%1'\n").arg(opened()).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        path = qgetenv("PATH");
        ::setenv(
            "PATH", (dir.path() + QStringLiteral(":") + QString::fromLocal8Bit(path)).toLocal8Bit().constData(), 1);
    }

    void TearDown() override
    {
        ::setenv("PATH", path.constData(), 1);
        for (QProcess* p : { &mock, &daemon }) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    bool startFileManager()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(environment);
        mock.setProgram(QStringLiteral("/usr/bin/python3"));
        mock.setArguments(
            { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1") });
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start();
        if (!WaitUntil(
                [] {
                    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                        QStringLiteral("org.freedesktop.FileManager1"));
                },
                10000))
            return false;
        // ShowItems(as uris, s startup_id) notes its arguments; the signature is checked by the bus.
        QDBusMessage add = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"));
        // The in signature "ass": the files' URIs and the startup id.
        add.setArguments({ QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"),
            QStringLiteral("ass"), QString(),
            QStringLiteral("open('%1','a').write(' '.join(args[0]) + '|' + args[1] + '\\n')").arg(shown()) });
        return QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
    }

    QString shown() const { return dir.filePath(QStringLiteral("shown.log")); }
    QString opened() const { return dir.filePath(QStringLiteral("opened.log")); }

    QTemporaryDir dir;
    QProcess daemon;
    QProcess mock;
    QString address;
    QByteArray path;
};

TEST_F(FileManagerShowTest, TheFileManagerShowsTheFileElseXdgOpenTheFolder)
{
    ASSERT_TRUE(startFileManager());
    const std::string file = dir.filePath(QStringLiteral("My show, 1.ts")).toStdString();
    std::optional<FileManagerWay> way;
    ShowInFileManager(file, [&](FileManagerWay how, const std::string&) { way = how; });
    ASSERT_TRUE(WaitUntil([&] { return way.has_value(); }, 10000));
    EXPECT_EQ(*way, FileManagerWay::ShowItems);
    // The file as a file: URL (the blank and comma encoded), no startup id.
    EXPECT_EQ(readFile(shown()).toStdString(), "file://" + dir.path().toStdString() + "/My%20show,%201.ts|\n");
    EXPECT_TRUE(readFile(opened()).isEmpty());

    // No file manager on the bus: the folder opens with xdg-open.
    mock.terminate();
    mock.waitForFinished(5000);
    ASSERT_TRUE(WaitUntil(
        [] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.FileManager1"));
        },
        10000));
    way.reset();
    ShowInFileManager(file, [&](FileManagerWay how, const std::string&) { way = how; });
    ASSERT_TRUE(WaitUntil([&] { return way.has_value(); }, 10000));
    EXPECT_EQ(*way, FileManagerWay::FolderOpened);
    ASSERT_TRUE(WaitUntil([&] { return !readFile(opened()).isEmpty(); }, 5000));
    EXPECT_EQ(readFile(opened()).toStdString(), "file://" + dir.path().toStdString() + "\n");
}

} // namespace
