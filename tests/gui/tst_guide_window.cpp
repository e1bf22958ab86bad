// The guide window on the real widgets, offscreen, over a small store built
// by the store's own writer: now and next on every list channel, a jump to a
// day and an hour, the search, recording a programme by each of the ways
// (with its channel, times and name, and through the editor with Shift),
// the marks of a planned programme and of one beyond the recordings allowed
// at once, a missing store, the ways in from the main window, the task
// list's programme tooltips and the editor's programme; screenshots in the
// three languages.
#include "gui/GuiTestSupport.h"
#include "gui/GuideFixture.h"
#include "gui/TaskFixtures.h"

#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/Language.h"
#include "core/RecordFolder.h"
#include "core/Settings.h"
#include "core/TaskWindow.h"
#include "mock/MockClock.h"
#include "sched/GuidePlanMarks.h"
#include "ui/GuideNowModel.h"
#include "ui/GuideProgrammeList.h"
#include "ui/GuideShared.h"
#include "ui/GuideTaskTips.h"
#include "ui/GuideWindow.h"
#include "ui/RulesDialog.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit2Guide.h"
#include "ui_Unit2.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Half past the hour is chosen so that a programme is running and the next is thirty minutes off:
// on a channel of one-hour programmes, now is 19:00–20:00 and next is 20:00–21:00. The expected
// texts below are worked out from this moment, so moving it means changing them too.
const QDateTime testNow(QDate(2031, 5, 20), QTime(19, 30));

// Gives the epoch seconds of a full hour, local time, counted in calendar days from testNow's
// date: at(1, 15) is 21 May 2031, 15:00. The hour has to stay within 0 to 23, as QTime accepts no
// other; a later day goes into dayOffset.
int64_t at(int dayOffset, int hour)
{
    return QDateTime(testNow.date().addDays(dayOffset), QTime(hour, 0)).toSecsSinceEpoch();
}

// The hour counts on from midnight of the first day, so 20, 44 and 68 are the 20:00 programmes of
// three days running. The remainder by 24 makes all of them the same film, which is why one search
// can find several airings.
StoredProgramme alpha(int hour, int64_t)
{
    StoredProgramme p;
    if (hour % 24 == 20) {
        p.title = "Film Night";
        p.subTitle = "The Return";
        p.episode = "S01E02";
        p.categories = "Film\nDrama";
        // Holds markup and an ampersand on purpose: detailsArePlainText expects these very
        // characters back, which rich text would swallow.
        p.description = "<b>Not bold</b> & plain";
    } else {
        p.title = "Alpha Show " + std::to_string(hour % 24);
    }
    return p;
}

// Compares the running hour without the remainder, so hour 39, tomorrow at 15:00, is the one
// airing of the Slovenian title. The picker test counts on finding exactly one. Its first letter
// is outside ASCII, which puts case folding to the test.
StoredProgramme beta(int hour, int64_t)
{
    StoredProgramme p;
    p.title = hour == 24 + 15 ? "Šport v živo" : "Beta Hour " + std::to_string(hour % 24);
    return p;
}

} // namespace

// The tests share one main window, one editor and one guide window, made once for the whole run.
// What a test changes in the globals, the task table or the store file is put back by init before
// the next one, so a new global that a test alters needs its reset there.
class TestGuideWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsNowAndNextOnEveryChannel();
    void jumpsToADayAndAnHour();
    void searchFindsAProgramme_data();
    void searchFindsAProgramme();
    void detailsArePlainText();
    void recordsAProgramme_data();
    void recordsAProgramme();
    void shiftOpensTheEditorFirst();
    void marksPlannedAndOverLimit();
    void showsTheTaskCheckProblems();
    void saysWhenThereIsNoStore();
    void waysInFromTheMainWindow();
    void rulesButtonOpensTheRules();
    void taskTooltipNamesTheProgrammes();
    void editorShowsAndTakesAProgramme();
    void screenshotsInEachLanguage_data();
    void screenshotsInEachLanguage();

private:
    void buildStore();
    void setLanguage(const char* guiLng);
    TGuideWindow* window() const { return GuideWindow(); }
    // listRow is the channel's number in ChannelTable, counted from 1, and not the row in the
    // table widget.
    QModelIndex cell(int listRow, int column) const;
    void selectCell(int listRow, int column);

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<MockClock> m_clock;
    // Removed from the disk with everything in it when the test object goes, so recordings named
    // here leave nothing behind.
    QTemporaryDir m_records;
};

