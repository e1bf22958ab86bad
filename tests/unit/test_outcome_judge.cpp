// The outcome of a recording, judged from its parts: a table of cases.
#include "TestEnvironment.h"

#include "core/Language.h"
#include "sched/OutcomeJudge.h"

namespace {

// The start is a fixed number rather than the clock, so every case is judged alike on each run.
// The helpers below take whole seconds from this start and turn them into milliseconds. They stack
// up: part() makes one run of the player, scanned() adds what a scan found in its file, and
// timed() puts the parts into a window with a cause. The tests hand the result to JudgeRecording.
constexpr int64_t W0 = 1'800'000'000'000; // the window's start (ms)
constexpr int64_t S = 1000;

// A run of the player from fromS to toS. Left out, probed stands for a recording judged without
// ffprobe; the cases use -1.0 for a file that does not play and 0.0 for one that holds nothing.
RecordedPart part(int64_t fromS, int64_t toS, int64_t bytes, std::optional<double> probed = std::nullopt)
{
    RecordedPart p;
    p.files = { "/v/x.ts" };
    p.startedMs = W0 + fromS * S;
    p.endedMs = W0 + toS * S;
    p.bytes = bytes;
    // A part with bytes grew right up to its end, so without a probed length a run from 1 to 600
    // counts as 599 s. Zero stands for a file that never grew.
    p.lastGrowthMs = bytes > 0 ? p.endedMs : 0;
    p.probedSeconds = probed;
    return p;
}

// The scan of a file: its judged stream covers covered seconds with the
// given holes; video and audio say which kinds it holds.
MediaScan scanOf(double covered, std::vector<MediaHole> holes = {}, bool video = true, bool audio = true)
{
    // Holes are not taken off covered here: the caller passes what is left, as 48 for a 60 s run
    // with a 12 s hole.
    MediaScan scan;
    scan.complete = true;
    scan.readable = true;
    int index = 0;
    for (const char* kind : { "video", "audio" }) {
        // A kind left out takes no index either, so the sound of a file without a picture is
        // stream 0.
        if ((kind[0] == 'v' && !video) || (kind[0] == 'a' && !audio))
            continue;
        ScannedStream s;
        s.index = index++;
        s.kind = kind;
        s.packets = covered > 0 ? 100 : 0;
        s.coveredSeconds = covered;
        // Both streams get the same coverage and holes, so the expected numbers do not depend on
        // which of them is judged.
        s.holes = holes;
        // The count and the sum stand beside the list and have to agree with it: five holes of 3 s
        // give 5 and 15.
        s.holeCount = static_cast<int64_t>(holes.size());
        for (const MediaHole& h : holes)
            s.holeSeconds += h.seconds;
        scan.streams.push_back(s);
    }
    return scan;
}

RecordedPart scanned(int64_t fromS, int64_t toS, MediaScan scan)
{
    // The byte count only has to be above zero, so that the part counts as written. No probed
    // length is given: the figures in these cases come from the scan.
    RecordedPart p = part(fromS, toS, 100000);
    SetPartScans(p, { std::move(scan) });
    return p;
}

// A lengthS of 0 puts the window's end on its start, which is how the cases by hand are built.
RecordingFacts timed(int64_t lengthS, std::vector<RecordedPart> parts, RecordingCause cause = RecordingCause::None,
    std::string detail = {})
{
    RecordingFacts f;
    f.windowStartMs = W0;
    f.windowEndMs = W0 + lengthS * S;
    f.parts = std::move(parts);
    f.cause = cause;
    f.causeDetail = std::move(detail);
    return f;
}

} // namespace

