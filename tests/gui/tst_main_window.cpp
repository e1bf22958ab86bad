// The main window, offscreen: captions in each language, the grid filled from
// the task file and the user's locale, the status words, the suspend button,
// and screenshots.
#include "gui/MainWindowFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit1.h"

// Drives the real form through files: each test writes a settings file, most add a task file, then
// the form is created and its widgets are compared with expected texts, widths or pixels. The
// files and the default locale have to be in place before the form is created, since its captions
// and rows are built then. Grid rows are counted with the header as row 0, so row i shows
// TaskTable[i]. Most tests go through createForm; the long-list and first-frame tests call
// FormCreate themselves, because they need hooks in place while it runs. The form, the task table
// and the locale outlive a single call, so setUp and tearDown enclose each run.
class MainWindowTest : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before each test function, and again before each data
    // row, so every row starts from a fresh setUp.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void captionsInEachLanguage_data();
    void captionsInEachLanguage();
    void gridFilledFromTheTaskFile();
    void longListOpensWithTheRowsInView_data();
    void longListOpensWithTheRowsInView();
    void marksWaitForTheFirstFrame();
    void gridUsesTheUserLocale_data();
    void gridUsesTheUserLocale();
    void statusWordsFitTheirColumn_data();
    void statusWordsFitTheirColumn();
    void emptyListHasNoSelection();
    void suspendButtonFollowsTheSetting();
    void screenshots();
};

void MainWindowTest::captionsInEachLanguage_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::addColumn<QStringList>("buttons"); // Add, Button4, Remove, Button5, Button6, Button3, Button1, Button2
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QStringList>("headers");

    const QStringList englishButtons
        = { "Add", "Edit", "Delete", "Delete old", "Suspend", "Settings", "View", "Record" };
    // The sixth column has no caption, and the empty string here checks that it stays that way.
    const QStringList englishHeaders = { "Name:", "Date:", "Start:", "End:", "Status:", "" };
    QTest::newRow("ENU") << QByteArray("ENU") << englishButtons << "Scheduled tasks:" << englishHeaders;
    QTest::newRow("SLV") << QByteArray(
        "SLV") << QStringList { "Dodaj", "Uredi", "Briši", "Briši stara", "Mirovanje", "Nastavitve", "Ogled", "Snemaj" }
                         << "Nastavljena snemanja:"
                         << QStringList { "Ime:", "Datum:", "Začetek:", "Konec:", "Status:", "" };
    QTest::newRow("HRV") << QByteArray(
        "HRV") << QStringList { "Dodaj", "Uredi", "Briši", "Briši stara", "Mirovanje", "Postavke", "Prikaz", "Snimaj" }
                         << "Postavljena snimanja:"
                         << QStringList { "Ime:", "Datum:", "Početak:", "Kraj:", "Status:", "" };
    // The code is matched with its case: lower-case "slv" does not select Slovenian. It falls back
    // to English, as do a code without texts of its own and an empty one.
    QTest::newRow("slv is English") << QByteArray("slv") << englishButtons << "Scheduled tasks:" << englishHeaders;
    QTest::newRow("DEU is English") << QByteArray("DEU") << englishButtons << "Scheduled tasks:" << englishHeaders;
    QTest::newRow("empty is English") << QByteArray("") << englishButtons << "Scheduled tasks:" << englishHeaders;
    // "HRB" has to give the same texts as "HRV", so settings with either code show Croatian.
    QTest::newRow("HRB is Croatian") << QByteArray(
        "HRB") << QStringList { "Dodaj", "Uredi", "Briši", "Briši stara", "Mirovanje", "Postavke", "Prikaz", "Snimaj" }
                                     << "Postavljena snimanja:"
                                     << QStringList { "Ime:", "Datum:", "Početak:", "Kraj:", "Status:", "" };
}

