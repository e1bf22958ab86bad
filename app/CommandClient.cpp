#include "app/CommandClient.h"

#include "app/QuickCommand.h"
#include "app/Single.h"
#include "core/ChannelList.h"
#include "core/ChannelSource.h"
#include "core/CommandLine.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "sched/ControlRequests.h"
#include "sched/GuideCommands.h"
#include "sched/TaskCommands.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <thread>

// The quick way's statuses are ControlStatus by number.
static_assert(static_cast<int>(ControlStatus::Answered) == VelnaroQuickAnswered);
static_assert(static_cast<int>(ControlStatus::NoServer) == VelnaroQuickNoServer);
static_assert(static_cast<int>(ControlStatus::Refused) == VelnaroQuickRefused);
static_assert(static_cast<int>(ControlStatus::NoAnswer) == VelnaroQuickNoAnswer);
static_assert(static_cast<int>(ControlStatus::MaybeDone) == VelnaroQuickMaybeDone);

namespace {

using Clock = std::chrono::steady_clock;
// How long a command waits for a copy that holds the lock but does not
// listen yet (it is starting, or another command works on the files).
constexpr auto lockWait = std::chrono::seconds(10);
constexpr int answerTimeoutMs = 60000;

// Messages for the user go to standard error, each line as "velnaro: ...".
void printMessages(const std::string& messages)
{
    size_t begin = 0;
    while (begin < messages.size()) {
        size_t end = messages.find('\n', begin);
        if (end == std::string::npos)
            end = messages.size();
        std::fprintf(stderr, "velnaro: %s\n", messages.substr(begin, end - begin).c_str());
        begin = end + 1;
    }
}

void print(const CommandResult& result)
{
    std::fputs(result.out.c_str(), stdout);
    std::fflush(stdout);
    printMessages(result.err);
}

// The files when no copy runs: no scheduler, no status, no grid.
class FileHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

int runOnFiles(const ParsedCommandLine& parsed)
{
    // Every command ends with its message and its exit code, never an abort.
    try {
        // The local copy of a remote list: a command never downloads.
        printMessages(LoadSettledChannelList());
        LoadTaskFile();
        if (!LastTaskFileWarning().empty())
            std::fprintf(stderr, "velnaro: %s\n", LastTaskFileWarning().c_str());
        FileHost host;
        const CommandResult result = RunTaskCommand(parsed, host);
        print(result);
        return result.exitCode;
    } catch (const std::exception& error) {
        printMessages(error.what());
        return ExitNotDone;
    }
}

bool onlyReads(const ParsedCommandLine& parsed)
{
    return parsed.command == CommandKind::List || parsed.command == CommandKind::Check
        || parsed.command == CommandKind::History;
}

// Whether any socket file is there for a running copy to listen on.
bool aSocketIsThere()
{
    for (const std::string& path : ControlSocketCandidates())
        if (QFileInfo(QString::fromStdString(path)).exists())
            return true;
    return false;
}

} // namespace

int RunCommandClient(int argc, char* argv[], const VelnaroQuickTry* quick)
{
    QCoreApplication app(argc, argv);
    LoadSettings();
    ApplyLanguageSetting();
    // A file named with a folder but not from the root is taken from where the
    // command was given, not from where the running copy was started (left as
    // it is when the current folder is gone).
    std::vector<std::string> arguments(argv + 1, argv + argc);
    WithAbsoluteFile(arguments);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (parsed.commandHelp) {
        std::fputs(CommandHelpText(parsed.command).c_str(), stdout);
        return ExitDone;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "velnaro: %s\n", parsed.error.c_str());
        return ExitUsage;
    }

    // The guide is read and built by the command itself: the store is replaced
    // whole, so it never waits for the running copy nor makes it wait.
    if (RunsInCommandProcess(parsed.command))
        return RunGuideCommandHere(parsed);

    const QByteArray request = CommandRequest(arguments);
    const auto deadline = Clock::now() + lockWait;
    for (;;) {
        QByteArray answer;
        ControlStatus status;
        // What the quick way got stands for the first attempt where the
        // request reached a copy; where it reached none, the attempt is made here.
        if (quick
            && (quick->status == VelnaroQuickAnswered || quick->status == VelnaroQuickNoAnswer
                || quick->status == VelnaroQuickMaybeDone)) {
            status = static_cast<ControlStatus>(quick->status);
            answer = QByteArray(quick->answer, static_cast<qsizetype>(quick->answerSize));
        } else {
            status = SendControlRequest(request, answer, answerTimeoutMs);
        }
        quick = nullptr;
        switch (status) {
        case ControlStatus::Answered: {
            const CommandResult result = ParseAnswer(answer);
            print(result);
            return result.exitCode;
        }
        case ControlStatus::Refused:
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.refused").c_str());
            return ExitNotDone;
        case ControlStatus::NoAnswer:
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.no-answer").c_str());
            return ExitNotDone;
        case ControlStatus::MaybeDone:
            // A command that only reads is safe to give again; one that may
            // have changed the tasks is never carried out a second time.
            if (onlyReads(parsed))
                break;
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.maybe-done").c_str());
            return ExitNotDone;
        case ControlStatus::NoServer:
            // No copy listens: with the lock, none runs, and the files are ours.
            if (Single())
                return runOnFiles(parsed);
            break;
        }
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.no-answer").c_str());
            return ExitNotDone;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool AskRunningCopyToShow(const std::vector<std::string>& windowArguments)
{
    // Started hidden ("/MIN", the log-on entry): the running copy stays as it is.
    if (!windowArguments.empty() && QString::fromStdString(windowArguments.front()).toUpper() == QLatin1String("/MIN"))
        return true;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        QByteArray answer;
        const ControlStatus status = SendControlRequest(ShowRequest(), answer, 10000);
        if (status == ControlStatus::Answered) {
            printMessages(ParseAnswer(answer).err);
            return true;
        }
        if (status != ControlStatus::NoServer || Clock::now() > deadline)
            return true;
        // The copy holding the lock may be a command that is done at once.
        if (Single())
            return false;
        // No socket to wait for: the copy that holds the lock is starting and
        // brings its window up by itself, or it has none.
        if (!aSocketIsThere())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
