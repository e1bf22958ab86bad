// The main window, offscreen: "/MIN" with and without a tray, the tray toggle,
// minimizing, closing, and the start-up going on after bad settings or a
// damaged task file.
#include "gui/MainWindowFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit1.h"

class MainWindowClosingTest : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void minArgument_data();
    void minArgument();
    void trayDoubleClickToggles();
    void minimizingWithoutTrayStaysMinimized();
    void minimizingWithTrayHides();
    void closeWritesTheTaskFile();
    void closeWhileHiddenInTheTrayWritesTheTaskFile();
    void aFailedSaveKeepsTheWindowOpen();
    void theSessionEndsDespiteAFailedSaveAndItsErrorBox();
    void aRepeatedCloseAfterAFailedSaveCloses();
    void startUpGoesOnAfterAWrongTypeSetting();
    void startUpGoesOnAfterACutOffTaskFile();
};

void MainWindowClosingTest::minArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("startsHidden");
    QTest::newRow("/MIN") << QStringList { "/MIN" } << true;
    QTest::newRow("/min") << QStringList { "/min" } << true;
    QTest::newRow("/Min") << QStringList { "/Min" } << true;
    QTest::newRow("/mIn with more after") << QStringList { "/mIn", "x" } << true;
    QTest::newRow("none") << QStringList {} << false;
    QTest::newRow("second argument") << QStringList { "x", "/MIN" } << false;
    QTest::newRow("dash") << QStringList { "-MIN" } << false;
    QTest::newRow("dash lower case") << QStringList { "-min" } << false;
    QTest::newRow("longer") << QStringList { "/MINI" } << false;
    QTest::newRow("empty first") << QStringList { "", "/MIN" } << false;
}

// Without a tray (offscreen has none) "/MIN" leaves the window minimized, so
// it can be reached; with a tray it hides the window.
void MainWindowClosingTest::minArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startsHidden);
    writeSettings();

    TForm1* form = createForm(arguments, false);
    QVERIFY(!form->TrayAvailable());
    QVERIFY(form->isVisible());
    QCOMPARE(form->isMinimized(), startsHidden);
    cleanup();

    init();
    writeSettings();
    form = createForm(arguments, true);
    QVERIFY(form->TrayAvailable());
    QCOMPARE(form->isVisible(), !startsHidden);
    QVERIFY(!form->isMinimized() || !form->isVisible());
}

void MainWindowClosingTest::trayDoubleClickToggles()
{
    writeSettings();
    TForm1* form = createForm({ QStringLiteral("/min") }, true);
    QSystemTrayIcon* tray = form->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    // "Velnaro", followed by what happens next once the list has been looked at.
    QVERIFY(tray->toolTip().startsWith(QStringLiteral("Velnaro")));
    QVERIFY(!tray->icon().isNull());
    QVERIFY(!form->isVisible());

    emit tray->activated(QSystemTrayIcon::Context);
    emit tray->activated(QSystemTrayIcon::MiddleClick);
    QVERIFY(!form->isVisible());
    if (!form->StatusNotifierTray()) {
        // An XEmbed tray: a single click does nothing.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!form->isVisible());
    }

    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(form->isVisible());
    QVERIFY(!form->isMinimized());
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!form->isVisible());
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(form->isVisible());
}

void MainWindowClosingTest::minimizingWithoutTrayStaysMinimized()
{
    writeSettings();
    TForm1* form = createForm({}, false);
    form->showMinimized();
    QTest::qWait(50);
    QVERIFY(form->isVisible());
    QVERIFY(form->isMinimized());
    form->AppMinimize();
    QTest::qWait(50);
    QVERIFY(form->isVisible());
    QVERIFY(form->isMinimized());
}

void MainWindowClosingTest::minimizingWithTrayHides()
{
    writeSettings();
    TForm1* form = createForm({}, true);
    QVERIFY(form->isVisible());
    form->showMinimized();
    QTRY_VERIFY(!form->isVisible());
}

void MainWindowClosingTest::closeWritesTheTaskFile()
{
    writeSettings();
    SaveTasksToFile({ task("/video/a.ts", day + 20 * hour, day + 21 * hour) });
    TForm1* form = createForm({});
    QCOMPARE(TaskCount, 1);
    TaskTable[2] = task("/video/b.ts", day + 22 * hour, day + 23 * hour);
    TaskCount = 2;

    QVERIFY(form->close());
    QVERIFY(Closing);
    QFile file(m_env->dataFolder() + QStringLiteral("velnaro.dat"));
    QCOMPARE(file.size(), 3 * 308);
    TaskCount = 0;
    LoadTaskFile();
    QCOMPARE(TaskCount, 2);
    QCOMPARE(TaskTable[2].FileName.str(), std::string("/video/b.ts"));
}

