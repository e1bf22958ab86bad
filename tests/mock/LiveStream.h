#pragma once

#include <QProcess>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A live MPEG-TS test stream for tests that start the real player: ffmpeg
// pushes a test picture (MPEG-2 video) with one or two sine tones (MP2 audio,
// a different pitch per track) over UDP to 127.0.0.1 on a free port, in real
// time, until the object is destroyed.
class LiveStream {
public:
    // audioTracks 0, 1 or 2; the tone of track k (0-based) is ToneHz(k).
    explicit LiveStream(int audioTracks = 1, bool video = true);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // Before start(): the stream passes through a relay in this process, so
    // that it can fall silent (pause) or carry garbage while ffmpeg's clock
    // runs on, as a channel that drops out does.
    void enableRelay() { m_relayWanted = true; }
    // With the relay: datagrams are dropped from now on; passed again; or
    // replaced by random bytes of the same size.
    void pause() { m_relayMode = RelayMode::Drop; }
    void resume() { m_relayMode = RelayMode::Pass; }
    void sendGarbage() { m_relayMode = RelayMode::Garbage; }
    // With the relay: one datagram in `every` is lost (0: none), as on a
    // channel that loses packets; the player reports each loss.
    void loseOneIn(int every) { m_loseOneIn = every; }

    // Starts ffmpeg; false (with error()) when it cannot be started.
    bool start();
    void stop();
    bool running() const;

    int port() const { return m_port; }
    // The address the player opens: it listens on 127.0.0.1:port.
    std::string url() const;
    const std::string& error() const { return m_error; }

    static int ToneHz(int track) { return track == 0 ? 440 : 1000; }

    // The ffmpeg arguments used (for tools and for failure messages).
    std::vector<std::string> arguments() const;

private:
    enum class RelayMode { Pass, Drop, Garbage };
    bool startRelay();
    void stopRelay();

    int m_audioTracks;
    bool m_video;
    int m_port = 0;
    int m_sourcePort = 0; // where ffmpeg sends, with the relay
    bool m_relayWanted = false;
    std::atomic<RelayMode> m_relayMode { RelayMode::Pass };
    std::atomic<int> m_loseOneIn { 0 };
    std::atomic<bool> m_relayStop { false };
    int m_relayIn = -1;
    std::thread m_relay;
    std::string m_error;
    std::unique_ptr<QProcess> m_process;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

// The player for tests that start the real VLC: tools/vlc-as-test-user.sh,
// which as root runs VLC as the unprivileged user velnaro-test (created here
// by scripts/prepare-test-user.sh when missing) and otherwise runs it directly.
std::string TestPlayerPath();

// Lets the test user write into a (temporary) folder, so that the player can
// put its files there; they stay readable to the test.
void OpenFolderToTestPlayer(const QString& path);
