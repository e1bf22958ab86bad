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
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// One line on standard error: the journal under systemd keeps it.
void report(const std::string& message)
{
    std::string line;
    for (size_t i = 0; i < message.size(); ++i)
        if (!(message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n'))
            line += message[i];
    // Texts from a server or a file stay on their line and carry no terminal controls.
    for (char& c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            c = '?';
    std::fprintf(stderr, "velnaro: %s\n", line.c_str());
    std::fflush(stderr);
}

// The answer to the channel list update's question without anyone to ask.
bool headlessUpdateAnswer()
{
    QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
    bool ok = false;
    const int value = store.value(QStringLiteral("HeadlessUpdate"), 1).toInt(&ok);
    return !ok || value != 0;
}

// The scheduler's view and the commands' host without a window: the status
// of each row is kept here, as the grid keeps it.
class HeadlessView : public SchedulerView, public TaskCommandHost {
public:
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
        m_status[static_cast<size_t>(row)].clear();
        report(Text("cli.headless.added",
            { std::to_string(row), TaskRowName(TaskTable[static_cast<size_t>(row)].FileName.str()) }));
    }
    void TaskRemoved(int row) override
    {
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
    // Installed before anything can change the task list; delivered once it is loaded.
    TerminationSignals termination;
    ResetSchedulerState();
    TaskCount = 0;
    ApplyLanguageSetting();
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
        LoadChannelList(ChannelListPath);
    });
    LoadTaskFile();
    if (!LastTaskFileWarning().empty())
        report(LastTaskFileWarning());

    HeadlessView view;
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

    ControlServer* server = StartControlService(
        view,
        [] {
            return CommandResult { ExitDone, {}, Text("cli.headless.runs") + "\n" };
        },
        &app);

    int exitCode = 0;
    // The close sequence of the window, without the window.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&](int signalNumber) {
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
    });
    termination.startDelivery();
    report(Text("cli.headless.started", { std::to_string(TaskCount), std::to_string(ChannelCount) }));
    app.exec();
    DetachScheduler(&view);
    return exitCode;
}
