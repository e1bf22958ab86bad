// Fuzz target: the Windows command-line splitter and the record command built
// around a hostile channel address and file name.
// - every argument the splitter gives survives QuoteArgument and a new split;
// - any text survives EscapeInsideQuotes between two quotes;
// - a built record command splits into the player, at most one address (never
//   one that reads as an option) and options that begin with ":".
#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/CommandLineSplit.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Splitting and quoting back.
    const std::vector<std::string> args = SplitCommandLine(text);
    if (!args.empty()) {
        std::string line = "p";
        std::vector<std::string> expected { "p" };
        for (size_t i = 1; i < args.size(); ++i) {
            line += " " + QuoteArgument(args[i]);
            expected.push_back(args[i]);
        }
        Require(SplitCommandLine(line) == expected);
    }
    const std::vector<std::string> inside = SplitCommandLine("p \"" + EscapeInsideQuotes(text) + "\"");
    Require(inside.size() == 2 && inside[1] == text);

    // A record command: the first third of the input is the channel address,
    // the rest the file name; the numbers come from the first bytes.
    SetDefaultRecordFolderForTests("/home/u/Videos");
    VLCLocation = "/opt/vlc/vlc";
    const size_t cut = size / 3;
    ChannelTable[1] = { "x", QuoteUrl(text.substr(0, cut)) };
    ChannelCount = 1;
    TTaskRecord& task = TaskTable[1];
    task = EmptyTaskRecord();
    task.FileName.assign(text.substr(cut));
    auto number
        = [&](size_t at, int32_t modulo) { return at < size ? static_cast<int32_t>(data[at] % modulo) - 1 : 0; };
    task.FileType = number(0, 15);
    task.VideoCodec = number(1, 17);
    task.AudioCodec = number(2, 13);
    task.AudioTrack = number(3, 5);
    task.Channel = 1;
    task.Deinterlace = size > 4 ? data[4] : 0;
    DisplayRec = size > 5 && (data[5] & 1);
    TaskCount = 1;
    const std::string command = PlayerCommandLine(BuildRecordCommand(1));
    for (const PlayerUse use : { PlayerUse::Recording, PlayerUse::View }) {
        const std::vector<std::string> argv
            = PlayerArgv(use == PlayerUse::View ? PlayerCommandLine(BuildViewCommand(1)) : command, use, true);
        Require(!argv.empty() && argv[0] == "/opt/vlc/vlc");
        size_t options = 0;
        for (size_t i = 1; i < argv.size(); ++i) {
            Require(argv[i].empty() || argv[i][0] != '-' || argv[i] == "--intf=dummy"
                || argv[i] == "--no-qt-privacy-ask" || argv[i] == "--no-qt-error-dialogs"
                || argv[i] == "--no-one-instance" || argv[i] == "--verbose=1");
            if (!argv[i].empty() && argv[i][0] == ':')
                ++options;
        }
        // Everything but the program, the switches it gets and one address is an option.
        Require(options + 6 >= argv.size());
    }
    return 0;
}