TEST(OutcomeJudge, TableOfRecordings)
{
    ResetProgramState();
    struct Case {
        const char* name;
        RecordingFacts facts;
        Outcome outcome;
        const char* reason;
        double covered;
    };
    // Flags that timed() has no argument for are set afterwards, so these cases are built before
    // the table.
    RecordingFacts stopped = timed(600, { part(1, 300, 5000, 299.0) });
    stopped.stoppedByUser = true;
    // The same stop with no bytes: having nothing outweighs the user's stop, and the outcome is
    // Failed.
    RecordingFacts stoppedEmpty = timed(600, { part(1, 300, 0) });
    stoppedEmpty.stoppedByUser = true;
    // The window has no length, yet 88.5 s are expected as covered: a recording by hand is not
    // clipped to its window, nor called short against it.
    RecordingFacts byHand = timed(0, { part(0, 90, 5000, 88.5) });
    byHand.byHand = true;
    RecordingFacts audioOnly = timed(60, { part(0, 60, 9000, 59.5) }, RecordingCause::CodecRefused);
    // The sound alone makes the 59.5 s count. The refused picture then makes the outcome Short,
    // not Failed.
    audioOnly.parts[0].probedAudio = true;
    audioOnly.refusedVideo = true;
    RecordingFacts closed = timed(600, { part(1, 200, 5000) }, RecordingCause::Closed);
    // Both the flag and the cause are set, and the reason has to come from the cause: closed, not
    // stopped by the user. Without a probed length the run counts, 200 - 1 = 199 s.
    closed.stoppedByUser = true;
    // Covered time is summed over the parts, 5.5 + 7.6 = 13.1 s of 16, and clipped to the window,
    // so 30 s in a window of 10 count as 10. A part that starts at 1 s can give 599 s at most,
    // whatever ffprobe says. Exit status 137 is 128 + 9, the usual way to report a death by signal
    // 9, while 2 stays an exit status. An empty reason goes with Done.
    const Case cases[] = {
        { "the whole window, the player's second of start-up missing", timed(600, { part(1, 600, 9000, 599.2) }),
            Outcome::Done, "", 599 }, // clipped to the window
        { "start-up allowance: 4 s late is still done", timed(600, { part(4, 600, 9000, 595.9) }), Outcome::Done, "",
            595.9 },
        { "without ffprobe: the run up to its last growth", timed(600, { part(1, 600, 9000) }), Outcome::Done, "",
            599 },
        { "a late start: the rest of the window",
            timed(600, { part(200, 600, 9000, 399.5) }, RecordingCause::StartedLate), Outcome::Short,
            "the recording started late", 399.5 },
        { "the stream stopped at 3.8 s of 12", timed(12, { part(0, 12, 800, 3.8) }), Outcome::Short,
            "the stream stopped before the end", 3.8 },
        // Regression test: a player killed by a signal read "ended by itself (exit status 137)".
        { "started again: a gap, even a small one, is short",
            timed(16, { part(0, 6, 900, 5.5), part(8, 16, 900, 7.6) }, RecordingCause::PlayerEnded, "137"),
            Outcome::Short, "the player was killed (signal 9)", 13.1 },
        { "a player that ended with an error status",
            timed(16, { part(0, 6, 900, 5.5), part(8, 16, 900, 7.6) }, RecordingCause::PlayerEnded, "2"),
            Outcome::Short, "the player ended by itself (exit status 2)", 13.1 },
        { "nothing written: failed with why", timed(60, { part(0, 60, 0) }, RecordingCause::NoData), Outcome::Failed,
            "no data came from the channel", 0 },
        { "bytes that do not play are nothing", timed(8, { part(0, 8, 4096, -1.0) }, RecordingCause::PlayerEnded, "1"),
            Outcome::Failed, "the player ended by itself (exit status 1)", 0 },
        { "an empty MP4 is nothing", timed(8, { part(0, 8, 4096, 0.0) }), Outcome::Failed,
            "no data came from the channel", 0 },
        { "a folder that cannot be written", timed(60, {}, RecordingCause::FolderNotWritable, "/ro"), Outcome::Failed,
            "the folder /ro cannot be written to", 0 },
        { "a full disk after some minutes", timed(600, { part(0, 600, 1 << 20, 200.0) }, RecordingCause::DiskFull),
            Outcome::Short, "the disk is full", 200 },
        { "a refused codec and container pair wrote nothing",
            timed(60, { part(0, 60, 0) }, RecordingCause::CodecRefused), Outcome::Failed,
            "the player refused the codec and container pair", 0 },
        // Regression test: a file without the refused stream read "Failed, covered 0:00" while the rest played.
        { "a refused video codec: sound without the picture", audioOnly, Outcome::Short,
            "the file has no picture; the player refused the codec and container pair", 59.5 },
        { "the player never started", timed(60, {}, RecordingCause::StartError, "No such file"), Outcome::Failed,
            "the player could not be started: No such file", 0 },
        { "stopped by the user", stopped, Outcome::Stopped, "stopped by the user", 299 },
        { "stopped with nothing written is failed", stoppedEmpty, Outcome::Failed, "no data came from the channel", 0 },
        { "by hand, ended by Stop", byHand, Outcome::Done, "", 88.5 },
        { "Velnaro closed during the recording", closed, Outcome::Stopped, "Velnaro was closed during the recording",
            199 },
        { "a window shorter than the start-up", timed(1, { part(0, 1, 0) }), Outcome::Done, "", 0 },
        { "clipped to the window", timed(10, { part(0, 30, 100, 30.0) }), Outcome::Done, "", 10 },
    };
    for (const Case& c : cases) {
        // All cases share the checks below, so a failure needs the case's name to be found.
        SCOPED_TRACE(c.name);
        const RecordingJudgement j = JudgeRecording(c.facts);
        // Names are compared so that a failure prints words. The std::string makes it a comparison
        // of text, not of addresses.
        EXPECT_EQ(OutcomeName(j.outcome), std::string(OutcomeName(c.outcome)));
        EXPECT_EQ(j.reasonEnglish, c.reason);
        // The sums are of doubles, so they are compared with a small tolerance.
        EXPECT_NEAR(j.coveredSeconds, c.covered, 0.05);
    }
}

