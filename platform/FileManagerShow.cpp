/*
 * Asks a file manager on the session bus to select the file, and opens the folder through xdg-open
 * when there is no bus or the call fails. Without a bus, done runs before ShowInFileManager
 * returns; otherwise it runs later from the event loop, which must be running for the answer to
 * arrive.
 */
#include "platform/FileManagerShow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int CallTimeoutMs = 5000;

void openFolder(const std::string& path, const std::function<void(FileManagerWay, const std::string&)>& done)
{
    // Drops the file name: "/tv/list.m3u" gives "/tv".
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    // Detached: the file manager lives on its own; its URL cannot be read as an option.
    if (QProcess::startDetached(
            QStringLiteral("xdg-open"), { QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) }))
        done(FileManagerWay::FolderOpened, folder.toStdString());
    else
        done(FileManagerWay::Failed, "xdg-open could not be started");
}

} // namespace

void ShowInFileManager(const std::string& path, std::function<void(FileManagerWay, const std::string&)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path, done);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded) } << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs));
    // The lambda holds copies of path and done, since the function has returned by the time the
    // answer comes. The watcher has no parent, so deleteLater is what frees it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path, done](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (!finished->isError())
            done(FileManagerWay::ShowItems, {});
        else
            openFolder(path, done);
    });
}
