#pragma once

// What the program's guide updates share: their options filled from the
// settings, and a progress report as the line the user is shown.

#include "core/GuideUpdate.h"

#include <cstdint>
#include <string>

// The options of an update at now (seconds since the epoch) from the
// settings: GuideUrl (or addresses when not empty), the settled channel list,
// the guide's cache folder and store.
GuideUpdateOptions GuideUpdateFromSettings(int64_t now, const std::string& addresses = {});

// One progress report as a line of text, without its newline.
std::string GuideProgressLine(const GuideProgress& progress);