// The journal's English reasons read back in the interface language.
TEST(OutcomeJudge, ReasonsReadBackInTheInterfaceLanguage)
{
    ResetProgramState();
    // The language is global state: 200 gives the Slovenian texts and 300 the Croatian ones.
    LanguageBase = 200;
    EXPECT_EQ(LocalizedReason("the disk is full"), "disk je poln");
    // The path is lifted out of the English text and put back unchanged, its space and slash
    // included.
    EXPECT_EQ(LocalizedReason("the folder /a b/c does not exist"), "mapa /a b/c ne obstaja");
    // Two reasons joined by a semicolon are translated one by one and joined again, the exit
    // status carried over.
    EXPECT_EQ(LocalizedReason("the player ended by itself (exit status 1); the parts could not be joined and stay as "
                              "they are"),
        "predvajalnik se je končal sam (izhodna koda 1); delov ni bilo mogoče združiti in ostanejo, kot so");
    // A text that matches no known reason comes back as it is, so nothing from the journal is
    // lost.
    EXPECT_EQ(LocalizedReason("something of another program"), "something of another program");
    LanguageBase = 300;
    EXPECT_EQ(LocalizedReason("Velnaro was not running"), "Velnaro nije bio pokrenut");
    // Tests that run later in the same process must not inherit the language set here.
    ResetProgramState();
}

