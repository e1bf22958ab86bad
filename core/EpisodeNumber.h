#pragma once

// Episode numbers as guides write them, brought to one form so that two
// airings of the same episode compare equal: the xmltv_ns system
// ("season.episode.part/parts", each counted from zero, each part optional,
// "/total" optional) and the forms shown on screen ("S01E02", "S2 E24/24",
// "Season 2 Episode 3", "2x05"). Seasons and episodes here count from one.

#include <optional>
#include <string>

struct EpisodeNumber {
    int season = 0; // 0: the guide gives none
    int episode = 0; // from 1

    bool operator==(const EpisodeNumber&) const = default;
    // "S01E02", or "E02" without a season.
    std::string text() const;
};

// The xmltv_ns form; none when it names no episode or is not that form.
std::optional<EpisodeNumber> ParseXmltvNs(const std::string& value);
// A form shown on screen; none when there is no episode in it.
std::optional<EpisodeNumber> ParseOnscreenEpisode(const std::string& value);

// The episode of a programme from its "system=value" lines (the guide
// store's episode_numbers), xmltv_ns first, then onscreen, then any other
// system read as onscreen; else from the episode text as shown.
std::optional<EpisodeNumber> ProgrammeEpisode(const std::string& episodeNumbers, const std::string& episode);
