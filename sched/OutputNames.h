#pragma once

// Names a recording writes to: never an existing file that holds data. A
// recording whose file is taken goes to a free name beside it, "<stem>
// [2].<ext>", "[3]", ... (distinct from the parts' "<stem> (2).<ext>"); a
// part whose name is taken takes the next free part number.

#include "core/TaskFile.h"

#include <string>
#include <vector>

// path with text put before its extension ("a.ts", " [2]" -> "a [2].ts"), or
// at its end when its last component has none.
std::string WithBeforeExtension(const std::string& path, const std::string& text);

// The position in path where its last component starts.
size_t LastComponentStart(const std::string& path);

// Whether any of these files exists and holds data.
bool AnyFileHoldsData(const std::vector<std::string>& files);

// path itself when none of the task's files for it holds data, else the first
// free "[n]" name beside it.
std::string FreeRecordingPath(const TTaskRecord& task, const std::string& path);

// The path of part *n (n >= 2) of the recording into firstPath, or of the
// next part number whose files hold no data (*n is moved on to it).
std::string FreePartPath(const TTaskRecord& task, const std::string& firstPath, int* n);
