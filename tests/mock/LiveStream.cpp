/*
 * Feeds tests that drive a real player: it picks a loopback UDP port, builds an ffmpeg command
 * line that generates picture and tones, and keeps that ffmpeg as a child process. start() chooses
 * the port first, because both arguments() and url() are built from it, so url() is meaningful
 * only after a successful start. stop() can be called at any time and also runs at the beginning
 * of start() and in the destructor, which keeps one object to at most one ffmpeg.
 */
#include "LiveStream.h"

#include <QStringList>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port at bind(); getsockname() then tells which one it
    // took. A failure of either leaves the result at 0.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string TestPlayerPath()
{
    static std::once_flag prepared;
    // Runs the preparation at most once per process, however many tests ask for the path. A
    // failure is only printed, and the path is returned all the same.
    std::call_once(prepared, [] {
        if (::geteuid() == 0) {
            const std::string script = std::string(VELNARO_SOURCE_DIR) + "/scripts/prepare-test-user.sh";
            if (std::system(("bash '" + script + "'").c_str()) != 0)
                std::fprintf(stderr, "cannot prepare the test user with %s\n", script.c_str());
        }
    });
    return std::string(VELNARO_SOURCE_DIR) + "/tools/vlc-as-test-user.sh";
}

void OpenFolderToTestPlayer(const QString& path)
{
    ::chmod(path.toLocal8Bit().constData(), 0777);
}

LiveStream::LiveStream(int audioTracks, bool video)
    : m_audioTracks(audioTracks)
    , m_video(video)
{
}

LiveStream::~LiveStream()
{
    stop();
}

std::string LiveStream::url() const
{
    return "udp://@127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> LiveStream::arguments() const
{
    std::vector<std::string> args { "-hide_banner", "-loglevel", "error", "-nostdin", "-re" };
    // Counts ffmpeg's inputs in the order they are added, so that the maps name the right one:
    // video with two tones gives 0:v, 1:a and 2:a, while two tones alone give 0:a and 1:a.
    int input = 0;
    std::vector<std::string> maps;
    if (m_video) {
        args.insert(args.end(), { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25" });
        maps.insert(maps.end(), { "-map", std::to_string(input++) + ":v" });
    }
    for (int track = 0; track < m_audioTracks; ++track) {
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(ToneHz(track)) + ":sample_rate=48000" });
        maps.insert(maps.end(), { "-map", std::to_string(input++) + ":a" });
    }
    // The maps are output options, so they have to come after the last input.
    args.insert(args.end(), maps.begin(), maps.end());
    if (m_video)
        args.insert(args.end(), { "-c:v", "mpeg2video", "-b:v", "800k", "-g", "12" });
    if (m_audioTracks > 0)
        args.insert(args.end(), { "-c:a", "mp2", "-b:a", "128k", "-ac", "2" });
    // 1316 bytes are seven transport stream packets of 188 bytes, so a datagram holds whole
    // packets.
    args.insert(args.end(), { "-f", "mpegts", "udp://127.0.0.1:" + std::to_string(m_port) + "?pkt_size=1316" });
    return args;
}

bool LiveStream::start()
{
    stop();
    m_port = FreeUdpPort();
    if (m_port == 0) {
        m_error = "no free UDP port";
        return false;
    }
    QStringList list;
    for (const std::string& arg : arguments())
        list << QString::fromStdString(arg);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output and input go to the null device, so ffmpeg cannot block on a pipe that nobody reads.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("ffmpeg"), list);
    if (!m_process->waitForStarted(10000)) {
        m_error = "cannot start ffmpeg: " + m_process->errorString().toStdString();
        m_process.reset();
        return false;
    }
    m_error.clear();
    return true;
}

bool LiveStream::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void LiveStream::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Gives ffmpeg up to five seconds to end by itself before it is killed; the QProcess is
        // released only after that.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}
