#include "app/WindowStartup.h"

#include "Version.h"
#include "app/ControlService.h"
#include "app/StartupReport.h"
#include "app/WindowCommands.h"
#include "sched/GuideRefresh.h"
#include "sched/GuideRuleTasks.h"
#include "ui/DialogsOnDemand.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

namespace {

// Bounds the wait for the main window's first frame: a window that is never
// exposed (a minimized one on some desktops) holds nothing up for long.
constexpr int FirstFrameBoundMs = 250;

// Lets the shown main window draw itself before the dialogs are built: the
// user sees the list at once, and the dialogs, which are opened only later,
// are made meanwhile. User input waits (no dialog exists yet to serve it,
// and the rows below the view are filled only afterwards); the session's end
// and second starts are served.
void DrawFirstFrame(QWidget* window)
{
    if (!window->isVisible() || window->isMinimized())
        return;
    class PaintWatch : public QObject {
    public:
        explicit PaintWatch(QEventLoop& loop)
            : m_loop(loop)
        {
        }

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Quit after the paint has been delivered, not before it.
            if (event->type() == QEvent::Paint)
                QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
            return false;
        }

    private:
        QEventLoop& m_loop;
    };
    QEventLoop loop;
    PaintWatch watch(loop);
    window->installEventFilter(&watch);
    QTimer::singleShot(FirstFrameBoundMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

} // namespace

int RunWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velnaro"));
    // No application display name: Qt would append it to every window title,
    // and the captions are fixed texts ("Velnaro 1.6a").
    QApplication::setApplicationVersion(QStringLiteral(VELNARO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velnaro"));
    // The main window decides itself when to show; the dialogs never end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt paints large areas on threads of its global pool, which would
    // otherwise idle for 30 s after each paint: let them go within a second.
    QThreadPool::globalInstance()->setExpiryTimeout(1000);

    Form1 = new TForm1;
    ReportWhenShown(Form1);
    // Commands from the command line and second starts, carried out once the
    // tasks are loaded; until then (a start-up question may be waiting for
    // the user) they are told at once that Velnaro is still starting.
    WindowCommandHost commandHost;
    bool startedUp = false;
    StartControlService(commandHost, ShowWindowForSecondStart, Form1, &startedUp);
    SetGuideRuleHost(&commandHost, [](int row) {
        if (Form1)
            Form1->FillTaskRow(row);
    });
    QObject::connect(Form1, &TForm1::startedUp, Form1, [&startedUp] { startedUp = true; });
    Form1->FormCreate(app.arguments().mid(1), true);
    if (!Form1->HasClosed()) {
        DrawFirstFrame(Form1);
        // Before any click on the tray is handled: how a click there counts.
        Form1->SettleTrayKind();
        // The rows below the view, which the first frame did not need.
        Form1->FillTaskRows();
    }
    // The task editor and the settings dialog are made when first opened;
    // on the first run the settings dialog is made now, and its creation
    // opens it once the main loop runs (not after a close).
    if (!Form1->HasClosed() && SettingsDialogDueAtStart())
        SettingsDialog();
    // The keep-awake lock and the wake helper only now, once the window is drawn.
    QTimer::singleShot(0, Form1, [] { Form1->CompleteStartAfterFirstFrame(); });

    // A close during start-up (a session ending while a start-up message or
    // the first-run settings dialog was open) has already saved and quit the
    // nested loop; the main loop must not start after it.
    // The programme guide kept current in the background; closing cancels it.
    GuideRefresh guide;
    if (!Form1->HasClosed())
        guide.start();
    int result = Form1->HasClosed() ? 0 : app.exec();
    // 1 when the task list could not be saved at the end.
    if (Form1->ExitCode() != 0)
        result = Form1->ExitCode();
    delete Form3;
    delete Form2;
    delete Form1;
    return result;
}
