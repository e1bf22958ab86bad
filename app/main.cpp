// Velnaro: records television channels from network streams on a schedule.
//
// This executable links no Qt. A task command that the running copy answers
// is given over the control socket here (app/QuickCommand.h); everything
// else (the window, the headless copy, a command on the files, every message
// of the program's own) is the program module's (app/ProgramEntry.h),
// loaded only then.

#include "Version.h"
#include "app/ProgramLoader.h"
#include "app/QuickCommand.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// As the full client waits for an answer.
constexpr int answerTimeoutMs = 60000;

// The rest of the work, in the program module.
int runProgram(int argc, char* argv[], const VelnaroQuickTry* quick)
{
    const VelnaroProgramMain program = LoadProgramModule();
    return program ? program(argc, argv, quick) : ReportProgramModuleMissing();
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "--version") {
        std::printf("velnaro %s\n", VELNARO_VERSION);
        return 0;
    }
    if (!GoesToRunningCopy(arguments) || !WithAbsoluteFile(arguments))
        return runProgram(argc, argv, nullptr);
    std::string answer;
    const VelnaroQuickStatus status = SendQuickRequest(QuickCommandRequest(arguments), answer, answerTimeoutMs);
    if (status == VelnaroQuickAnswered && PrintQuickAnswer(answer))
        return 0;
    const VelnaroQuickTry quick { status, answer.data(), answer.size() };
    return runProgram(argc, argv, &quick);
}