// The order matters: the cache variable is set before GuideCacheFolder is first asked for its
// path, and the mock clock and record folder are in place before the windows are created, so that
// these start out under the test's time and folders.
void TestGuideWindow::initTestCase()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    ::setenv("XDG_CACHE_HOME", (m_env->root() + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
    QDir().mkpath(m_env->dataFolder());
    QDir().mkpath(QString::fromStdString(GuideCacheFolder()));
    m_clock = std::make_unique<MockClock>(testNow);
    SetDefaultRecordFolderForTests(m_records.path().toStdString());
    CreateMainWindowAndEditor();
    VLCLocation = VELNARO_BINARY_DIR "/fake-player";
}

// Gamma is in the channel table but is written without a guide, which gives the tests a channel
// with nothing to show. A failed check in here ends only this helper, since QtTest's macros return
// from the function they stand in.
void TestGuideWindow::buildStore()
{
    std::string error;
    const std::vector<GuideFixtureChannel> channels { { 1, "Alpha TV", true, alpha }, { 2, "Beta", true, beta },
        { 3, "Gamma", false, {} } };
    QVERIFY2(WriteGuideFixture(GuideStorePath(), testNow, channels, testNow.toSecsSinceEpoch(), error), error.c_str());
}

// Sets the global first, because the two forms are then told to redo their texts from it. The
// guide window isn't told here, so a test calls this before it opens that window.
void TestGuideWindow::setLanguage(const char* guiLng)
{
    GUILng = guiLng;
    Form1->GUILocalize();
    Form2->GUILocalize();
}

// Runs before each test and each data row. The store file is written anew and only then is the
// shared store closed, so that its next user opens the fresh file and not one held from the test
// before. With one recording allowed, a single overlapping task is enough to reach the limit, and
// with no early start or late end a task's times are exactly its programme's.
void TestGuideWindow::init()
{
    m_clock->set(testNow);
    ChannelCount = 3;
    ChannelTable[1] = { "Alpha TV", "udp://@239.0.0.1:1234" };
    ChannelTable[2] = { "Beta", "udp://@239.0.0.2:1234" };
    ChannelTable[3] = { "Gamma", "udp://@239.0.0.3:1234" };
    MaxRecordings = 1;
    StartEarly = 0;
    EndLate = 0;
    ShowTasks({});
    buildStore();
    CloseSharedGuideStore();
    setLanguage("ENU");
}

// Runs after a failed test as well, so it can't assume that dialogs were closed. The loop stops
// after ten attempts, since a dialog that refuses to close would otherwise hold up the run for
// good. The search text is cleared because the window lives on and the next test expects a
// channel's day in the list.
void TestGuideWindow::cleanup()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    window()->close();
    window()->findChild<QLineEdit*>(QStringLiteral("SearchBox"))->clear();
    ShowTasks({});
}

// The windows go first and the clock last, so that no window outlives the time it was created
// under. The record folder is set back while the temporary folder still exists.
void TestGuideWindow::cleanupTestCase()
{
    delete GuideWindow();
    DestroyMainWindowAndEditor();
    SetDefaultRecordFolderForTests({});
    m_clock.reset();
}

// Asks the model for the row each time instead of keeping an index, as a reload or a jump may
// change the rows. An index outside the model comes back invalid, which selectCell checks.
QModelIndex TestGuideWindow::cell(int listRow, int column) const
{
    GuideNowModel* model = window()->Model();
    return model->index(model->TableRowOf(listRow), column);
}

// Selects as a user does, with a click, so the window's own reactions run too. The cell is
// scrolled into view first, because a click beyond the visible part would miss it, and the click
// goes to the viewport, whose coordinates visualRect uses. The last check proves that the click
// landed on the cell meant.
void TestGuideWindow::selectCell(int listRow, int column)
{
    QTableView* table = window()->Table();
    const QModelIndex index = cell(listRow, column);
    QVERIFY(index.isValid());
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    QCOMPARE(table->currentIndex(), index);
}