void MainWindowTest::captionsInEachLanguage()
{
    QFETCH(QByteArray, guiLng);
    QFETCH(QStringList, buttons);
    QFETCH(QString, label1);
    QFETCH(QStringList, headers);
    writeSettings("GUILng=" + guiLng + "\n");
    TForm1* form = createForm({});

    QCOMPARE(form->windowTitle(), QStringLiteral("Velnaro 1.6a"));
    // The same order as the "buttons" column of the data, because the two lists are compared by
    // index.
    const QList<QPushButton*> order = { form->ui->Add, form->ui->Button4, form->ui->Remove, form->ui->Button5,
        form->ui->Button6, form->ui->Button3, form->ui->Button1, form->ui->Button2 };
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order[i]->text(), buttons[i]);
    QCOMPARE(form->ui->Label1->text(), label1);
    QCOMPARE(form->ui->Label2->text(), QStringLiteral("Records TV on schedule"));
    // GridCell takes the column first and then the row, the reverse of QTableWidget::item. Row 0
    // reads the header.
    for (int column = 0; column < 6; ++column)
        QCOMPARE(form->GridCell(column, 0), headers[column]);
    // Every caption fits its control.
    for (QPushButton* button : order)
        QVERIFY2(
            button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(), qPrintable(button->text()));
    // A label does not clip at the window's edge by itself, so its right side is checked against
    // the form's width.
    QVERIFY(form->ui->Label1->geometry().right() < form->width());
}

void MainWindowTest::gridFilledFromTheTaskFile()
{
    writeSettings();
    // Times are counted in days, so 15.0 / 86400 is fifteen seconds: the second task starts at
    // 23:30:15. It ends at day + 1 + 1.25 hours, which is 01:15 on the next day, so the list has
    // one task that crosses midnight.
    SaveTasksToFile({ task("/video/News.mpg", day + 20 * hour, day + 20.5 * hour),
        task("/video/my.show.mpeg", day + 23.5 * hour + 15.0 / 86400, day + 1 + 1.25 * hour),
        task("Film", day + 2 + 8 * hour, day + 2 + 9 * hour) });
    TForm1* form = createForm({});

    QCOMPARE(TaskCount, 3);
    // Three tasks and the header make four rows here, while the table widget keeps its header
    // apart from its own rows.
    QCOMPARE(form->GridRowCount(), 4);
    QCOMPARE(form->ui->StringGrid1->columnCount(), 6);
    struct Row {
        const char* name;
        const char* date;
        const char* start;
        const char* end;
    };
    // The tests run in the C locale: POSIX's "MM/dd/yy" and "HH:mm:ss".
    const Row rows[] = { { "News", "03/31/24", "20:00:00", "20:30:00" },
        { "my.showg", "03/31/24", "23:30:15", "01:15:00" }, { "Film", "04/02/24", "08:00:00", "09:00:00" } };
    for (int i = 1; i <= 3; ++i) {
        const Row& row = rows[i - 1];
        // The expected names show the rule: the folder goes, and so do four characters from the
        // last dot on. "News.mpg" loses ".mpg" and gives "News"; "my.show.mpeg" loses ".mpe" and
        // gives "my.showg"; "Film" has no dot and stays whole.
        QCOMPARE(form->GridCell(0, i), QString::fromLatin1(row.name));
        QCOMPARE(form->GridCell(0, i), QString::fromStdString(TaskRowName(TaskTable[i].FileName.str())));
        QCOMPARE(form->GridCell(1, i), QString::fromLatin1(row.date));
        QCOMPARE(form->GridCell(2, i), QString::fromLatin1(row.start));
        QCOMPARE(form->GridCell(3, i), QString::fromLatin1(row.end));
        // These windows passed while Velnaro was not running: reported missed.
        QCOMPARE(form->GridCell(4, i), QStringLiteral("Missed"));
        QCOMPARE(form->GridCell(5, i), QString());
    }
    // With tasks in the list the first one is selected at start, counted from 1 like the other
    // grid rows.
    QCOMPARE(form->GridRow(), 1);
    // This is the widget's own row 0, the first task; the header's height is checked on the next
    // line.
    QCOMPARE(form->ui->StringGrid1->rowHeight(0), 16);
    QCOMPARE(form->ui->StringGrid1->horizontalHeader()->height(), 18);
    QCOMPARE(form->ui->StringGrid1->columnWidth(0), 160);
    QCOMPARE(form->ui->StringGrid1->columnWidth(5), 160);
}

