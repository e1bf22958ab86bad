#pragma once

// Episode numbers as guides give them, and what makes two airings the same
// programme, for series rules: a programme is not recorded twice.
//
//   xmltv_ns   "s.e.p/n", zero-based, each part optional ("0.1.0/1", ". 5 .")
//   onscreen   "S01E02", "S2 E24/24", "s1e2", "1x02", "Season 2 Episode 24", "Ep. 5"

#include <optional>
#include <string>

struct EpisodeNumber {
    std::optional<int> season; // 1-based
    std::optional<int> episode; // 1-based
    std::optional<int> part; // 1-based
};

// One episode-num text of a system ("xmltv_ns", "onscreen"; any other is read as onscreen).
std::optional<EpisodeNumber> ParseEpisodeNumber(const std::string& system, const std::string& text);

// The best of the "system=value" lines the store keeps (xmltv_ns first).
std::optional<EpisodeNumber> EpisodeOf(const std::string& episodeNumbers);

// What makes two airings one programme: the folded title with the episode
// number ("S1E2", "E5"), else with the folded sub-title, else with the
// folded description; empty when there is nothing to tell airings apart by.
std::string DuplicateKey(const std::string& title, const std::string& subTitle, const std::string& description,
    const std::string& episodeNumbers);