void TestGuideWindow::showsNowAndNextOnEveryChannel()
{
    OpenGuideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    GuideNowModel* model = window()->Model();
    // Gamma has its row although the store holds no guide for it.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, GuideNowModel::Channel).data().toString(), QStringLiteral("Alpha TV"));
    QCOMPARE(model->index(2, GuideNowModel::Channel).data().toString(), QStringLiteral("Gamma"));
    QCOMPARE(cell(1, GuideNowModel::Now).data().toString(), QStringLiteral("19:00–20:00 Alpha Show 19"));
    QCOMPARE(cell(1, GuideNowModel::Next).data().toString(), QStringLiteral("20:00–21:00 Film Night"));
    QCOMPARE(cell(2, GuideNowModel::Now).data().toString(), QStringLiteral("19:00–20:00 Beta Hour 19"));
    QCOMPARE(cell(3, GuideNowModel::Now).data().toString(), QStringLiteral("(not in the guide)"));
    QCOMPARE(model->headerData(GuideNowModel::Now, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Now"));
    // The first channel's day is listed beside the table, the programme on now selected.
    QCOMPARE(window()->List()->count(), 24);
    // Nothing has been clicked yet: the window picked the first channel and its running programme
    // by itself.
    QVERIFY(window()->Selected());
    QCOMPARE(window()->Selected()->title, std::string("Alpha Show 19"));

    // The minute passes the hour: the window follows the present.
    m_clock->set(testNow.addSecs(40 * 60));
    // 19:30 and forty minutes make 20:10, so the film that was next is now on. Reloading by hand
    // spares the test from waiting for the window to notice the new time.
    window()->Reload();
    QCOMPARE(cell(1, GuideNowModel::Now).data().toString(), QStringLiteral("20:00–21:00 Film Night"));
}

void TestGuideWindow::jumpsToADayAndAnHour()
{
    OpenGuideWindow();
    auto* day = window()->findChild<QComboBox*>(QStringLiteral("DayChoice"));
    auto* hour = window()->findChild<QComboBox*>(QStringLiteral("HourChoice"));
    // The entries are days counted from today, with today at index 0, and the hour chooser's index
    // is the hour itself, so 19:30 selects 19.
    QCOMPARE(day->count(), 8);
    QCOMPARE(hour->currentIndex(), 19);
    // As the user picks them: tomorrow, then 15:00.
    day->setCurrentIndex(1);
    // setCurrentIndex doesn't send activated, which QComboBox keeps for a choice made by the user,
    // so the test sends it.
    emit day->activated(1);
    hour->setCurrentIndex(15);
    emit hour->activated(15);
    QCOMPARE(window()->Model()->Moment(), at(1, 15));
    QCOMPARE(cell(2, GuideNowModel::Now).data().toString(), QStringLiteral("15:00–16:00 Šport v živo"));
    QCOMPARE(cell(2, GuideNowModel::Next).data().toString(), QStringLiteral("16:00–17:00 Beta Hour 16"));
    QCOMPARE(window()->Model()->headerData(GuideNowModel::Now, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("At 15:00"));
    // The channel's list is that day's.
    selectCell(2, GuideNowModel::Now);
    QCOMPARE(window()->List()->count(), 24);
    // The day's list starts at its midnight and not at the hour jumped to; the hour only decides
    // which line is current.
    QCOMPARE(window()->List()->Programmes().front().start, at(1, 0));
    QCOMPARE(window()->List()->CurrentProgramme()->title, std::string("Šport v živo"));

    // Now brings the present back.
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("NowButton")), Qt::LeftButton);
    // The moment is 19:30 again to the second, not the full hour that the hour chooser could give.
    QCOMPARE(window()->Model()->Moment(), testNow.toSecsSinceEpoch());
    QCOMPARE(day->currentIndex(), 0);
    QCOMPARE(cell(2, GuideNowModel::Now).data().toString(), QStringLiteral("19:00–20:00 Beta Hour 19"));
}

// Each row pairs the typed text with the distinct titles expected. "return" stands only in the
// film's sub-title, so that row passes only if sub-titles are searched; an empty list means that
// nothing may be found.
void TestGuideWindow::searchFindsAProgramme_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("title") << QStringLiteral("film") << QStringList { QStringLiteral("Film Night") };
    QTest::newRow("folded case") << QStringLiteral("ŠPORT") << QStringList { QStringLiteral("Šport v živo") };
    QTest::newRow("sub-title") << QStringLiteral("return") << QStringList { QStringLiteral("Film Night") };
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList {};
}

