#pragma once

// What the truth tests on the real VLC share: the seconds of pictures a file
// holds (decoded frames at the test stream's 25 a second, the truth the
// journal's covered time is held against), a server that refuses every
// client, and the table line each scenario prints for the report.

#include <QProcess>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The seconds of video a file holds by its decoded frames (25 a second): 0
// when nothing decodes.
inline double FrameSeconds(const std::string& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
            "default=nw=1:nk=1", QString::fromStdString(path) });
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return 0;
    bool ok = false;
    // The count comes first (a program's copy of it may follow).
    const long frames = QString::fromUtf8(probe.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).toLong(&ok);
    return ok ? frames / 25.0 : 0;
}

inline double FrameSeconds(const std::vector<std::string>& paths)
{
    double seconds = 0;
    for (const std::string& path : paths)
        seconds += FrameSeconds(path);
    return seconds;
}

// An HTTP server on 127.0.0.1 that answers every request with one status
// (503: a server that allows no more clients).
class RefusingServer {
public:
    RefusingServer(int port, int status)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            { "-c",
                QStringLiteral("import http.server,sys\n"
                               "class H(http.server.BaseHTTPRequestHandler):\n"
                               "    def do_GET(self):\n"
                               "        self.send_response(%1); self.send_header('Content-Length','0'); "
                               "self.end_headers()\n"
                               "    def log_message(self, *a): pass\n"
                               "http.server.HTTPServer(('127.0.0.1',%2),H).serve_forever()\n")
                    .arg(status)
                    .arg(port) });
        m_started = m_process.waitForStarted(5000);
    }
    ~RefusingServer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// One row of the report's table: scenario, outcome, reason, covered against the truth.
inline void PrintTruthRow(
    const std::string& scenario, const std::string& outcome, const std::string& reason, double covered, double truth)
{
    std::printf(
        "TRUTH | %s | %s | %s | %.1f s | %.1f s\n", scenario.c_str(), outcome.c_str(), reason.c_str(), covered, truth);
    std::fflush(stdout);
}