// The user's locale decides the formats; the time never carries a zone name.
void MainWindowTest::longListOpensWithTheRowsInView_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("no message") << QByteArray();
    // The setting expects a number, so a word in its place makes start-up stop at a message box.
    // This row therefore runs the test with a modal window open inside FormCreate.
    QTest::newRow("start-up message") << QByteArray("SuspendMode=standby\n");
}

void MainWindowTest::longListOpensWithTheRowsInView()
{
    QFETCH(QByteArray, settings);
    writeSettings(settings);
    constexpr int count = 300;
    std::vector<TTaskRecord> tasks;
    // Task i starts i hours after the day begins and lasts half an hour, so no two overlap and the
    // list is already in order of time. Task 300 starts at day + 12.5, at noon.
    for (int i = 1; i <= count; ++i)
        tasks.push_back(task("/video/Task " + std::to_string(i) + ".ts", day + i * hour, day + (i + 0.5) * hour));
    SaveTasksToFile(tasks);
    // A start-up message may stay open long: the whole list is there while it is.
    std::optional<QString> lastRowWithTheMessage;
    // Armed before FormCreate, which does not return until the message is closed. If no message
    // appears the optional stays empty, and that is how the first data row proves there was none.
    WhenModalShown([&](QWidget* modal) {
        lastRowWithTheMessage = Form1->GridCell(0, count);
        modal->close();
    });
    m_form = std::make_unique<TForm1>();
    // The callback above reads the grid through Form1 while FormCreate is still running, so the
    // pointer must be set before that call.
    Form1 = m_form.get();
    m_form->FormCreate({}, true);
    QCOMPARE(TaskCount, count);
    QCOMPARE(m_form->GridRowCount(), count + 1);
    // Without a message, row 300 must still be blank once FormCreate returns, which shows that the
    // rows out of view were put off. With a message, the callback must already have found "Task
    // 300" there.
    if (settings.isEmpty()) {
        QVERIFY(!lastRowWithTheMessage);
        QVERIFY(m_form->GridCell(0, count).isEmpty()); // below the view: not filled yet
    } else {
        QCOMPARE(lastRowWithTheMessage, QStringLiteral("Task %1").arg(count));
    }

    // The rows filled later change nothing the window shows.
    const QImage first = m_form->grab().toImage();
    // The first picture has to be taken before this call; afterwards there would be no partly
    // filled grid to compare with. The call also completes the rows at once, so the loop below can
    // read them all without waiting for events.
    m_form->FillTaskRows();
    QCOMPARE(m_form->grab().toImage(), first);
    for (int i = 1; i <= count; ++i) {
        QCOMPARE(m_form->GridCell(0, i), QStringLiteral("Task %1").arg(i));
        QCOMPARE(m_form->GridCell(1, i), FormatShortDate(tasks[i - 1].StartTime));
        QCOMPARE(m_form->GridCell(2, i), FormatLongTime(tasks[i - 1].StartTime));
        QCOMPARE(m_form->GridCell(3, i), FormatLongTime(tasks[i - 1].EndTime));
    }
    // The last row, scrolled to, reads as the first.
    m_form->SetGridRow(count);
    // Grid row 300 is model row 299, as the model does not count the header.
    QVERIFY(m_form->ui->StringGrid1->viewport()->rect().intersects(
        m_form->ui->StringGrid1->visualRect(m_form->ui->StringGrid1->model()->index(count - 1, 0))));
}

