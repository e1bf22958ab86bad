// The recording player's own messages, as Debian's VLC 3 writes them with
// --verbose=1, and what the recorder makes of a try that got garbage.
#include "TestEnvironment.h"

#include "core/Language.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerMessages.h"
#include "sched/RecordingRun.h"

// Lines captured from the real player: random bytes and HTML over UDP and
// HTTP, a silent UDP port, a refused and an ended HTTP stream.
TEST(PlayerMessages, RealPlayerLinesAreClassified)
{
    struct Case {
        const char* line;
        PlayerMessage message;
    };
    const Case cases[] = {
        // Random bytes (UDP and HTTP), HTML text (UDP and HTTP).
        { "[00007efc980063a0] ps demux warning: this does not look like an MPEG PS stream, continuing anyway",
            PlayerMessage::ReadAsFallback },
        { "[00007efc980063a0] ps demux warning: garbage at input from 509, trying to resync...",
            PlayerMessage::NotAStream },
        { "[00007f218c006370] ps demux warning: garbage at input from 69, trying to resync...",
            PlayerMessage::NotAStream },
        // Said when a transport stream follows the garbage, and of random bytes
        // when it finds a start code in them.
        { "[00007efc980063a0] ps demux warning: found sync code", PlayerMessage::StreamFound },
        // Other demuxers' words for their own sync are not the last resort's.
        { "[00007f5d4c006ea0] ts demux warning: resynced at 188", PlayerMessage::None },
        { "[00007f5d4c006ea0] es demux warning: this doesn't look like an MPEG ES stream, continuing anyway",
            PlayerMessage::None },
        // A silent UDP port, as the player ends.
        { "[00007fd0c0006370] mjpeg demux warning: no more data", PlayerMessage::None },
        { "[00007fd0c0006370] mjpeg demux error: cannot peek", PlayerMessage::None },
        { "[00007fd0c0006370] avformat demux warning: cannot peek", PlayerMessage::None },
        // The player's start without a desktop.
        { "[0000556d8fca02f0] vlcpulse audio output error: PulseAudio server connection failure: Connection refused",
            PlayerMessage::None },
        { "[0000556d8fbd4cd0] main libvlc error: interface \"dbus,none\" initialization failed", PlayerMessage::None },
        // No server on the port, a server that refuses, one that hung up.
        { "[00007fac38000c90] main input error: VLC is unable to open the MRL 'http://127.0.0.1:47321/'. Check the log "
          "for details.",
            PlayerMessage::OpenFailed },
        { "[00007fac34006770] access stream error: HTTP connection failure", PlayerMessage::None },
        { "[00007f8474006790] access stream error: HTTP 503 error", PlayerMessage::ServerRefused },
        // A refusal's HTML page is not garbage: the player does not read it.
        { "[00007f8474006790] http stream error: error: HTTP/1.0 503 Service Unavailable", PlayerMessage::None },
        { "[00007fda68006790] access stream error: HTTP 404 error", PlayerMessage::None },
        { "[00007fb488003300] main mux warning: no more input streams for this mux", PlayerMessage::InputEnded },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(static_cast<int>(ClassifyPlayerMessage(c.line)), static_cast<int>(c.message));
    }
}

// A try whose player found no stream and that wrote nothing is garbage; one
// that wrote, or a more telling cause, keeps its own.
TEST(PlayerMessages, FailedTryCause)
{
    RecordedPart garbage;
    garbage.files = { "/v/x.ts" };
    garbage.playerFoundNoStream = true;
    RecordedPart silent;
    silent.files = { "/v/x.ts" };
    struct Case {
        const char* name;
        const RecordedPart& part;
        int64_t bytes;
        RecordingCause stall;
        RecordingCause cause;
    };
    const Case cases[] = {
        { "garbage, nothing written", garbage, 0, RecordingCause::NoData, RecordingCause::NotAStream },
        { "silence", silent, 0, RecordingCause::NoData, RecordingCause::NoData },
        { "garbage, then a stream that wrote", garbage, 4096, RecordingCause::NoData, RecordingCause::NoData },
        { "garbage on a full disk", garbage, 0, RecordingCause::DiskFull, RecordingCause::DiskFull },
        { "garbage, then the stream stopped", garbage, 4096, RecordingCause::StreamStopped,
            RecordingCause::StreamStopped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(FailedTryCause(c.part, c.bytes, c.stall)), static_cast<int>(c.cause));
    }
}

