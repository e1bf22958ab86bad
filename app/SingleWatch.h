#pragma once

// Keeps the one-copy lock true while this copy runs. Its files can be deleted
// or replaced under it (a log-out wipes /run/user/UID, a user tidies the data
// folder): then a later copy could take a new file at the same path and run
// beside this one. The watch sees the folders change, takes the file at the
// path again, and writes its note back. When a later copy got there first,
// that copy is told over its control socket to stand down (app/Single.h).
// The control socket is watched the same way: deleted, it is made anew.

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>

#include "platform/ControlSocket.h"

class SingleWatch : public QObject {
public:
    // server: this copy's control socket, or nullptr. Its path is the note
    // in the data folder's lock that tells other copies where to find it.
    SingleWatch(ControlServer* server, QObject* parent = nullptr);

    // Looks now; also runs on every change of a lock's folder.
    void check();

private:
    void watchFolders();
    void checkSocket();

    QPointer<ControlServer> m_server;
    std::string m_note;
    QFileSystemWatcher m_watcher;
    // While a later copy has not stood down yet, and now and then anyway (a
    // folder removed and made again is no longer watched).
    QTimer m_again;
    int m_tellings = 0;
};
