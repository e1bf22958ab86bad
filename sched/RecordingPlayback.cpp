/*
 * Turns a recording's files into a player command and starts it. PlaybackArgv quotes and joins the
 * paths, and StartPlayback hands the resulting argv to the runner. Neither checks the files, so a
 * caller filters the list through PlayableFiles first.
 */
#include "sched/RecordingPlayback.h"

#include "components/AppRun.h"
#include "platform/CommandLineSplit.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"

#include <sys/stat.h>

std::vector<std::string> PlayableFiles(const std::vector<std::string>& files)
{
    std::vector<std::string> playable;
    for (const std::string& file : files) {
        // stat follows symbolic links, so a link to a regular file passes, while a folder or a
        // dangling link drops out.
        struct stat status { };
        // Only a full path: a name that began with "-" or ":" would read as a player option.
        if (!file.empty() && file.front() == '/' && ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            playable.push_back(file);
    }
    return playable;
}

std::vector<std::string> PlaybackArgv(const std::vector<std::string>& files)
{
    if (files.empty())
        return {};
    std::string arguments;
    // Quoted one by one, so that a path with spaces stays one argument.
    for (const std::string& file : files)
        arguments.append(arguments.empty() ? "" : " ").append(QuoteArgument(file));
    return PlayerArgv(PlayerCommandLine(arguments), PlayerUse::View, false);
}

bool StartPlayback(TAppRunner& runner, const std::vector<std::string>& files, std::string* error)
{
    const std::vector<std::string> argv = PlaybackArgv(files);
    if (argv.empty()) {
        // An empty argv has two causes; the file list tells which one to report.
        if (error)
            *error = files.empty() ? "no file to play" : "no player is set";
        return false;
    }
    runner.CommandLine = PlayerCommandLine(std::string());
    runner.Arguments = argv;
    runner.Environment = PlayerEnvironment(false);
    runner.InheritEnvironment = false;
    // The user's player stays open when Velnaro ends.
    runner.ParentDeathSignal = 0;
    if (!runner.Run()) {
        if (error)
            *error = runner.LastError;
        return false;
    }
    return true;
}
