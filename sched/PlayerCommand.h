#pragma once

#include "core/RecordFolder.h"
#include "core/StreamAddress.h"
#include "core/TaskFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The VLC command lines for recording a task and for watching its channel
// live: the stream address, colon options and, for a recording, a
// ":sout=#" stream-output chain. The default record folder and the stream
// address argument are core/RecordFolder.h's and core/StreamAddress.h's.

// The player's mux names in FileType order (1..12; entry 0 unused). "es" (3)
// and "dump" (12) never reach a command line: those types have forms of their own.
extern const std::array<const char*, 13> MuxNames;
// The player's names of the video codecs 1..13 and audio codecs 1..9 (entry 0 unused).
extern const std::array<const char*, 14> VideoCodecNames;
extern const std::array<const char*, 10> AudioCodecNames;

// The output path of a task: FileName with the file type's extension added
// when its last component holds no ".", and the default record folder put
// before it when it holds no "/". A repeating task records each occurrence
// into a file of its own, the date of its start before the extension:
// "News 2026-12-22.ts".
std::string ResolveOutputPath(const TTaskRecord& task);

// The player arguments for recording TaskTable[index], and for watching that
// task's channel live. Empty for an index outside 1..MaxTasks.
//
// Values outside the editor's ranges (a damaged task file) read no table out
// of bounds: a FileType outside 1..12 records as MPEG-TS (2), a codec outside
// its list passes the stream on (0).
//
// The stream address is put on the command line as exactly one argument
// (quoted and escaped by the Windows rules where it needs it), and never when
// it would begin with "-" or ":" (it would be read as a player option).
//
// File names with characters the stream-output chain reads as syntax ("," "'"
// a double quote, a backslash, a trailing blank) are passed in the chain's own
// quoting, so they record into exactly that file. "{" and "}" cannot be quoted
// there (VLC 3 ends the chain at them); IsRecordableFileName refuses them
// where a name is entered, and a task that holds one anyway records with
// them replaced by "(" and ")".
std::string BuildRecordCommand(int index);
// The same command writing to another output path (the later parts of a
// recording that was started again).
std::string BuildRecordCommand(int index, const std::string& outputPath);
// The files a recording into this output path writes: the path itself, and
// for the elementary-stream type its ".mpa" audio file beside it.
std::vector<std::string> RecordOutputFiles(const TTaskRecord& task, const std::string& outputPath);
std::string BuildViewCommand(int index);

// The complete command line: the player path VLCLocation (the vlc on PATH
// when it is empty), in double quotes when it holds a blank and is not quoted
// already, one blank, and the arguments.
std::string PlayerCommandLine(const std::string& arguments);

// Whether the player can record into a file of this name exactly: false for
// names holding "{" or "}", which VLC 3's stream-output chain cannot carry.
bool IsRecordableFileName(const std::string& fileName);
