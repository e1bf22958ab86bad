#pragma once

// How a recording ended, judged from the files it wrote and from how its
// players ended; never from the player's exit code.
//
//   done     the window is covered by one run of the player, missing at most
//            RecordingStartupAllowanceS (its start-up time) at its start and
//            as much in all; a window no longer than that is covered by a start
//            in time
//   short    something playable was written but more of the window is missing,
//            or its file has a hole (MinHoleSeconds or more), or lacks the
//            picture or the sound the task asked for
//   failed   nothing playable was written
//   stopped  the user stopped it early (and something playable was written)
//   missed   a window passed without any recording; or its recording started
//            late and its window ended before the player's first data, sooner
//            than the watch gives up waiting for it (it never had its chance)

#include "sched/MediaScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Outcome { Done, Short, Failed, Stopped, Missed };

// The journal's word for an outcome: "done", "short", ...
const char* OutcomeName(Outcome outcome);

// What a player's start may miss of the window and still count as covered.
inline constexpr double RecordingStartupAllowanceS = 5.0;

// Why something went wrong, most telling first: the reason of a recording is
// its most telling cause.
enum class RecordingCause {
    None,
    StartError, // the player could not be started (detail: its error)
    FolderMissing, // detail: the folder
    FolderNotWritable, // detail: the folder
    DiskFull,
    NoData, // the player ran but nothing came from the channel
    StreamStopped, // data came and then stopped
    PlayerEnded, // the player ended by itself (detail: its exit status)
    StartedLate, // Velnaro started it after the window had begun
    NotRunning, // the window passed without Velnaro (missed)
    Closed, // Velnaro was closed during the recording
    PlayerBusy, // the window passed while Velnaro ran: it slept, or another recording held the player
    CodecRefused, // the player cannot write the task's codec into its container
    ChannelMissing, // the task's channel is no longer in the list (detail: its number)
    NoStreamAddress, // the channel's address would read as a player option (detail: the address)
    ServerRefused, // the server refused another connection (HTTP 401, 403, 429, 503)
    VelnaroEnded, // Velnaro ended during the recording without a word (found at the next start)
    RecorderHung, // the player did not end when asked and was killed (detail: seconds)
    NotAStream, // data came, but the player found no stream in it (a recording with nothing playable)
    AddressInUse, // another recording has the same unicast address open (detail: the address)
    TurnTooLate, // it waited for other recordings until too little of its window was left (missed)
    EndedBeforeData, // it started late and its window ended before the player's first data (missed)
};
// The last cause, for walks over every one.
inline constexpr RecordingCause LastRecordingCause = RecordingCause::EndedBeforeData;

// One start of the player: the files it wrote and when it ran (ms since the epoch).
struct RecordedPart {
    std::vector<std::string> files;
    int64_t startedMs = 0;
    int64_t endedMs = 0;
    int64_t bytes = 0;
    int64_t lastGrowthMs = 0; // when its files were last seen growing (0: never)
    // ffprobe's duration of its (first) file: none when ffprobe is not there;
    // a negative value when the file is not playable.
    std::optional<double> probedSeconds;
    // With ffprobe: whether it holds a picture and sound.
    bool probedVideo = false;
    bool probedAudio = false;
    // The scan of each of its files (SetPartScans), when they were scanned:
    // the covered time then comes from the packets, without the holes.
    std::vector<MediaScan> scans;
    // The player said it found no stream in what came (PlayerMessage::NotAStream).
    bool playerFoundNoStream = false;
};

// Puts the scans of a part's files in place, and the probed figures with them.
void SetPartScans(RecordedPart& part, std::vector<MediaScan> scans);

struct RecordingFacts {
    bool byHand = false;
    int64_t windowStartMs = 0; // the recording window (timed recordings)
    int64_t windowEndMs = 0;
    std::vector<RecordedPart> parts;
    bool stoppedByUser = false;
    // The task's video or audio codec is one the player cannot write into its
    // container: without that stream (by ffprobe) the recording failed.
    bool refusedVideo = false;
    bool refusedAudio = false;
    // The task asked for a picture, for sound (SetAskedStreams): a scanned
    // file without it is short.
    bool askedVideo = false;
    bool askedAudio = false;
    RecordingCause cause = RecordingCause::None;
    std::string causeDetail;
};

struct RecordingJudgement {
    Outcome outcome = Outcome::Failed;
    RecordingCause cause = RecordingCause::None;
    double coveredSeconds = 0;
    int64_t bytes = 0;
    // The holes of the scanned parts, placed from the recording's start.
    std::vector<MediaHole> holes;
    // The file to name as the recording's (the journal's "file") when the
    // first part cannot be played but a later one can; else empty.
    std::string playableFile;
    // The reason in English (the journal) and in the interface language;
    // empty for done.
    std::string reasonEnglish;
    std::string reason;
};

// What the task asks for: a picture unless its type holds sound only (MP3,
// WAV) or its video is dropped; sound unless its audio is dropped. A raw
// dump holds whatever the channel sends and asks for nothing.
void SetAskedStreams(RecordingFacts& facts, int32_t fileType, int32_t videoCodec, int32_t audioCodec);

RecordingJudgement JudgeRecording(const RecordingFacts& facts);

// The cause of a failed try (stallCause: what the watch saw): "no data" of a
// try that wrote nothing (bytes) reads as garbage when its player found no
// stream in what came; any other cause is more telling and stays.
RecordingCause FailedTryCause(const RecordedPart& part, int64_t bytes, RecordingCause stallCause);
// A recording's cause said of a recording with playable data: garbage in
// some try reads as the stream that stopped, never as garbage.
RecordingCause CauseWithData(RecordingCause cause);

// The reason text of a cause in a language base (100, 200, 300). A player
// that "ended" with status 129 to 192 was killed by signal status - 128 (the
// process runner's and the shell's convention), and reads so.
std::string CauseText(int32_t languageBase, RecordingCause cause, const std::string& detail);
// A journal's English reason in the interface language, where it is one of
// ours (a reason with several parts, "a; b", part by part); else as it is.
std::string LocalizedReason(const std::string& english);

// The length of a media file by ffprobe (found on PATH): none when ffprobe is
// not installed (or switched off for tests), negative when the file is not
// playable. Bounded in time.
std::optional<double> ProbeMediaSeconds(const std::string& path);
// The same, with the kinds of streams the file holds.
struct ProbedFile {
    std::optional<double> seconds;
    bool video = false;
    bool audio = false;
};
// A length as the tooltips and reasons write it: "m:ss", or "h:mm:ss" from an hour.
std::string ClockText(double seconds);

ProbedFile ProbeMediaFile(const std::string& path);
// Tests that record with the fake player judge as without ffprobe.
void SetMediaProbeEnabledForTests(bool enabled);
bool MediaProbeEnabled();
