#pragma once

// Picks one programme of the guide: what is on a channel from a moment on,
// or, as the user types, the programmes whose title holds the text. The task
// editor's "From guide…" fills its channel and times from the pick.

#include "core/GuideStore.h"

#include <optional>

class QWidget;

// The picked programme, or none (cancelled, or no guide).
std::optional<GuideEntry> PickProgramme(QWidget* parent, int channelRow, int64_t from);
