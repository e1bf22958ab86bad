#pragma once

// The guide's commands on the command line:
//   --guide-update
//   --guide [--channel NAME] [--from "YYYY-MM-DD HH:MM:SS"] [--hours N] [--json]
//   --guide-search TEXT [--json]
//   --record-programme ID [--file PATH]
// Parsing checks the form only; the store answers the rest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class GuideCommand { None, Update, Show, Search, Record };

struct GuideCommandOptions {
    std::string channel; // --guide --channel
    std::optional<int64_t> from; // --from as an instant; none: now
    int hours = 24;
    bool json = false;
    std::string text; // --guide-search
    std::string programmeId; // --record-programme
    std::string file; // --record-programme --file
};

// The command an option names, or None.
GuideCommand GuideCommandByName(const std::string& option);

// Fills options from arguments (arguments[0] is the command itself); the
// usage error in the interface language, or empty.
std::string ParseGuideArguments(
    GuideCommand command, const std::vector<std::string>& arguments, GuideCommandOptions& options);

std::string GuideCommandHelp(GuideCommand command);