// Regression test: the marks of a long list were looked at before the window's
// first frame whenever start-up took longer than their short delay.
void MainWindowTest::marksWaitForTheFirstFrame()
{
    writeSettings();
    // Channel 7 of a list of 2: a problem, marked with the warning.
    SaveTasksToFile({ TestTask("/video/a.ts", day + 20 * hour, day + 21 * hour, 2, 7) });
    // Two entries, so channel 7 of the task above lies outside the list.
    WriteTextFile(
        m_env->root() + QStringLiteral("/list.m3u"), "#EXTM3U\nudp://@239.0.0.1:1234\nudp://@239.0.0.2:1234\n");
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    QTableWidget* grid = m_form->ui->StringGrid1;
    // Three states are needed: empty means nothing was painted yet, false means painted without
    // the mark, true means the mark came too early.
    std::optional<bool> markedAtFirstFrame;
    class PaintWatch : public QObject {
    public:
        std::function<void()> painted;

    protected:
        // A filter sees the event before the watched widget does, so the grid is looked at just
        // before the first frame is drawn. Returning false lets the painting go on.
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The exchange empties the function before it is called, so later paints find nothing
            // to run and cannot overwrite the first answer.
            if (event->type() == QEvent::Paint && painted)
                std::exchange(painted, nullptr)();
            return false;
        }
    } watch;
    // The item may not exist yet at that moment, hence the null check before its icon is asked
    // for.
    watch.painted = [&] { markedAtFirstFrame = grid->item(0, 0) && !grid->item(0, 0)->icon().isNull(); };
    m_form->installEventFilter(&watch);
    m_form->FormCreate({});
    // Start-up slower than the marks' delay: the look is due before the window is drawn.
    QThread::msleep(50);
    // msleep runs no events, so the delay and the first paint are both still waiting when this
    // line starts the event loop. That is the case where the mark could win the race.
    QTRY_VERIFY(markedAtFirstFrame.has_value());
    QVERIFY(!*markedAtFirstFrame);
    // The mark must still arrive after the frame; without this check a form that marks nothing
    // would pass.
    QTRY_VERIFY(grid->item(0, 0) && !grid->item(0, 0)->icon().isNull());
    m_form->removeEventFilter(&watch);
}

void MainWindowTest::gridUsesTheUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("start");
    QTest::newRow("sl_SI") << "sl_SI"
                           << "31. 03. 24"
                           << "23:30:15";
    QTest::newRow("hr_HR") << "hr_HR"
                           << "31. 03. 2024."
                           << "23:30:15";
    QTest::newRow("en_US") << "en_US"
                           << "3/31/24"
                           << "11:30:15 PM";
    QTest::newRow("de_DE") << "de_DE"
                           << "31.03.24"
                           << "23:30:15";
    QTest::newRow("en_GB") << "en_GB"
                           << "31/03/2024"
                           << "23:30:15";
}

void MainWindowTest::gridUsesTheUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, start);
    // Set before the form is created, since the dates and times are turned into text while the
    // grid is filled.
    QLocale::setDefault(QLocale(locale));
    writeSettings();
    // A start late in the evening with seconds tells the formats apart: 23:30:15 reads "11:30:15
    // PM" in en_US.
    SaveTasksToFile({ task("/video/late.ts", day + 23.5 * hour + 15.0 / 86400, day + 1 + 1.25 * hour) });
    TForm1* form = createForm({});
    QCOMPARE(form->GridCell(1, 1), date);
    QCOMPARE(form->GridCell(2, 1), start);
    // The date and the times are shown whole, whatever their length.
    QTableWidget* grid = form->ui->StringGrid1;
    const QFontMetrics metrics(grid->font());
    for (int column = 1; column <= 3; ++column)
        QVERIFY2(metrics.horizontalAdvance(form->GridCell(column, 1)) < grid->columnWidth(column),
            qPrintable(form->GridCell(column, 1)));
    // The sixth column is left out of the sum: it may lie beyond the view, but columns 0 to 4 must
    // fit together.
    int total = 0;
    for (int column = 0; column <= 4; ++column)
        total += grid->columnWidth(column);
    QVERIFY2(total <= grid->viewport()->width(), "the status column stays in view");
}

void MainWindowTest::statusWordsFitTheirColumn_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::newRow("English") << QByteArray("ENU");
    QTest::newRow("Slovenian") << QByteArray("SLV");
    QTest::newRow("Croatian") << QByteArray("HRV");
}