void TestGuideWindow::searchFindsAProgramme()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    OpenGuideWindow();
    auto* search = window()->findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    search->setFocus();
    // Typed as the user types (QTest types Latin-1 only: the rest is inserted).
    for (const QChar c : typed)
        if (c.unicode() < 0x80)
            QTest::keyClick(search, c.toLatin1());
        else
            search->insert(QString(c));
    // Only from now on: today's and the next two days' airings (the 20:00 film of each day).
    QTRY_VERIFY(window()->List()->count() > 0 || found.isEmpty());
    // The list still holds the channel's 24 programmes until the search has run, so a count above
    // zero proves nothing yet. This wait gives the search time to follow the typing, and it is the
    // only wait in the row that expects no result.
    QTest::qWait(250);
    // Airings of one programme are folded into one title: three films give the single entry "Film
    // Night", which is what the data row lists.
    QStringList titles;
    for (const GuideEntry& programme : window()->List()->Programmes())
        if (!titles.contains(QString::fromStdString(programme.title)))
            titles << QString::fromStdString(programme.title);
    QCOMPARE(titles, found);
    if (!found.isEmpty())
        QVERIFY(window()->List()->item(0)->text().contains(QStringLiteral("·")));
    if (typed == QStringLiteral("film"))
        QCOMPARE(window()->List()->count(), 3);
    // Cleared, the list is the channel's day again.
    search->clear();
    // Searches at once for the now empty text, so no further wait is needed.
    window()->SearchNow();
    QCOMPARE(window()->List()->count(), 24);
}

void TestGuideWindow::detailsArePlainText()
{
    OpenGuideWindow();
    selectCell(1, GuideNowModel::Next);
    const QString details = window()->DetailsText();
    QVERIFY2(details.contains(QStringLiteral("Film Night")), qPrintable(details));
    QVERIFY(details.contains(QStringLiteral("Channel: Alpha TV")));
    QVERIFY(details.contains(QStringLiteral("Episode title: The Return")));
    QVERIFY(details.contains(QStringLiteral("Episode: S01E02")));
    // The store keeps the categories one to a line; the details join them with commas.
    QVERIFY(details.contains(QStringLiteral("Categories: Film, Drama")));
    QVERIFY(details.contains(QStringLiteral("<b>Not bold</b> & plain")));
    QVERIFY(details.contains(QStringLiteral("20:00–21:00")));
}

// The row's name is for the report, while the value picks the branch in the test, and the two
// differ for the last two rows. The final branch there takes any value not named before it, so a
// new way needs a branch of its own.
void TestGuideWindow::recordsAProgramme_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("double click") << QStringLiteral("double click");
    QTest::newRow("enter") << QStringLiteral("enter");
    QTest::newRow("context menu") << QStringLiteral("menu");
    QTest::newRow("day list enter") << QStringLiteral("list");
}

