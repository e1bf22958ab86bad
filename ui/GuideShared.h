#pragma once

// What the guide window, the task list's tooltips and the editor share: one
// open guide store (opened on first use, opened again when an update has
// replaced it) and the plain-text forms of a programme.

#include "core/GuideStore.h"

#include <QDate>
#include <QString>

#include <string>

// The store at GuideStorePath(), or nullptr (error says why) when there is none.
GuideStore* SharedGuideStore(std::string* error = nullptr);
// Forgets the open store (tests that build a new one at another path).
void CloseSharedGuideStore();

// "20:00–21:00" (the day too when the programme starts on another day than reference).
QString ProgrammeTimes(const GuideEntry& programme, int64_t reference = 0);
// A day as short as the guide window writes it ("Sat 2 Jan"; "sob. 2. 1."), in the interface language.
QString ShortDay(const QDate& date);
// "20:00–21:00 Title" for lists and tooltips.
QString ProgrammeLine(const GuideEntry& programme);
// The programme's details, one per line: title, day and time, channel,
// sub-title, episode, categories, description. Plain text.
QString ProgrammeDetails(const GuideEntry& programme);

// The list channel row of a programme now (the list may have changed since
// the guide was built: then by its name), 0 when it is not in the list.
int32_t ProgrammeChannelRow(const GuideEntry& programme);
