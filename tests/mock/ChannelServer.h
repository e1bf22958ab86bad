#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A test server, a Python script of tests/integration that says "PORT n" once
// it listens; it ends when this object does. By default one of the servers
// of channel_servers.py.
class TestServer {
public:
    TestServer(const char* kind, const QString& root)
        : TestServer(QStringLiteral("channel_servers.py"), { QString::fromLatin1(kind), root })
    {
    }
    TestServer(const QString& script, const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            QStringList { QStringLiteral(VELNARO_SOURCE_DIR "/tests/integration/") + script } + arguments);
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 15000)
            m_process.waitForReadyRead(500);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    ~TestServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    int port() const { return m_port; }
    // What it has said since "PORT n", read without waiting.
    QByteArray said()
    {
        m_process.waitForReadyRead(0);
        return m_process.readAllStandardOutput();
    }

private:
    QProcess m_process;
    int m_port = 0;
};