// The end of the session closes the window while it hides in the tray.
void MainWindowClosingTest::closeWhileHiddenInTheTrayWritesTheTaskFile()
{
    writeSettings();
    TForm1* form = createForm({ QStringLiteral("/MIN") }, true);
    QVERIFY(!form->isVisible());
    QVERIFY(!QFile::exists(m_env->dataFolder() + QStringLiteral("velnaro.dat")));
    QVERIFY(form->close());
    QVERIFY(form->HasClosed());
    QCOMPARE(QFile(m_env->dataFolder() + QStringLiteral("velnaro.dat")).size(), 308);
}

// The close stops when the task file cannot be written: the error is shown,
// the window stays open and the program goes on.
void MainWindowClosingTest::aFailedSaveKeepsTheWindowOpen()
{
    writeSettings();
    TForm1* form = createForm({});
    QVERIFY(QDir().mkpath(m_env->dataFolder() + QStringLiteral("velnaro.dat")));

    QString shown;
    WhenModalShown([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QVERIFY(!form->HasClosed());
    // Regression test: the program that goes on must still hear of its players.
    QVERIFY(!Closing);
    QVERIFY2(shown.startsWith(QStringLiteral("Velnaro|")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("velnaro.dat")), qPrintable(shown));
    QVERIFY(shown.endsWith(QLatin1Char('.')));
}

// Regression test: with a failed save's error box open, SIGTERM was ignored,
// and with a folder where the task file goes the window could never close.
// The end of the session closes the box and the window, and says on standard
// error what could not be saved (exit code 1).
void MainWindowClosingTest::theSessionEndsDespiteAFailedSaveAndItsErrorBox()
{
    writeSettings();
    TForm1* form = createForm({});
    QVERIFY(QDir().mkpath(m_env->dataFolder() + QStringLiteral("velnaro.dat")));
    bool boxShown = false;
    WhenModalShown([&](QWidget* modal) {
        boxShown = qobject_cast<QMessageBox*>(modal) != nullptr;
        // The session ends while the box waits for its user.
        std::raise(SIGTERM);
    });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!form->close());
    QVERIFY(boxShown);
    QTRY_VERIFY_WITH_TIMEOUT(form->HasClosed(), 1000);
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(form->ExitCode(), 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// A close the user gives again after the save failed shows the error once
// more and closes: a task file that cannot be written never keeps the window.
void MainWindowClosingTest::aRepeatedCloseAfterAFailedSaveCloses()
{
    writeSettings();
    TForm1* form = createForm({});
    QVERIFY(QDir().mkpath(m_env->dataFolder() + QStringLiteral("velnaro.dat")));
    int boxes = 0;
    const auto answer = [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++boxes;
            box->accept();
        }
    };
    WhenModalShown(answer);
    QVERIFY(!form->close());
    WhenModalShown(answer);
    QVERIFY(form->close());
    QCOMPARE(boxes, 2);
    QVERIFY(form->HasClosed());
    QCOMPARE(form->ExitCode(), 1);
}

void MainWindowClosingTest::startUpGoesOnAfterAWrongTypeSetting()
{
    writeSettings("GUILng=SLV\nSuspendMode=standby\n");
    SaveTasksToFile({ task("/video/a.ts", day + 20 * hour, day + 21 * hour) });
    QString shown;
    WhenModalShown([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
            box->accept();
        }
    });
    TForm1* form = createForm({});
    QVERIFY(form->isVisible());
    QVERIFY2(shown.contains(QStringLiteral("SuspendMode")), qPrintable(shown));
    QCOMPARE(SuspendMode, 0);
    QCOMPARE(form->ui->Add->text(), QStringLiteral("Dodaj"));
    QCOMPARE(TaskCount, 1);
    QCOMPARE(form->GridCell(0, 1), QStringLiteral("a"));
}

void MainWindowClosingTest::startUpGoesOnAfterACutOffTaskFile()
{
    writeSettings();
    SaveTasksToFile({ task("/video/a.ts", day + 20 * hour, day + 21 * hour),
        task("/video/b.ts", day + 22 * hour, day + 23 * hour) });
    const QString path = m_env->dataFolder() + QStringLiteral("velnaro.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(QByteArray(100, 'x'));
    file.close();

    QString shown;
    WhenModalShown([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
            box->accept();
        }
    });
    TForm1* form = createForm({ QStringLiteral("/MIN") });
    QVERIFY(form->isVisible() || form->TrayAvailable());
    QVERIFY2(shown.contains(QStringLiteral("velnaro.dat.bad")), qPrintable(shown));
    QCOMPARE(TaskCount, 2);
    QCOMPARE(form->GridRowCount(), 3);
    QCOMPARE(form->GridCell(0, 2), QStringLiteral("b"));
}

QTEST_MAIN(MainWindowClosingTest)
#include "tst_main_window_closing.moc"
