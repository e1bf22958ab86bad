#pragma once

// XMLTV times ("20270101183000 +0100") as instants, and instants as the
// local time the command line prints. The guide stores instants only, so a
// programme across a daylight-saving change keeps its true length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since 1970 (UTC) of an XMLTV time: YYYYMMDD, then optionally hh,
// mm and ss, then optionally an offset (+hhmm, -hhmm, +hh:mm, Z, UTC, GMT)
// after blanks. No offset means UTC. None for anything else, a date or time
// that does not exist included.
std::optional<int64_t> ParseXmltvTime(std::string_view text);

// An instant as local "YYYY-MM-DD HH:MM:SS", with the offset in force then.
std::string FormatLocalInstant(int64_t seconds);

// An instant as ISO 8601 local time with its offset ("2027-01-01T18:30:00+01:00").
std::string FormatIsoInstant(int64_t seconds);

// Local "YYYY-MM-DD HH:MM:SS" (or without seconds) as an instant; none when
// it does not parse or names a time that the clock skips.
std::optional<int64_t> ParseLocalInstant(const std::string& text);
