/*
 * Watches the folders of the lock files and of the control socket, and repairs what has gone
 * missing. A folder change and a single-shot timer both lead to check(), which sees to the socket
 * first and the lock second. When the lock cannot be had again, check() repeats its request to the
 * later copy at short intervals, then falls back to the slow rhythm.
 */
#include "app/SingleWatch.h"

#include "app/Single.h"
#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "platform/SingleInstanceLock.h"
#include "sched/ControlRequests.h"

#include <cstdio>

namespace {

constexpr int slowLookMs = 5 * 60 * 1000;
constexpr int tellAgainMs = 250;
constexpr int maxTellings = 40;

QString folderOf(const std::string& path)
{
    // "/run/user/1000/a.lock" gives "/run/user/1000"; a path without a slash comes back unchanged.
    return QString::fromStdString(path.substr(0, path.rfind('/')));
}

} // namespace

SingleWatch::SingleWatch(ControlServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_note(server ? server->path() : std::string())
{
    SingleLock().writeNote(m_note);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleWatch::check);
    connect(&m_again, &QTimer::timeout, this, &SingleWatch::check);
    m_again.setSingleShot(true);
    m_again.start(slowLookMs);
    watchFolders();
}

void SingleWatch::watchFolders()
{
    std::vector<std::string> paths = SingleLock().heldPaths();
    if (m_server)
        paths.push_back(m_server->path());
    for (const std::string& path : paths) {
        const QString folder = folderOf(path);
        // Qt stops watching a folder that is removed and cannot add one that does not exist, so
        // this runs again on each look and adds only what is absent.
        if (!m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
    }
}

void SingleWatch::checkSocket()
{
    if (!m_server || m_server->intact())
        return;
    std::string error;
    if (!m_server->listenAgain(error)) {
        std::fprintf(stderr, "velnaro: %s\n", Text("cli.no-socket", { error }).c_str());
        return;
    }
    // The note is rewritten only when the new socket has a different path.
    if (m_server->path() != m_note) {
        m_note = m_server->path();
        SingleLock().writeNote(m_note);
    }
}

void SingleWatch::check()
{
    SingleInstanceLock& lock = SingleLock();
    // Started before anything else, so every way out of this function leaves a next look pending.
    m_again.start(slowLookMs);
    checkSocket();
    if (lock.intact()) {
        m_tellings = 0;
        watchFolders();
        return;
    }
    // Taken before restore(), so that the messages name the files held until now.
    const std::vector<std::string> before = lock.heldPaths();
    const SingleInstanceLock::State state = lock.restore();
    watchFolders();
    if (state == SingleInstanceLock::State::Held) {
        lock.writeNote(m_note);
        for (const std::string& path : before)
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.lock-restored", { path }).c_str());
        m_tellings = 0;
        return;
    }
    // A later copy holds a lock file that this one held first: it ends.
    if (m_tellings == 0)
        for (const std::string& path : before)
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.later-copy", { path }).c_str());
    QByteArray answer;
    SendControlRequest(StandDownRequest(), answer, 2000, m_note);
    // Tellings 1 to 39 each set the short wait, about ten seconds in all; from the 40th on the
    // slow timer started above stays in force, and each later look tells once more.
    if (++m_tellings < maxTellings)
        m_again.start(tellAgainMs);
}
