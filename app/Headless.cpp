#include "app/Headless.h"

#include "app/ControlService.h"
#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/ChannelSource.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "platform/DataFolder.h"
#include "platform/TerminationSignals.h"
#include "sched/GuideRefresh.h"
#include "sched/GuideRuleTasks.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One line on standard error: the journal under systemd keeps it. A line
// break within the message (our own texts have some, a server's notes or a
// task name may bring any) is written as \n and every other control
// character as \xNN, so outside text can neither start a line of its own
// nor steer the terminal; a backslash is doubled so that none of these can
// be forged either.
std::string escapedLine(const std::string& message)
{
    std::string line;
    for (size_t i = 0; i < message.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            continue;
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\\') {
            line += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            line += "\\x";
            line += digits[c >> 4];
            line += digits[c & 15];
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

void report(const std::string& message)
{
    std::fprintf(stderr, "velnaro: %s\n", escapedLine(message).c_str());
    std::fflush(stderr);
}

// The answer to the channel list update's question without anyone to ask.
bool headlessUpdateAnswer()
{
    QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
    bool ok = false;
    const int value = store.value(QStringLiteral("HeadlessUpdate"), 1).toInt(&ok);
    // A value that is not a number counts as yes, as does a missing one through the default of 1.
    // Only a readable 0 gives no.
    return !ok || value != 0;
}

// The scheduler's view and the commands' host without a window: the status
// of each row is kept here, as the grid keeps it.
class HeadlessView : public SchedulerView, public TaskCommandHost {
public:
    // Slots are indexed by row number, so slot 0 stays unused and rows 1 to MaxTasks fit with one
    // to spare.
    HeadlessView()
        : m_status(MaxTasks + 2)
    {
    }

    void ShowTaskStatus(int row, const std::string& text) override
    {
        if (row < 1 || row > MaxTasks)
            return;
        m_status[static_cast<size_t>(row)] = text;
        report(Text("cli.headless.status",
            { std::to_string(row), TaskRowName(TaskTable[static_cast<size_t>(row)].FileName.str()), text }));
    }
    void ShowRecordCaption(const std::string&) override { }
    void TellUser(const std::string& message) override { report(message); }
    // The title is the program's name, which every line already begins with.
    void NotifyUser(const std::string&, const std::string& message) override { report(message); }

    bool SchedulerRuns() const override { return true; }
    std::string TaskStatus(int row) const override
    {
        return row >= 1 && row <= MaxTasks ? m_status[static_cast<size_t>(row)] : std::string();
    }
    void TaskAppended(int row) override
    {
        // The new task must not start with a text left in its slot.
        m_status[static_cast<size_t>(row)].clear();
        report(Text("cli.headless.added",
            { std::to_string(row), TaskRowName(TaskTable[static_cast<size_t>(row)].FileName.str()) }));
    }
    void TaskRemoved(int row) override
    {
        // Later rows move up by one, as their statuses must: after row 2 is removed, the text of
        // row 3 is found at 2. The empty slot added at the end keeps the size constant, so the
        // range checks on MaxTasks stay valid.
        m_status.erase(m_status.begin() + row);
        m_status.emplace_back();
        report(Text("cli.headless.removed", { std::to_string(row) }));
    }

private:
    std::vector<std::string> m_status;
};

// A handler's error ends that handler and is reported; the run goes on.
template <typename Body> void guarded(Body body)
{
    // Used around callbacks run by the event loop, because Qt does not support exceptions thrown
    // through it. Only types derived from std::exception are caught.
    try {
        body();
    } catch (const std::exception& error) {
        report(error.what());
    }
}

} // namespace

int RunHeadless(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velnaro"));
    LoadSettings();
    TerminationSignals termination;
    ResetSchedulerState();
    TaskCount = 0;
    ApplyLanguageSetting();

    HeadlessView view;
    // An ending signal during start-up (a channel list update that hangs)
    // stops the update at once; nothing has been loaded, so nothing is saved.
    int endingSignal = 0;
    const auto startupEnding
        = QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&](int signalNumber) {
              if (endingSignal == 0)
                  endingSignal = signalNumber;
              RequestChannelUpdateEnd();
          });
    termination.startDelivery();
    const auto endedInStartUp = [&] {
        if (endingSignal == 0)
            return false;
        report(Text("cli.headless.ending", { std::to_string(endingSignal) }));
        return true;
    };

    if (!LastSettingsWarning().empty())
        report(Text("cli.headless.settings", { SettingsFilePath(), LastSettingsWarning() }));
    // The window would open its settings dialog for these; here the user is told where to set them.
    if (ChannelFile.empty())
        report(Text("cli.headless.unset", { "ChannelFile", SettingsFilePath() }));
    if (VLCLocation.empty())
        report(Text("cli.headless.unset", { "VLCLocation", SettingsFilePath() }));

    guarded([] {
        ChannelListPath = SettledChannelListPath();
        if (GetUrlKind(ChannelFile) != 0 && UpdatePlaylist) {
            const bool answer = headlessUpdateAnswer();
            SetUpdateQuestion([answer](const std::string& caption, const std::string& text) {
                report(caption + ": " + text);
                report(Text(answer ? "cli.headless.update-yes" : "cli.headless.update-no"));
                return answer;
            });
            if (RunChannelUpdate({}, StartupUpdateSeconds) && !LastChannelUpdateProblem().empty())
                report(LastChannelUpdateProblem());
        }
    });
    // A worker that still hangs in its transfer must not meet the ending process.
    if (endedInStartUp()) {
        std::fflush(nullptr);
        std::_Exit(ExitDone);
    }
    guarded([] { LoadChannelList(ChannelListPath); });
    LoadTaskFile();
    if (!LastTaskFileWarning().empty())
        report(LastTaskFileWarning());

    TAppRunner recorder;
    TAppRunner viewer;
    recorder.setObjectName(QStringLiteral("AppRunner1"));
    viewer.setObjectName(QStringLiteral("AppRunner2"));
    recorder.OnTerminated = [](TAppRunner*) { guarded([] { RecorderTerminated(); }); };
    viewer.OnTerminated = [](TAppRunner*) { guarded([] { ViewerTerminated(); }); };
    QTimer keepAwake;
    keepAwake.setInterval(60000);
    QObject::connect(&keepAwake, &QTimer::timeout, [] { guarded([] { KeepAwakeTick(); }); });
    keepAwake.start();
    guarded([&] {
        AttachScheduler(&view, &recorder, &viewer);
        CreateSchedulerWakeTimer();
        KeepAwakeTick();
        ReportWindowsAtStart();
        ScheduleNextTask();
    });

    // From here on the one-copy lock is watched too (app/SingleWatch.h).
    ControlServer* server = StartControlService(
        view,
        [] {
            return CommandResult { ExitDone, {}, Text("cli.headless.runs") + "\n" };
        },
        &app);

    int exitCode = 0;
    // The close sequence of the window, without the window.
    const auto close = [&](int signalNumber) {
        if (Closing)
            return;
        report(Text("cli.headless.ending", { std::to_string(signalNumber) }));
        Closing = true;
        if (server)
            server->close();
        guarded([] { StopPlayersForClose(); });
        try {
            SaveTaskFile();
        } catch (const std::exception& error) {
            report(error.what());
            exitCode = 1;
        }
        keepAwake.stop();
        guarded([] { ReleaseScheduler(); });
        app.quit();
    };
    QObject::disconnect(startupEnding);
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, close);
    // One that came while the tasks were loaded waits in the pipe until exec().
    report(Text("cli.headless.started", { std::to_string(TaskCount), std::to_string(ChannelCount) }));
    // The programme guide kept current; its outcome on standard error.
    GuideRefresh guide;
    SetGuideRuleHost(&view);
    QObject::connect(
        &guide, &GuideRefresh::finished, &app, [&guide](bool) { report(guide.statusText().toStdString()); });
    guide.start();
    app.exec();
    DetachScheduler(&view);
    return exitCode;
}