// Regression test: the Croatian "Propušteno" was cut in the 64-pixel status column.
void MainWindowTest::statusWordsFitTheirColumn()
{
    QFETCH(QByteArray, guiLng);
    writeSettings("GUILng=" + guiLng + "\n");
    SaveTasksToFile({ task("/video/news.ts", day + 20 * hour, day + 21 * hour) });
    TForm1* form = createForm({});
    QTableWidget* grid = form->ui->StringGrid1;
    const QFontMetrics metrics(grid->font());
    // The text's room in its cell: the column less the style's margins on both sides.
    const int margins = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 2;
    // The words are collected after createForm, so they are in the language that the settings
    // chose.
    for (const std::string& word :
        { std::string(StatusRecording), std::string(StatusDone), OutcomeStatusText(Outcome::Short),
            OutcomeStatusText(Outcome::Failed), OutcomeStatusText(Outcome::Missed) }) {
        const QString text = QString::fromStdString(word);
        QVERIFY2(metrics.horizontalAdvance(text) + margins <= grid->columnWidth(4), qPrintable(text));
    }
    // Where the words fit the designed width, it stays; the status column stays in view.
    if (guiLng == "ENU")
        QCOMPARE(grid->columnWidth(4), 64);
    int total = 0;
    for (int column = 0; column <= 4; ++column)
        total += grid->columnWidth(column);
    QVERIFY2(total <= grid->viewport()->width(), "the status column stays in view");
}

void MainWindowTest::emptyListHasNoSelection()
{
    writeSettings();
    TForm1* form = createForm({});
    QCOMPARE(TaskCount, 0);
    // An empty list still has one blank row below the header, which makes two. It must not be
    // selected, so the current row is -1 and not 1.
    QCOMPARE(form->GridRowCount(), 2);
    QCOMPARE(form->GridRow(), -1);
    QVERIFY(form->ui->StringGrid1->selectedItems().isEmpty());
    QVERIFY(form->ui->StringGrid1->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(form->GridCell(0, 1), QString());
}

void MainWindowTest::suspendButtonFollowsTheSetting()
{
    // Each mode needs its own fixture, so the loop calls init and cleanup itself. Qt Test also
    // calls them around the whole function, so setUp and tearDown each run twice in a row at the
    // ends and must bear it. When a check fails and returns early, the outer cleanup still runs.
    for (int mode : { 0, 1, 2, 3 }) {
        init();
        writeSettings("SuspendMode=" + QByteArray::number(mode) + "\n");
        TForm1* form = createForm({});
        QCOMPARE(form->ui->Button6->isEnabled(), mode != 0);
        cleanup();
    }
}

// Pictures of the main window with three tasks, one recorded, one recording.
void MainWindowTest::screenshots()
{
    struct Language {
        QByteArray code;
        const char* name;
        const char* locale;
    };
    for (const Language& language : { Language { "ENU", "english", "en_GB" }, Language { "SLV", "slovenian", "sl_SI" },
             Language { "HRV", "croatian", "hr_HR" } }) {
        init();
        // Comes after init and before createForm, so that the picture shows dates and times in the
        // format that goes with its language.
        QLocale::setDefault(QLocale(QString::fromLatin1(language.locale)));
        writeSettings("GUILng=" + language.code + "\nSuspendMode=1\n");
        SaveTasksToFile({ task("/home/ana/Videos/Evening news.ts", day + 19.5 * hour, day + 20 * hour),
            task("/home/ana/Videos/Film night.mp4", day + 21 * hour, day + 1 + 0.75 * hour),
            task("/home/ana/Videos/Dokumentarni program.mpg", day + 2 + 8 * hour, day + 2 + 9 * hour) });
        TForm1* form = createForm({});
        // These windows have passed, so the grid would report them as missed; the words are put
        // into the cells by hand to picture the other states.
        form->SetGridCell(4, 1, QStringLiteral("Done"));
        form->SetGridCell(4, 2, QStringLiteral("Rec"));
        form->ui->Button2->setText(QString::fromStdString(GetLangString(LanguageBase + 80)));
        // The window must be on the screen before it is captured, or the picture could show it
        // before its first layout.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QString name = QStringLiteral("main-window-") + QLatin1String(language.name);
        SaveScreenshot(form, name);
        // For the first language this looks for main-window-english.png in the screens folder of
        // the build directory, so a picture that was not written fails the test.
        QVERIFY(QFile::exists(QStringLiteral(VELNARO_BINARY_DIR "/screens/") + name + QStringLiteral(".png")));
        cleanup();
    }
}

// Supplies main with an application object and runs the private slots of the class. The moc file
// is included after it because the class with Q_OBJECT is declared in a source file, not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
