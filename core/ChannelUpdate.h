#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The update of a remote channel list: ChannelFile of the form
//   list address [":" ZIP member] ["|" notes file]
// over HTTP or FTP, compared by the server's time stamp with PlaylistDate,
// fetched into the local copy at ChannelListPath when the user agrees.

// Set anew by every run of the worker; at most 255 characters each.
extern std::string ZipMemberName;
extern std::string NotesFileName;

// Bounds of what is taken from a server.
constexpr uint64_t MaxChannelListBytes = 64ull * 1024 * 1024;
constexpr uint64_t MaxNotesBytes = 64 * 1024;

// 1 for "HTTP://", 2 for "FTP://" (any letter case), 0 for anything else.
int32_t GetUrlKind(const std::string& text);

// ChannelFile taken apart: the notes after the last "|", then the member
// after the last ":" beyond the scheme's colon.
struct ChannelFileParts {
    std::string listAddress;
    std::string member;
    std::string notes;
};
ChannelFileParts SplitChannelFile(const std::string& channelFile);

// The notes' address: the list address up to its last "/", then the name.
std::string NotesAddress(const std::string& listAddress, const std::string& notesName);

// Whether the address names an existing file (HTTP status 200, FTP file found).
bool UrlExists(const std::string& address);

// The question "update now?": caption, text; true for Yes. Called on the UI
// thread through a blocking queued call while the worker waits. Without a
// question installed the answer is No.
using UpdateQuestion = std::function<bool(const std::string& caption, const std::string& text)>;
void SetUpdateQuestion(UpdateQuestion question);

// The update itself, on the worker thread. Errors are thrown to the worker.
void UpdateChannelList(const std::string& listAddress, const std::string& localPath);

// Why the last update could not check or fetch the list, in the interface
// language ("The channel list could not be updated from ...: nobody answers
// ..."); empty when it ended well or only the user said No. The worker ends
// quietly as before; its callers show this once the worker has ended.
std::string LastChannelUpdateProblem();

// Why the last update fetched a list the user agreed to but did not use it
// (an archive that is damaged, a bomb, or without the member), in the
// interface language; also given by LastChannelUpdateProblem. Empty when it
// did not happen. The window shows it: the user asked for a new list.
std::string LastChannelUpdateRefusal();

// The worker's body: splits ChannelFile and runs the update, swallowing errors.
void ChannelUpdateWorker();

// The bound of the whole update at start-up, in seconds (the time the user
// takes to answer the question does not count).
constexpr int StartupUpdateSeconds = 60;

// Starts the worker on its own thread and runs a nested event loop on the
// calling (UI) thread until it has ended, so windows stay live and the
// question can be asked. Returns false without doing anything when an update
// is already running. The body is ChannelUpdateWorker unless one is given.
// With boundSeconds above 0 the update is cancelled once it has taken that
// long (not counting the question); the caller goes on at once, and a
// worker still finishing a transfer then changes nothing.
bool RunChannelUpdate(const std::function<void()>& body = {}, int boundSeconds = 0);

// Ends a running update as soon as it can (Cancel, the session ending): the
// question is answered No if it has not been asked, a download stops at its
// next block, and the local copy and PlaylistDate stay as they were.
void RequestChannelUpdateCancel();
// The same when the program ends: RunChannelUpdate returns within a moment
// even while a transfer hangs (its worker changes nothing afterwards).
void RequestChannelUpdateEnd();
bool ChannelUpdateCancelled();

// True while a worker started by RunChannelUpdate runs.
bool ChannelUpdateRunning();
