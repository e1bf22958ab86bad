#pragma once

#include "core/Journal.h"

#include <optional>
#include <string_view>

// Reads one journal line of the shape Velnaro writes (a flat JSON object of
// strings, numbers, null and arrays of strings) without building a JSON
// document, and its times without a look at the time-zone files: each keeps
// the UTC offset it was written with. Start-up reads thousands of lines, and
// the general reader cost 20 µs a line. None when the line is not of that
// shape: the caller then reads it with the general JSON reader, so that any
// valid line still counts.
std::optional<JournalEntry> ReadJournalLineQuickly(std::string_view line);