// Whether a try whose player fell back on its last-resort demuxer is started
// again when that finds a packet's start: only before it has written, and a
// new start of that kind only when it found the packet late (what came at
// its start was garbage still), never beyond the bound.
TEST(PlayerMessages, StreamAfterGarbageIsProbedAfresh)
{
    constexpr int64_t t0 = 1'800'000'000'000;
    struct Case {
        const char* name;
        bool fellBack;
        bool freshProbe;
        int32_t freshProbes;
        int64_t syncAfterMs;
        int64_t bytes;
        bool wanted;
    };
    const Case cases[] = {
        { "garbage, then a stream, nothing written", true, false, 0, 18'000, 0, true },
        { "the same soon after the start", true, false, 0, 500, 0, true },
        { "no fallback: the player's own demuxer resyncs", false, false, 0, 18'000, 0, false },
        { "written already: a stream that lost packets", true, false, 0, 18'000, 4096, false },
        { "a new start that finds its packet at once: the channel's format", true, true, 1, 800, 0, false },
        { "a new start that met garbage still, then the stream", true, true, 1, 9'000, 0, true },
        { "the bound reached", true, true, MaxFreshProbes, 9'000, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveRecording r;
        r.firstFile = "/v/x.ts";
        r.beginPart(t0);
        r.readAsFallback = c.fellBack;
        r.freshProbe = c.freshProbe;
        r.freshProbes = c.freshProbes;
        EXPECT_EQ(r.wantsFreshProbe(t0 + c.syncAfterMs, c.bytes), c.wanted);
    }
    // The mark passes from the try that asked for it to the next, and no further.
    ActiveRecording r;
    r.firstFile = "/v/x.ts";
    r.beginPart(t0);
    r.readAsFallback = true;
    r.freshProbeNext = true;
    r.beginPart(t0 + 20'000);
    EXPECT_TRUE(r.freshProbe);
    EXPECT_FALSE(r.readAsFallback);
    r.beginPart(t0 + 40'000);
    EXPECT_FALSE(r.freshProbe);
}

// The recording's outcome: garbage is the reason only of one with nothing
// playable, in every language; a recording with data never reads so.
TEST(PlayerMessages, GarbageIsTheReasonOnlyWithoutPlayableData)
{
    ResetProgramState();
    constexpr int64_t w0 = 1'800'000'000'000;
    const auto facts = [&](int64_t bytes, std::optional<double> probed) {
        RecordingFacts f;
        f.windowStartMs = w0;
        f.windowEndMs = w0 + 60'000;
        RecordedPart p;
        p.files = { "/v/x.ts" };
        p.startedMs = w0;
        p.endedMs = w0 + 60'000;
        p.bytes = bytes;
        p.lastGrowthMs = bytes > 0 ? w0 + 20'000 : 0;
        p.probedSeconds = probed;
        f.parts = { p };
        f.cause = RecordingCause::NotAStream;
        return f;
    };
    const RecordingJudgement nothing = JudgeRecording(facts(0, std::nullopt));
    EXPECT_EQ(nothing.outcome, Outcome::Failed);
    EXPECT_EQ(nothing.reasonEnglish, "the channel sent data that is not a stream the player can read");
    // Bytes that do not play are nothing as well.
    EXPECT_EQ(JudgeRecording(facts(4096, -1.0)).reasonEnglish, nothing.reasonEnglish);
    const RecordingJudgement some = JudgeRecording(facts(1 << 20, 20.0));
    EXPECT_EQ(some.outcome, Outcome::Short);
    EXPECT_EQ(some.reasonEnglish, "the stream stopped before the end");
    // Distinct from silence, and read back from the journal in each language.
    RecordingFacts silent = facts(0, std::nullopt);
    silent.cause = RecordingCause::NoData;
    EXPECT_EQ(JudgeRecording(silent).reasonEnglish, "no data came from the channel");
    for (int32_t base : { 200, 300 }) {
        LanguageBase = base;
        const std::string local = LocalizedReason(nothing.reasonEnglish);
        EXPECT_NE(local, nothing.reasonEnglish);
        EXPECT_EQ(local, CauseText(base, RecordingCause::NotAStream, {}));
        EXPECT_NE(local, CauseText(base, RecordingCause::NoData, {}));
    }
    ResetProgramState();
}