void TestGuideWindow::recordsAProgramme()
{
    QFETCH(QString, way);
    OpenGuideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    selectCell(1, GuideNowModel::Next);
    QTableView* table = window()->Table();
    // Taken after selectCell has scrolled, since scrolling moves the cell within the viewport.
    const QPoint place = table->visualRect(cell(1, GuideNowModel::Next)).center();
    if (way == QStringLiteral("button")) {
        QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RecordButton")), Qt::LeftButton);
    } else if (way == QStringLiteral("double click")) {
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, place);
    } else if (way == QStringLiteral("enter")) {
        QTest::keyClick(table, Qt::Key_Return);
    } else if (way == QStringLiteral("menu")) {
        // The menu keeps the emit below from returning until it is closed, so the key press has to
        // come from a timer started beforehand. A check that fails in here leaves only the lambda;
        // the task count after the branches then tells whether anything was recorded.
        QTimer::singleShot(100, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QCOMPARE(menu->actions().size(), 2);
                menu->setActiveAction(menu->actions().first());
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        emit table->customContextMenuRequested(place);
    } else {
        // Line n of the list shows entry n of Programmes(), so the film is looked up by title and
        // its position used as the row.
        GuideProgrammeList* list = window()->List();
        for (int line = 0; line < list->count(); ++line)
            if (list->Programmes()[static_cast<size_t>(line)].title == "Film Night")
                list->setCurrentRow(line);
        // The keypad's Enter here and Return in the table are different key codes, so between them
        // both are tried.
        QTest::keyClick(list, Qt::Key_Enter);
    }
    QCOMPARE(TaskCount, 1);
    // Tasks are counted from 1, as channels are.
    const TTaskRecord& task = TaskTable[1];
    QCOMPARE(task.Channel, 1);
    QCOMPARE(FromOleDate(task.StartTime), QDateTime(testNow.date(), QTime(20, 0)));
    QCOMPARE(FromOleDate(task.EndTime), QDateTime(testNow.date(), QTime(21, 0)));
    // The name is made of the title, the start's date and its hour and minute without a colon,
    // then the extension for file type 1: 20 May at 20:00 becomes "2031-05-20 2000".
    QCOMPARE(QString::fromStdString(task.FileName.str()),
        QStringLiteral("Film Night 2031-05-20 2000") + QString::fromStdString(FileTypeExtension(1)));
    QCOMPARE(task.FileType, 1);
    // The main window's grid has one row more than there are tasks.
    QCOMPARE(Form1->GridRowCount(), 2);
    QVERIFY2(window()->StatusText().contains(QStringLiteral("Task 1 added")), qPrintable(window()->StatusText()));
    // It is marked as planned at once, and its details say which task records it.
    QCOMPARE(cell(1, GuideNowModel::Next).data(GuideNowModel::MarkRole).toInt(), int(GuideMark::Planned));
    QVERIFY(window()->DetailsText().contains(QStringLiteral("Task 1 records it")));
}

