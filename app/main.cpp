// Velnaro: records television channels from network streams on a schedule.

#include "Version.h"
#include "app/Single.h"
#include "app/StartupReport.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    std::printf("Usage: velnaro [/MIN]\n"
                "Records television channels from network streams to files on a schedule,\n"
                "with the VLC media player.\n\n"
                "  /MIN, /min     start hidden in the notification area\n"
                "  --help         show this help and exit\n"
                "  --version      show the version and exit\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        printHelp();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velnaro %s\n", VELNARO_VERSION);
        return 0;
    }
    // Before anything else: a second copy ends at once, without a window.
    if (!Single())
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velnaro"));
    // No application display name: Qt would append it to every window title,
    // and the captions are fixed texts ("Velnaro 1.6a").
    QApplication::setApplicationVersion(QStringLiteral(VELNARO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velnaro"));
    // The main window decides itself when to show; the dialogs never end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    Form1 = new TForm1;
    ReportWhenShown(Form1);
    Form1->FormCreate(app.arguments().mid(1));
    Form2 = new TForm2;
    if (!Form1->HasClosed())
        Form2->FormCreate();
    Form3 = new TForm3;
    // Its creation may open the first-run settings dialog: not after a close.
    if (!Form1->HasClosed())
        Form3->FormCreate();

    // A close during start-up (a session ending while a start-up message or
    // the first-run settings dialog was open) has already saved and quit the
    // nested loop; the main loop must not start after it.
    const int result = Form1->HasClosed() ? 0 : app.exec();
    delete Form3;
    delete Form2;
    delete Form1;
    return result;
}
