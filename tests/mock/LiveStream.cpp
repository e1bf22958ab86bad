/*
 * Runs ffmpeg as a child process that sends a generated stream to a UDP port, and helps a test to
 * start the player that receives it. start() picks the player's port, starts the relay if one is
 * wanted and then launches ffmpeg with arguments(). With the relay, ffmpeg sends to a second port,
 * and a thread passes, drops or overwrites each datagram on its way to the player's port. The test
 * steers that thread through atomics while it runs, and stop() ends both.
 */
#include "LiveStream.h"

#include <QStringList>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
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
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The socket is
    // closed before returning, so that the receiver can bind the port itself.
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
    // Runs once per process however many tests ask for the path, and does nothing unless root. A
    // failure is only printed; the path is returned all the same.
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
    // Counts the inputs in the order of their -i, so that each -map names the right one: picture
    // and two tones give 0:v, 1:a, 2:a; two tones alone give 0:a, 1:a. The maps are kept apart
    // because they are output options and must follow all inputs.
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
    args.insert(args.end(), maps.begin(), maps.end());
    if (m_video)
        args.insert(args.end(), { "-c:v", "mpeg2video", "-b:v", "800k", "-g", "12" });
    if (m_audioTracks > 0)
        args.insert(args.end(), { "-c:a", "mp2", "-b:a", "128k", "-ac", "2" });
    const int target = m_relayWanted ? m_sourcePort : m_port;
    // 1316 bytes are seven TS packets of 188, so a lost datagram takes whole packets with it.
    args.insert(args.end(), { "-f", "mpegts", "udp://127.0.0.1:" + std::to_string(target) + "?pkt_size=1316" });
    return args;
}

bool LiveStream::start()
{
    stop();
    // Each start takes a new port, so url() has to be read after start().
    m_port = FreeUdpPort();
    if (m_port == 0) {
        m_error = "no free UDP port";
        return false;
    }
    // The relay comes before ffmpeg because it sets m_sourcePort, which arguments() uses as the
    // target.
    if (m_relayWanted && !startRelay()) {
        m_error = "cannot start the relay";
        return false;
    }
    QStringList list;
    for (const std::string& arg : arguments())
        list << QString::fromStdString(arg);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

bool LiveStream::startRelay()
{
    m_relayIn = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_relayIn < 0 || out < 0 || ::bind(m_relayIn, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(m_relayIn, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Until the thread runs, the sending socket belongs to this function; afterwards the
        // thread closes it.
        if (out >= 0)
            ::close(out);
        stopRelay();
        return false;
    }
    m_sourcePort = ntohs(address.sin_port);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(static_cast<uint16_t>(m_port));
    // stop(), which start() calls first, leaves this flag set; without clearing it the new thread
    // would end at once.
    m_relayStop = false;
    m_relay = std::thread([this, out, target] {
        std::vector<char> buffer(65536);
        uint32_t noise = 0x12345678;
        uint32_t relayed = 0;
        while (!m_relayStop) {
            pollfd fd { m_relayIn, POLLIN, 0 };
            // The timeout bounds the wait for the stop flag to about 100 ms when no datagrams
            // arrive.
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_relayIn, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                continue;
            const RelayMode mode = m_relayMode;
            if (mode == RelayMode::Drop)
                continue;
            // With every = 10 the datagrams 10, 20, 30 are lost. Those dropped by a pause, or
            // passing while the loss is off, are not counted.
            if (const int every = m_loseOneIn; every > 0 && ++relayed % static_cast<uint32_t>(every) == 0)
                continue;
            if (mode == RelayMode::Garbage)
                for (ssize_t i = 0; i < n; ++i) {
                    // The fixed seed repeats the same noise in each run. The top byte is used
                    // because the low bits of such a generator have short cycles.
                    noise = noise * 1664525u + 1013904223u;
                    buffer[static_cast<size_t>(i)] = static_cast<char>(noise >> 24);
                }
            ::sendto(out, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&target),
                sizeof(target));
        }
        ::close(out);
    });
    return true;
}

void LiveStream::stopRelay()
{
    // The thread must have ended before its socket is closed, or it could poll a descriptor number
    // already reused. Setting -1 afterwards makes a repeated call harmless.
    m_relayStop = true;
    if (m_relay.joinable())
        m_relay.join();
    if (m_relayIn >= 0)
        ::close(m_relayIn);
    m_relayIn = -1;
}

void LiveStream::stop()
{
    // Done before the check for a process, since start() can fail with the relay already running.
    stopRelay();
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // ffmpeg gets five seconds to end on its own before it is killed.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}