void TestGuideWindow::shiftOpensTheEditorFirst()
{
    OpenGuideWindow();
    selectCell(2, GuideNowModel::Next);
    QString seenName;
    // No channel has index -1, so if the editor never appears, the comparison below fails instead
    // of passing by chance.
    int seenChannel = -1;
    QTime seenStart, seenEnd;
    // Has to be set up before the key press, because the editor is modal and the press returns
    // only once it has closed. For the same reason the lambda may fill the locals by reference.
    // The values are compared after it, where a failure ends the test and not just the lambda. Any
    // other dialog is closed so that the run doesn't hang on it.
    WhenModalShown([&](QWidget* modal) {
        auto* editor = qobject_cast<TForm2*>(modal);
        if (!editor) {
            modal->close();
            return;
        }
        seenName = editor->ui->Edit1->text();
        seenChannel = editor->ui->ComboBox1->currentIndex();
        seenStart = editor->ui->DateTimePicker2->time();
        seenEnd = editor->ui->DateTimePicker3->time();
        // The user changes the end before OK.
        editor->ui->DateTimePicker3->setTime(QTime(21, 30));
        editor->ui->Button2->click();
    });
    QTest::keyClick(window()->Table(), Qt::Key_Return, Qt::ShiftModifier);
    // The editor's chooser counts channels from 0 and the task table from 1, so Beta is 1 here and
    // 2 in the task.
    QCOMPARE(seenChannel, 1);
    QCOMPARE(seenStart, QTime(20, 0));
    QCOMPARE(seenEnd, QTime(21, 0));
    QCOMPARE(seenName, QStringLiteral("Beta Hour 20 2031-05-20 2000") + QString::fromStdString(FileTypeExtension(1)));
    QCOMPARE(TaskCount, 1);
    QCOMPARE(TaskTable[1].Channel, 2);
    // The task takes the end set in the editor, 21:30, and not the programme's 21:00.
    QCOMPARE(FromOleDate(TaskTable[1].EndTime), QDateTime(testNow.date(), QTime(21, 30)));

    // Cancelled in the editor, nothing is added.
    WhenModalShown([](QWidget* modal) { modal->close(); });
    // Beta's cell is still the current one, so the same key opens the editor for the same
    // programme.
    QTest::keyClick(window()->Table(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(TaskCount, 1);
}

void TestGuideWindow::marksPlannedAndOverLimit()
{
    // A task on Beta from 19:45 to 21:15; one recording at a time.
    ShowTasks({ TestTaskLasting("beta", QDateTime(testNow.date(), QTime(19, 45)), 90 * 60, 1, 2) });
    OpenGuideWindow();
    // Looks the cell up afresh at each call, as the jumps and task changes below alter what the
    // model shows.
    const auto mark
        = [&](int listRow, int column) { return cell(listRow, column).data(GuideNowModel::MarkRole).toInt(); };
    QCOMPARE(mark(2, GuideNowModel::Next), int(GuideMark::Planned)); // Beta 20:00-21:00: covered
    // Beta 19:00-20:00: not planned (the task covers only its end), and a task for it would overlap that one.
    QCOMPARE(mark(2, GuideNowModel::Now), int(GuideMark::OverLimit));
    QCOMPARE(mark(1, GuideNowModel::Next), int(GuideMark::OverLimit)); // Alpha 20:00-21:00 beside it
    QCOMPARE(mark(1, GuideNowModel::Now), int(GuideMark::OverLimit)); // Alpha 19:00-20:00 overlaps 19:45
    QVERIFY(!cell(1, GuideNowModel::Next).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(cell(1, GuideNowModel::Next).data(Qt::ToolTipRole).toString().contains(QStringLiteral("more planned")));

    // At 22:00 the task, which ends at 21:15, is over, so a programme there would run alone and
    // gets no mark.
    window()->ShowMoment(0, 22);
    QCOMPARE(mark(1, GuideNowModel::Now), int(GuideMark::None)); // after the task
    window()->ShowNow();

    // Two at once allowed: Alpha is free again.
    MaxRecordings = 2;
    // Assigning the global tells nobody, so the window is asked to work out its marks again.
    window()->TaskTableChanged();
    QCOMPARE(mark(1, GuideNowModel::Next), int(GuideMark::None));
    QCOMPARE(mark(2, GuideNowModel::Next), int(GuideMark::Planned));

    // A task that repeats daily plans every day's airing.
    TTaskRecord daily = TestTaskLasting("film", QDateTime(testNow.date(), QTime(20, 0)), 3600, 1, 1);
    SetRepeatMask(daily, RepeatDaysMask);
    ShowTasks({ daily });
    // Two days after the task's first date, so only its repetition can account for the mark on the
    // film.
    window()->ShowMoment(2, 20);
    QCOMPARE(mark(1, GuideNowModel::Now), int(GuideMark::Planned));
    // The 21:00 programme begins just as the task ends, so the task doesn't record it, and two
    // recordings are still allowed, so it isn't over the limit either.
    QCOMPARE(mark(1, GuideNowModel::Next), int(GuideMark::None));
}

// Beta's task and Alpha's film both fill 20:00–21:00 with one recording allowed. The details warn
// before anything is recorded, yet the button still adds the task: an overlap is reported and
// doesn't block.
void TestGuideWindow::showsTheTaskCheckProblems()
{
    ShowTasks({ TestTaskLasting("beta", QDateTime(testNow.date(), QTime(20, 0)), 3600, 1, 2) });
    OpenGuideWindow();
    selectCell(1, GuideNowModel::Next);
    QVERIFY(window()->DetailsText().contains(QStringLiteral("more planned recordings")));
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RecordButton")), Qt::LeftButton);
    QCOMPARE(TaskCount, 2);
    // Added all the same, with the check's word on the overlap, in the status and the details.
    QVERIFY2(window()->StatusText().contains(QStringLiteral("But:")), qPrintable(window()->StatusText()));
    QVERIFY2(window()->DetailsText().contains(QStringLiteral("⚠")), qPrintable(window()->DetailsText()));
}

void TestGuideWindow::saysWhenThereIsNoStore()
{
    // The file is removed before the shared store is closed, so that the next attempt to open it
    // finds nothing on the disk.
    QVERIFY(QFile::remove(QString::fromStdString(GuideStorePath())));
    CloseSharedGuideStore();
    OpenGuideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Without a store the table is empty even though three channels are set up; the rows return
    // with the new store.
    QCOMPARE(window()->Model()->rowCount(), 0);
    QVERIFY2(
        window()->StatusText().contains(QStringLiteral("no programme guide yet")), qPrintable(window()->StatusText()));
    QVERIFY(window()->findChild<QPushButton*>(QStringLiteral("UpdateButton"))->isVisible());
    QVERIFY(!window()->findChild<QPushButton*>(QStringLiteral("RecordButton"))->isEnabled());
    // A new build comes in: the window shows it.
    buildStore();
    // Enough for the open window to pick up the new file; it is neither closed nor opened again.
    window()->Reload();
    QCOMPARE(window()->Model()->rowCount(), 3);
    QVERIFY(!window()->findChild<QPushButton*>(QStringLiteral("UpdateButton"))->isVisible());
}

void TestGuideWindow::waysInFromTheMainWindow()
{
    auto* button = Form1->findChild<QPushButton*>(QStringLiteral("GuideButton"));
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(456, 228, 75, 25));
    QCOMPARE(button->text(), QStringLiteral("Guide"));
    // isVisibleTo is used because the main window is still hidden here, and isVisible would be
    // false for all its buttons and skip every comparison.
    for (QPushButton* other : Form1->findChildren<QPushButton*>())
        if (other != button && other->isVisibleTo(Form1))
            QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // The label needs at least eight pixels to spare within the button's 75, so a wider text or
    // font fails here instead of being cut.
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(window()->isVisible());
    window()->close();

    // Qt delivers a keyboard shortcut only to the active window, so the main window is made active
    // before Ctrl+G is pressed.
    QApplication::setActiveWindow(Form1);
    QTest::keyClick(Form1, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY(window()->isVisible());
    window()->close();
    Form1->hide();

    // These checks run only where the action exists; without it the button and the shortcut are
    // the ways tested.
    if (auto* open = Form1->findChild<QAction*>(QStringLiteral("GuideAction"))) {
        QCOMPARE(open->text(), QStringLiteral("Programme guide"));
        QVERIFY(Form1->findChild<QAction*>(QStringLiteral("RecordingsAction")));
        open->trigger();
        QVERIFY(window()->isVisible());
    }
}

void TestGuideWindow::rulesButtonOpensTheRules()
{
    OpenGuideWindow();
    auto* button = window()->findChild<QPushButton*>(QStringLiteral("RulesButton"));
    QVERIFY(button && button->isVisible());
    // The ampersand marks the letter used with Alt, and text() returns it as part of the label.
    QCOMPARE(button->text(), QStringLiteral("R&ules…"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The click returns while the dialog is still open, so it can be looked up and closed here
    // without a handler set up beforehand. It is found as a child of the guide window.
    RulesDialog* rules = window()->findChild<RulesDialog*>();
    QVERIFY(rules);
    QTRY_VERIFY(rules->isVisible());
    rules->close();
}

// The first task runs from 19:30 for ninety minutes, to 21:00. It touches the programme already on
// and the film, and both are named; the one starting at 21:00 is not. Gamma has no guide, so its
// task gets an empty text and no heading.
void TestGuideWindow::taskTooltipNamesTheProgrammes()
{
    ShowTasks({ TestTaskLasting("alpha", QDateTime(testNow.date(), QTime(19, 30)), 90 * 60, 1, 1),
        TestTaskLasting("gamma", QDateTime(testNow.date(), QTime(19, 30)), 3600, 1, 3) });
    const QString lines = GuideTaskTipLines(1);
    QCOMPARE(lines, QStringLiteral("In the guide:\n19:00–20:00 Alpha Show 19\n20:00–21:00 Film Night"));
    QCOMPARE(GuideTaskTipLines(2), QString());
}

void TestGuideWindow::editorShowsAndTakesAProgramme()
{
    TForm2* editor = Form2;
    editor->PrepareForAdding();
    editor->ui->Edit1->setText(QStringLiteral("kept"));
    editor->ui->ComboBox1->setCurrentIndex(1);
    editor->ui->DateTimePicker1->setDate(testNow.date().addDays(1));
    editor->ui->DateTimePicker2->setTime(QTime(15, 10));
    // 15:10 lies within the programme from 15:00 to 16:00, so the tooltip names what is on at the
    // start, not what begins then.
    QCOMPARE(editor->ui->DateTimePicker2->toolTip(), QStringLiteral("At the start: 15:00–16:00 Šport v živo"));

    // "From guide…" with the film picked.
    auto* store = SharedGuideStore();
    QVERIFY(store);
    // Searching from tomorrow's midnight with a limit of one passes over tonight's film and gives
    // tomorrow's.
    const std::vector<GuideEntry> found = store->searchTitles("film", at(1, 0), 1);
    QCOMPARE(found.size(), size_t(1));
    // With false as the last argument the name typed before stays: "kept" is checked below, while
    // channel, date and times are replaced.
    QVERIFY(FillEditorFromProgramme(editor, found.front(), false));
    QCOMPARE(editor->ui->ComboBox1->currentIndex(), 0);
    QCOMPARE(editor->ui->DateTimePicker1->date(), testNow.date().addDays(1));
    QCOMPARE(editor->ui->DateTimePicker2->time(), QTime(20, 0));
    QCOMPARE(editor->ui->DateTimePicker3->time(), QTime(21, 0));
    // This field holds the length: from 20:00 to 21:00 is 1:00.
    QCOMPARE(editor->ui->DateTimePicker4->time(), QTime(1, 0));
    QCOMPARE(editor->ui->Edit1->text(), QStringLiteral("kept"));
    QVERIFY(editor->ui->DateTimePicker2->toolTip().contains(QStringLiteral("Film Night")));

    // The picker, as the user uses it: typed, the first result taken.
    auto* button = editor->findChild<QPushButton*>(QStringLiteral("GuideButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("From guide…"));
    // Set back to today, so that tomorrow's date further down can only have come from the picker.
    editor->ui->DateTimePicker1->setDate(testNow.date());
    WhenModalShown([](QWidget* modal) {
        auto* search = modal->findChild<QLineEdit*>(QStringLiteral("PickerSearch"));
        QVERIFY(search);
        search->insert(QStringLiteral("š"));
        QTest::keyClicks(search, QStringLiteral("port"));
        // Waits until the search has narrowed the list to the one airing; accepting sooner could
        // take another programme. No line is chosen by hand, so the first result is used.
        QTRY_COMPARE(modal->findChild<GuideProgrammeList*>(QStringLiteral("PickerList"))->count(), 1);
        SaveScreenshot(modal, QStringLiteral("guide-picker"));
        static_cast<QDialog*>(modal)->accept();
    });
    button->click();
    QCOMPARE(editor->ui->ComboBox1->currentIndex(), 1);
    QCOMPARE(editor->ui->DateTimePicker1->date(), testNow.date().addDays(1));
    QCOMPARE(editor->ui->DateTimePicker2->time(), QTime(15, 0));
    QCOMPARE(editor->ui->DateTimePicker3->time(), QTime(16, 0));
}

void TestGuideWindow::screenshotsInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("ENU") << QStringLiteral("ENU") << QStringLiteral("Programme guide – Velnaro");
    QTest::newRow("SLV") << QStringLiteral("SLV") << QStringLiteral("Programski vodnik – Velnaro");
    QTest::newRow("HRV") << QStringLiteral("HRV") << QStringLiteral("Programski vodič – Velnaro");
}

void TestGuideWindow::screenshotsInEachLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    // With one recording allowed, this task gives the pictures both marks: planned on Beta and
    // over the limit on Alpha's film.
    ShowTasks({ TestTaskLasting("beta", QDateTime(testNow.date(), QTime(20, 0)), 3600, 1, 2) });
    setLanguage(language.toLatin1().constData());
    OpenGuideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QCOMPARE(window()->windowTitle(), title);
    selectCell(1, GuideNowModel::Next);
    SaveScreenshot(window(), QStringLiteral("guide-window-") + language);
    auto* search = window()->findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    // Fits tonight's "Beta Hour 20" to "Beta Hour 23" among others, so the pictured list has
    // several lines. The titles come from the store and stay the same in each language.
    QTest::keyClicks(search, QStringLiteral("hour 2"));
    window()->SearchNow();
    QVERIFY(window()->List()->count() > 0);
    SaveScreenshot(window(), QStringLiteral("guide-window-search-") + language);
    window()->close();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    SaveScreenshot(Form1, QStringLiteral("guide-main-") + language);
    Form1->hide();
    Form2->PrepareForAdding();
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    SaveScreenshot(Form2, QStringLiteral("guide-editor-") + language);
    Form2->hide();
}

// Supplies main with a QApplication and runs the private slots in the order declared. The include
// after it is needed because a class with Q_OBJECT that is defined in a .cpp file has its
// generated code compiled in that same file.
QTEST_MAIN(TestGuideWindow)
#include "tst_guide_window.moc"