// Judged from the packets: the container's claimed length (which spans a
// silence of the channel) does not count, the holes do.
TEST(OutcomeJudge, ScannedFilesShowTheirHolesAndMissingStreams)
{
    ResetProgramState();
    struct Case {
        const char* name;
        RecordingFacts facts;
        Outcome outcome;
        const char* reason;
        double covered;
    };
    // The same file can be whole or short depending on what was asked for: without sound it is
    // Done when only a picture was wanted, and Short when both were.
    const auto asking = [](RecordingFacts f, bool video, bool audio) {
        f.askedVideo = video;
        f.askedAudio = audio;
        return f;
    };
    // The hole starts 20 s into the file and lasts 12 s, which leaves 48 of the 60 s.
    RecordingFacts byHandHole = timed(0, { scanned(0, 60, scanOf(48, { { 20, 12 } })) });
    byHandHole.byHand = true;
    // The hole makes this Short instead of Stopped, and its text comes before the user's stop.
    RecordingFacts stoppedHole = timed(600, { scanned(0, 60, scanOf(48, { { 20, 12 } })) });
    stoppedHole.stoppedByUser = true;
    // The first part has bytes but cannot be played, so its 20 s count for nothing and only the
    // second part's 38 s are covered.
    RecordingFacts killedMp4First
        = timed(60, { part(0, 20, 5000), scanned(22, 60, scanOf(38)) }, RecordingCause::PlayerEnded, "137");
    killedMp4First.parts[0].files = { "/v/x.mp4" };
    // A scan without streams, not the byte count, is what marks this part as unplayable.
    SetPartScans(killedMp4First.parts[0], { MediaScan { true, false, -1, {} } });
    killedMp4First.parts[1].files = { "/v/x (2).mp4" };
    std::vector<MediaHole> many;
    // The holes start at 10, 30, 50, 70 and 90 s. Together they last 15 s, which leaves 105 of
    // 120. The first three are named, and the other two are summed up as 6 s.
    for (int i = 0; i < 5; ++i)
        many.push_back({ 10.0 + 20 * i, 3.0 });
    // A hole's place is its part's start plus its offset in the file: 22 + 3 gives 0:25. An early
    // stop shows as time that neither coverage nor holes explain: 25 + 15 is 40 of 60 s, so the
    // second finding follows the first, while 30 + 8 fills the run from 22 to 60 and adds none.
    // Lengths are given in whole seconds, 10.4 as 10.
    const Case cases[] = {
        // Regression test: a 10 s silence inside one run read "done, covered 39.8 s".
        { "a 10 s hole inside one run", timed(40, { scanned(0, 40, scanOf(29.2, { { 14.2, 10.4 } })) }), Outcome::Short,
            "10 s missing after 0:14", 29.2 },
        { "a 15 s hole and a stream that stopped early", timed(60, { scanned(0, 60, scanOf(25, { { 5, 15 } })) }),
            Outcome::Short, "15 s missing after 0:05; the stream stopped before the end", 25 },
        { "gaps under 2 s are no holes", timed(40, { scanned(0, 40, scanOf(39.4)) }), Outcome::Done, "", 39.4 },
        { "holes are placed from the recording's start",
            timed(60, { scanned(0, 20, scanOf(20)), scanned(22, 60, scanOf(30, { { 3, 8 } })) }), Outcome::Short,
            "8 s missing after 0:25", 50 },
        { "many holes: the first three, then the rest in all", timed(120, { scanned(0, 120, scanOf(105, many)) }),
            Outcome::Short,
            "3 s missing after 0:10; 3 s missing after 0:30; 3 s missing after 0:50; 2 more holes, 6 s in all", 105 },
        { "by hand, a hole is short too", byHandHole, Outcome::Short, "12 s missing after 0:20", 48 },
        { "stopped by the user with a hole before", stoppedHole, Outcome::Short,
            "12 s missing after 0:20; stopped by the user", 48 },
        // Regression test: a video-only MP4 of 2:29 that plays read "Failed, covered 0:00".
        { "a video-only file that asked for no sound",
            asking(timed(150, { scanned(0, 150, scanOf(149, {}, true, false)) }), true, false), Outcome::Done, "",
            149 },
        { "sound asked, none in the file",
            asking(timed(150, { scanned(0, 150, scanOf(149, {}, true, false)) }), true, true), Outcome::Short,
            "the file has no sound", 149 },
        { "a picture asked, none in the file",
            asking(timed(150, { scanned(0, 150, scanOf(149, {}, false, true)) }), true, true), Outcome::Short,
            "the file has no picture", 149 },
        { "an MP3 asks for no picture",
            asking(timed(150, { scanned(0, 150, scanOf(149, {}, false, true)) }), false, true), Outcome::Done, "",
            149 },
        { "a killed MP4 first part has no index", killedMp4First, Outcome::Short,
            "the first part /v/x.mp4 cannot be played; the player was killed (signal 9)", 38 },
        { "nothing readable at all", timed(60, { scanned(0, 60, MediaScan { true, false, -1, {} }) }), Outcome::Failed,
            "no data came from the channel", 0 },
    };
    for (const Case& c : cases) {
        // The name tells which row of the table failed.
        SCOPED_TRACE(c.name);
        const RecordingJudgement j = JudgeRecording(c.facts);
        EXPECT_EQ(OutcomeName(j.outcome), std::string(OutcomeName(c.outcome)));
        EXPECT_EQ(j.reasonEnglish, c.reason);
        EXPECT_NEAR(j.coveredSeconds, c.covered, 0.05);
    }
    // The second file is named because the first cannot be played. When the first file plays, as
    // in the next check, the name stays empty.
    EXPECT_EQ(JudgeRecording(killedMp4First).playableFile, "/v/x (2).mp4");
    EXPECT_EQ(JudgeRecording(timed(40, { scanned(0, 40, scanOf(39.4)) })).playableFile, "");
    // Regression test: a first try that wrote nothing left the journal naming
    // its empty file, the recording being in the second.
    RecordingFacts emptyFirst = timed(60, { part(0, 8, 0), scanned(8, 60, scanOf(51)) }, RecordingCause::NotAStream);
    // The two names have to differ, or the check of playableFile could not tell which part was
    // chosen.
    emptyFirst.parts[0].files = { "/v/x.ts" };
    emptyFirst.parts[1].files = { "/v/x (2).ts" };
    const RecordingJudgement j = JudgeRecording(emptyFirst);
    EXPECT_EQ(j.playableFile, "/v/x (2).ts");
    // The second part covers 51 s of the 60 s window, so the recording is short. Since there is
    // playable data, the cause NotAStream does not appear in the reason.
    EXPECT_EQ(j.reasonEnglish, "the stream stopped before the end") << "an empty first part is no finding";
}

// The new reasons read back from the journal in the interface language.
TEST(OutcomeJudge, FindingsReadBackInTheInterfaceLanguage)
{
    ResetProgramState();
    LanguageBase = 200;
    // A finding with numbers and one without are translated separately, and the time 0:14 is kept
    // as written.
    EXPECT_EQ(
        LocalizedReason("12 s missing after 0:14; the file has no sound"), "manjka 12 s po 0:14; datoteka nima zvoka");
    EXPECT_EQ(LocalizedReason("the player was killed (signal 9)"), "predvajalnik je bil prisilno končan (signal 9)");
    LanguageBase = 300;
    // The path itself holds a semicolon and a space, the same mark that separates two reasons.
    // Splitting there would leave two halves that match nothing.
    EXPECT_EQ(LocalizedReason("the first part /v/a; b.mp4 cannot be played"),
        "prvi dio /v/a; b.mp4 nije moguće reproducirati");
    // Both numbers have to land in their own places in the translated text.
    EXPECT_EQ(LocalizedReason("2 more holes, 6 s in all"), "još 2 prekida, ukupno 6 s");
    // Puts the language back for the tests that follow.
    ResetProgramState();
}
