/*
 * Runs one Python test server as a child process. The constructor starts it and blocks until a
 * first output line of the form "PORT n" arrives or the wait times out, and the destructor ends
 * the process. port() stays 0 if the start failed or no such line came, so 0 means there is
 * nothing to connect to.
 */
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

// One of the servers of channel_servers.py; it ends when this object does.
class TestServer {
public:
    TestServer(const char* kind, const QString& root)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(VELNARO_SOURCE_DIR "/tests/integration/channel_servers.py"), QString::fromLatin1(kind),
                root });
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer timer;
        timer.start();
        // Waits for a whole line, since a single read may deliver only "PORT 40" of "PORT 40123".
        while (!m_process.canReadLine() && timer.elapsed() < 15000)
            m_process.waitForReadyRead(500);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    ~TestServer()
    {
        // End of input on its standard input is the request to end; the kill follows only after
        // three more seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};
