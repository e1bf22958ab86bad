// The recordings window on the real widgets, offscreen: a journal of every
// outcome listed newest first in each language, filtering by outcome and by
// text, playing through the fake player (its arguments checked), removing an
// entry with its files left alone, deleting the files only after the second
// box that names them, a recording that ends coming in at the top, a long
// journal read only as far as shown, and the ways in from the main window.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "gui/UserInput.h"

#include "components/AppRun.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingsModel.h"
#include "sched/SchedulerState.h"
#include "ui/RecordingsWindow.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

// Drives the recordings window against a journal file on disk and checks the table, the journal
// text and the video folder after what a user would do. One environment and one main window serve
// the whole run, while init() writes the five-entry journal and its videos again before a test and
// cleanup() closes what was left open. Tests pick a row by its task name with selectTask() and
// read the table with column(). Handlers for message boxes are armed before the click or key that
// raises them, because that call returns after the box is answered. Entry dates count from this
// fixed day, so they do not depend on the clock.
const QDateTime day(QDate(2031, 5, 20), QTime(20, 0));

// A file that is absent or cannot be opened reads as an empty string, so a test can poll for a log
// that the player has not created yet.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Clicks the button with this text in the next message box of that name.
void answerBox(const QString& name, const QString& button, QString* seenText = nullptr)
{
    // The handler runs after answerBox() has returned, so it captures copies. The string behind
    // seenText is still the caller's and has to live until the box is answered.
    WhenModalShown([=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || box->objectName() != name) {
            // An unexpected modal is closed instead of left waiting, so the test goes on to its
            // own checks and fails there rather than hanging in the modal's event loop.
            modal->close();
            return;
        }
        if (seenText)
            *seenText = box->text();
        // Buttons are matched by caption, so the answers work in the language the caller wrote
        // them in, which is the English that init() sets.
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button) {
                candidate->click();
                // Without this return the code would go on to reject a box that has just been
                // answered.
                return;
            }
        // No button has that caption: the box is dismissed so that its event loop ends.
        box->reject();
    });
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test. The window outlives a single test, so state that a new test leaves in it must
// be undone in cleanup().
class TestRecordingsWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test pairs this slot with the test of the same name without "_data" and runs that test
    // once for each row, with init() and cleanup() around every run.
    void listsEveryOutcomeNewestFirst_data();
    void listsEveryOutcomeNewestFirst();
    void filtersByOutcomeAndText();
    void playsThroughThePlayer();
    void removesAnEntryAndKeepsItsFiles();
    void deletesFilesOnlyAfterTheSecondBox();
    void aRecordingThatEndsComesInAtTheTop();
    void aRecordingThatEndsWhileAskedMovesNoRemoval();
    void aLongJournalIsReadAsFarAsShown();
    void copiesThePaths();
    void waysInFromTheMainWindow();

private:
    JournalEntry entry(const QString& task, const char* outcome, int dayOffset, const QStringList& files);
    void writeJournal();
    // The name is joined without a slash, so dataFolder() has to end with one.
    QString path() const { return m_env->dataFolder() + QStringLiteral("recordings.jsonl"); }
    QString video(const QString& name) const { return m_videos.filePath(name); }
    // Looked up at each use, and model() goes through it too, so the fixture holds no pointer to
    // the window.
    TRecordingsWindow* window() const { return RecordingsWindow(); }
    RecordingsModel* model() const { return window()->Model(); }
    QStringList column(int column) const;
    void selectTask(const QString& task);

    std::unique_ptr<GuiTestEnvironment> m_env;
    // The folder is deleted together with the test object. It is shared by the tests, which is why
    // writeJournal() puts back the videos that some of them delete.
    QTemporaryDir m_videos;
};

void TestRecordingsWindow::initTestCase()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    // The journal is appended to a file in this folder, so the folder has to exist before the
    // first writeJournal().
    QDir().mkpath(m_env->dataFolder());
    CreateMainWindowAndEditor();
}

// Derives an entry's figures from its outcome, for a planned window of one hour. "done" covers all
// 3600 seconds, "missed" covers 0, and the others cover 1710 seconds, which is 28 minutes 30 and
// is shown as "0:28:30 of 1:00:00". The day offset moves the start, so a higher one is a later
// recording.
JournalEntry TestRecordingsWindow::entry(
    const QString& task, const char* outcome, int dayOffset, const QStringList& files)
{
    JournalEntry e;
    e.task = task.toStdString();
    e.channel = "Šport TV";
    e.url = "udp://@239.0.0.1:1234";
    const QDateTime start = day.addDays(dayOffset);
    e.scheduledStart = start;
    e.scheduledEnd = start.addSecs(3600);
    e.outcome = outcome;
    // A missed window never began, so its started and ended times keep their default values.
    if (e.outcome != "missed") {
        e.started = start;
        e.ended = start.addSecs(e.outcome == "done" ? 3600 : 1710);
    }
    for (const QString& file : files)
        e.files.push_back(video(file).toStdString());
    // The first part stands for the whole recording, even when that part is gone from disk, as
    // with "film-gone.ts".
    e.file = e.files.empty() ? std::string() : e.files.front();
    // A fixed size of 700 × 1024 × 1024 bytes for an entry with files. It is not measured: the
    // test videos hold eight bytes each.
    e.bytes = files.isEmpty() ? 0 : 734003200;
    e.coveredSeconds = e.outcome == "done" ? 3600 : e.outcome == "missed" ? 0 : 1710;
    e.restarts = e.outcome == "short" ? 2 : 0;
    const std::map<std::string, std::string> reasons
        = { { "done", "" }, { "stopped", "stopped by the user" }, { "short", "the stream stopped before the end" },
              { "failed", "no data came from the channel" }, { "missed", "Velnaro was not running" } };
    // at() throws for an outcome that is not in the map, so a new outcome needs a reason above
    // before an entry can use it.
    e.reason = reasons.at(e.outcome);
    return e;
}

// Five recordings, one of each outcome, the oldest first; the short one's first part is gone.
void TestRecordingsWindow::writeJournal()
{
    // "film-gone.ts" is left out of this list although the Film entry names it, and that makes it
    // the missing part.
    for (const char* name : { "news.ts", "film-1.ts", "film-2.ts", "match.ts", "empty.ts" }) {
        QFile file(video(QString::fromLatin1(name)));
        // This runs inside init(), so a failure here marks the test as failed and Qt Test skips
        // its body.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("recorded");
    }
    // Nothing from an earlier test may carry over. The ".1" file is what the rotation in
    // aRecordingThatEndsComesInAtTheTop() leaves behind, and its entries would be listed too.
    QFile::remove(path());
    QFile::remove(path() + QStringLiteral(".1"));
    QFile::remove(m_env->dataFolder() + QStringLiteral("recordings.removed"));
    // The journal grows at its end, so the window shows these in reverse: row 0 is "Žurnal", 1
    // "Šport", 2 "Tekma", 3 "Film" and 4 "Dnevnik". The fixed row numbers in the tests depend on
    // this order.
    const std::vector<JournalEntry> entries { entry(QStringLiteral("Dnevnik"), "done", 0, { "news.ts" }),
        entry(QStringLiteral("Film"), "short", 1, { "film-gone.ts", "film-1.ts", "film-2.ts" }),
        entry(QStringLiteral("Tekma"), "stopped", 2, { "match.ts" }),
        entry(QStringLiteral("Šport"), "failed", 3, { "empty.ts" }), entry(QStringLiteral("Žurnal"), "missed", 4, {}) };
    for (const JournalEntry& e : entries)
        QVERIFY(AppendJournalEntryTo(path().toStdString(), e));
}

// Gives the display text of the rows the model holds at this moment. Rows that are filtered out,
// or not yet fetched from a long journal, are not among them.
QStringList TestRecordingsWindow::column(int column) const
{
    QStringList texts;
    for (int row = 0; row < model()->rowCount(); ++row)
        texts << model()->index(row, column).data().toString();
    return texts;
}

// Selects with a real mouse click, so the window must be open and the row in view. When two rows
// have the same task name, the upper one is taken.
void TestRecordingsWindow::selectTask(const QString& task)
{
    const int row = column(RecordingsModel::Task).indexOf(task);
    QVERIFY(row >= 0);
    QTableView* table = window()->Table();
    // visualRect() answers in viewport coordinates, so the click below goes to the viewport and
    // not to the table widget around it.
    const QRect cell = table->visualRect(model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(window()->CurrentRow(), row);
}

void TestRecordingsWindow::init()
{
    // Setting the code alone changes no text on screen; GUILocalize() applies it. A test that
    // ended in another language is undone here.
    GUILng = "ENU";
    Form1->GUILocalize();
    writeJournal();
    // Playing starts this program, whose log lets playsThroughThePlayer() check the arguments it
    // was given.
    VLCLocation = VELNARO_BINARY_DIR "/fake-player";
}

void TestRecordingsWindow::cleanup()
{
    // A failed test may leave a box open, perhaps with another beneath it. The limit of ten ends
    // the loop if a modal refuses to close.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    // A player still running after a failed check would otherwise go on into the next test.
    if (window()->Player()->Running())
        window()->Player()->SendSignal(SIGTERM);
    window()->close();
    // The filters stay from one opening to the next, as a user left them: not from one test to the next.
    window()->findChild<QComboBox*>(QStringLiteral("OutcomeFilter"))->setCurrentIndex(0);
    // The window object remains after close(), so its children can still be found and reset here.
    window()->findChild<QLineEdit*>(QStringLiteral("TextFilter"))->clear();
    // The tests wait for typed text to take effect, so clearing the widgets may not reach the
    // model at once. Setting the model directly makes sure the next test starts with all rows.
    model()->SetOutcomeFilter(QString());
    model()->SetTextFilter(QString());
}

void TestRecordingsWindow::cleanupTestCase()
{
    // Reverse of initTestCase(): the windows go first, while the environment they were created in
    // is still there.
    DestroyMainWindowAndEditor();
    m_env.reset();
}

void TestRecordingsWindow::listsEveryOutcomeNewestFirst_data()
{
    // The values streamed into a row must follow the order and types of these columns, and QFETCH
    // finds them by these names.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QString>("failedReason");
    QTest::addColumn<QString>("shortCovered");
    QTest::addColumn<QString>("missingFile");
    QTest::newRow("English") << "ENU" << QStringList { "Missed", "Failed", "Stopped", "Short", "Done" }
                             << "no data came from the channel"
                             << "0:28:30 of 1:00:00"
                             << "film-gone.ts (missing)";
    // The journal holds the reason in English in every run, so this row and the Croatian one check
    // that the window translates it for display.
    QTest::newRow("Slovenian") << "SLV" << QStringList { "Zamujeno", "Neuspelo", "Ustavljeno", "Nepopolno", "Posneto" }
                               << "s kanala ni prišel noben podatek"
                               << "0:28:30 od 1:00:00"
                               << "film-gone.ts (ne obstaja več)";
    QTest::newRow("Croatian") << "HRV"
                              << QStringList { "Propušteno", "Neuspjelo", "Zaustavljeno", "Nepotpuno", "Snimljeno" }
                              << "s kanala nisu stigli nikakvi podaci"
                              << "0:28:30 od 1:00:00"
                              << "film-gone.ts (više ne postoji)";
}

void TestRecordingsWindow::listsEveryOutcomeNewestFirst()
{
    QFETCH(QString, language);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, failedReason);
    QFETCH(QString, shortCovered);
    QFETCH(QString, missingFile);
    GUILng = language.toStdString();
    Form1->GUILocalize();
    OpenRecordingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Task names are the user's own words, so they are expected unchanged in all three languages.
    QCOMPARE(column(RecordingsModel::Task), (QStringList { "Žurnal", "Šport", "Tekma", "Film", "Dnevnik" }));
    QCOMPARE(column(RecordingsModel::OutcomeColumn), outcomes);
    QCOMPARE(column(RecordingsModel::Reason)[1], failedReason);
    // Row 3 is the short recording: 1710 of 3600 seconds.
    QCOMPARE(column(RecordingsModel::Covered)[3], shortCovered);
    QCOMPARE(column(RecordingsModel::Channel)[0], QStringLiteral("Šport TV"));
    // A file that is gone is marked, and so is its row; the others are not.
    QVERIFY(column(RecordingsModel::Files)[3].startsWith(missingFile + QStringLiteral(", film-1.ts")));
    QVERIFY(model()->index(3, 0).data(RecordingsModel::MissingFilesRole).toBool());
    QVERIFY(!model()->index(4, 0).data(RecordingsModel::MissingFilesRole).toBool());
    QCOMPARE(column(RecordingsModel::Files)[0], QString()); // a missed window wrote nothing
    QVERIFY(!column(RecordingsModel::Size)[4].isEmpty());
    // Each column's text fits the column's header or is shown in a tooltip.
    const QHeaderView* header = window()->Table()->horizontalHeader();
    // Title lengths differ between languages, so the widths are checked in each run, with 8 pixels
    // to spare beside the text.
    for (int c = 0; c < RecordingsModel::ColumnCount; ++c) {
        const QString title = model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QVERIFY2(header->sectionSize(c) >= header->fontMetrics().horizontalAdvance(title) + 8, qPrintable(title));
    }
    SaveScreenshot(window(), QStringLiteral("recordings-") + language);
}

void TestRecordingsWindow::filtersByOutcomeAndText()
{
    OpenRecordingsWindow();
    auto* outcome = window()->findChild<QComboBox*>(QStringLiteral("OutcomeFilter"));
    auto* text = window()->findChild<QLineEdit*>(QStringLiteral("TextFilter"));
    QCOMPARE(outcome->itemText(0), QStringLiteral("All outcomes"));
    // The entry is found by the outcome code stored with it and not by its caption, which changes
    // with the language. Index 0 is the choice that shows all outcomes.
    PickFromList(outcome, outcome->findData(QStringLiteral("failed")));
    QCOMPARE(column(RecordingsModel::Task), QStringList { "Šport" });
    PickFromList(outcome, 0);
    QCOMPARE(column(RecordingsModel::Task).size(), 5);

    // Words typed in any case and without accents: task, channel, file names, reason.
    text->setFocus();
    QTest::keyClicks(text, "SPORT");
    QTRY_COMPARE(column(RecordingsModel::Task).size(), 5); // every one is on "Šport TV"
    text->clear();
    // Both words fit the Film entry, through its name and its file "film-2.ts", while no other
    // entry has "film" in it.
    QTest::keyClicks(text, "film 2");
    // A typed filter is polled for, while a picked outcome is compared directly after the choice.
    QTRY_COMPARE(column(RecordingsModel::Task), QStringList { "Film" });
    text->clear();
    QTest::keyClicks(text, "zurnal");
    QTRY_COMPARE(column(RecordingsModel::Task), QStringList { "Žurnal" });
    // The two filters apply together. "zurnal" is still typed and that recording was missed, so
    // asking for "done" leaves nothing.
    PickFromList(outcome, outcome->findData(QStringLiteral("done")));
    QTRY_COMPARE(column(RecordingsModel::Task), QStringList {});
    auto* empty = window()->findChild<QLabel*>(QStringLiteral("EmptyText"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No recording matches"));
    text->clear();
    // Clearing the text leaves the outcome filter on "done", so one row comes back and not five.
    QTRY_COMPARE(column(RecordingsModel::Task), QStringList { "Dnevnik" });
    QVERIFY(!empty->isVisible());
}

void TestRecordingsWindow::playsThroughThePlayer()
{
    const QString log = m_videos.filePath(QStringLiteral("player.log"));
    // The player inherits the environment of this process, so the variable has to be set before
    // Play is clicked.
    qputenv("VELNARO_FAKE_PLAYER_LOG", log.toLocal8Bit());
    OpenRecordingsWindow();
    selectTask(QStringLiteral("Film"));
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("PlayButton")), Qt::LeftButton);
    // The player is a separate process that writes its log in its own time, so the test polls for
    // its first line.
    QTRY_VERIFY(readFile(log).contains(QStringLiteral("started")));
    QStringList args;
    for (const QString& line : readFile(log).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("arg ")))
            args << line.mid(4);
    // Shown (no dummy interface), the parts that exist in order, no stream output.
    QCOMPARE(args,
        (QStringList { QStringLiteral(VELNARO_BINARY_DIR "/fake-player"), "--no-qt-privacy-ask",
            "--no-qt-error-dialogs", "--no-one-instance", video(QStringLiteral("film-1.ts")),
            video(QStringLiteral("film-2.ts")) }));
    QVERIFY(window()->Player()->Running());
    window()->Player()->SendSignal(SIGTERM);
    // The first player must be gone before its log is deleted, so that a log found later can come
    // from a second start alone.
    QTRY_VERIFY(!window()->Player()->Running());

    // A recording whose files are all gone says so and starts nothing.
    QFile::remove(log);
    // The row was read while this file still existed. Trying to play has to notice the loss, and
    // the row is then marked as missing files.
    QFile::remove(video(QStringLiteral("news.ts")));
    selectTask(QStringLiteral("Dnevnik"));
    QString said;
    WhenModalShown([&](QWidget* modal) {
        said = static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    // Return in the table plays the selected row, as the Play button does.
    QTest::keyClick(window()->Table(), Qt::Key_Return);
    QTRY_VERIFY(!said.isEmpty());
    QVERIFY(said.startsWith(QStringLiteral("None of the recording's files exists any more")));
    QVERIFY(!QFile::exists(log));
    QVERIFY(model()->index(window()->CurrentRow(), 0).data(RecordingsModel::MissingFilesRole).toBool());
    qunsetenv("VELNARO_FAKE_PLAYER_LOG");
}

void TestRecordingsWindow::removesAnEntryAndKeepsItsFiles()
{
    const QString before = readFile(path());
    OpenRecordingsWindow();
    selectTask(QStringLiteral("Tekma"));
    // The raw journal line is kept now, because the row is gone from the model once the entry has
    // been removed.
    const QString line = QString::fromStdString(model()->RowAt(window()->CurrentRow())->line.text);
    // Cancel changes nothing.
    answerBox(QStringLiteral("RemoveRecordingBox"), QStringLiteral("Cancel"));
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RemoveButton")), Qt::LeftButton);
    QCOMPARE(readFile(path()), before);
    QCOMPARE(model()->rowCount(), 5);

    QString question;
    answerBox(QStringLiteral("RemoveRecordingBox"), QStringLiteral("Remove from the list"), &question);
    // The Delete key leads to the same question as the Remove button used above.
    QTest::keyClick(window()->Table(), Qt::Key_Delete);
    QVERIFY(question.contains(QStringLiteral("\"Tekma\"")));
    QVERIFY(question.contains(QStringLiteral("Its files stay where they are")));
    QCOMPARE(column(RecordingsModel::Task), (QStringList { "Žurnal", "Šport", "Film", "Dnevnik" }));
    QString expected = before;
    // Taking out that line with its line break gives the text expected on disk, so a change to any
    // other entry would fail the comparison.
    expected.remove(line + QLatin1Char('\n'));
    QCOMPARE(readFile(path()), expected);
    QVERIFY(QFile::exists(video(QStringLiteral("match.ts"))));
    // After a restart the window still counts as recorded.
    LoadRecordingHistory();
    // The task has the planned window of the removed "Tekma" entry, day 2 for 3600 seconds. The
    // answer must be yes although the journal no longer has the entry, or removing it from the
    // list would make the window look unrecorded.
    QVERIFY(
        WindowHadItsRecording(TestTaskLasting(video(QStringLiteral("Tekma.ts")).toStdString(), day.addDays(2), 3600)));
    // The list read anew shows the same.
    window()->close();
    // Opening again reads from disk, which shows that the removal was not just a change to the
    // rows in memory.
    OpenRecordingsWindow();
    QCOMPARE(column(RecordingsModel::Task), (QStringList { "Žurnal", "Šport", "Film", "Dnevnik" }));
}

void TestRecordingsWindow::deletesFilesOnlyAfterTheSecondBox()
{
    OpenRecordingsWindow();
    selectTask(QStringLiteral("Film"));
    const QString before = readFile(path());
    // The second box names the files; cancelling it leaves files and entry.
    QString named;
    answerBox(QStringLiteral("RemoveRecordingBox"), QStringLiteral("Remove and delete the files…"));
    // The second box opens while the click on the first is still being handled. This timer fires
    // inside the boxes' event loops and answers the second when it appears.
    QTimer watcher;
    bool secondSet = false;
    connect(&watcher, &QTimer::timeout, [&] {
        if (!secondSet && QApplication::activeModalWidget()
            && QApplication::activeModalWidget()->objectName() == QLatin1String("DeleteFilesBox")) {
            // Set before the click, so that a later tick cannot answer the box again.
            secondSet = true;
            auto* box = static_cast<QMessageBox*>(QApplication::activeModalWidget());
            named = box->text();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    // Started before the click, which does not return until both boxes are closed.
    watcher.start(20);
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RemoveButton")), Qt::LeftButton);
    watcher.stop();
    // Without this check the test could pass with no second box shown, since the files would be
    // untouched then too.
    QVERIFY(secondSet);
    QVERIFY(named.contains(video(QStringLiteral("film-1.ts"))));
    QVERIFY(named.contains(video(QStringLiteral("film-2.ts"))));
    QVERIFY(!named.contains(QStringLiteral("film-gone.ts"))); // only what is there to delete
    QVERIFY(QFile::exists(video(QStringLiteral("film-1.ts"))));
    QCOMPARE(readFile(path()), before);

    // Confirmed: the files go, then the entry.
    answerBox(QStringLiteral("RemoveRecordingBox"), QStringLiteral("Remove and delete the files…"));
    secondSet = false;
    QTimer confirmer;
    connect(&confirmer, &QTimer::timeout, [&] {
        if (!secondSet && QApplication::activeModalWidget()
            && QApplication::activeModalWidget()->objectName() == QLatin1String("DeleteFilesBox")) {
            secondSet = true;
            auto* box = static_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QLatin1String("Delete the files"))
                    button->click();
        }
    });
    confirmer.start(20);
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RemoveButton")), Qt::LeftButton);
    confirmer.stop();
    QVERIFY(secondSet);
    // The part that was already gone, "film-gone.ts", does not keep the others or the entry from
    // being removed.
    QVERIFY(!QFile::exists(video(QStringLiteral("film-1.ts"))));
    QVERIFY(!QFile::exists(video(QStringLiteral("film-2.ts"))));
    QVERIFY(QFile::exists(video(QStringLiteral("news.ts")))); // another recording's file stays
    QCOMPARE(column(RecordingsModel::Task), (QStringList { "Žurnal", "Šport", "Tekma", "Dnevnik" }));
    // Searched as raw text, so it relies on the journal writing no space between a key and its
    // value.
    QVERIFY(!readFile(path()).contains(QStringLiteral("\"task\":\"Film\"")));
}

void TestRecordingsWindow::aRecordingThatEndsComesInAtTheTop()
{
    OpenRecordingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    selectTask(QStringLiteral("Tekma"));
    // Written straight to the file, without telling the window, which has to notice the growth by
    // itself.
    QVERIFY(
        AppendJournalEntryTo(path().toStdString(), entry(QStringLiteral("Večerni dnevnik"), "done", 9, { "news.ts" })));
    QTRY_COMPARE(column(RecordingsModel::Task).value(0), QStringLiteral("Večerni dnevnik"));
    QCOMPARE(model()->rowCount(), 6);
    // The selection stays on the row the user chose.
    QCOMPARE(column(RecordingsModel::Task).value(window()->CurrentRow()), QStringLiteral("Tekma"));
    // A rotation starts a new file: the list is read anew, nothing lost.
    QVERIFY(QFile::rename(path(), path() + QStringLiteral(".1")));
    QVERIFY(AppendJournalEntryTo(path().toStdString(), entry(QStringLiteral("Pozno"), "short", 10, {})));
    QTRY_COMPARE(column(RecordingsModel::Task).value(0), QStringLiteral("Pozno"));
    QCOMPARE(model()->rowCount(), 7);
}

// Regression test: a recording that ended while the question was open came
// in at the top, and the row number asked about then named another recording.
void TestRecordingsWindow::aRecordingThatEndsWhileAskedMovesNoRemoval()
{
    OpenRecordingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    selectTask(QStringLiteral("Tekma"));
    WhenModalShown([this](QWidget* modal) {
        // The new row must be in the list before the box is answered. It moves "Tekma" from row 2
        // to row 3 and puts "Šport" on row 2, so a removal that kept the old number would take
        // "Šport".
        QVERIFY(AppendJournalEntryTo(path().toStdString(), entry(QStringLiteral("Nova"), "done", 9, {})));
        QTRY_COMPARE(column(RecordingsModel::Task).value(0), QStringLiteral("Nova"));
        for (QAbstractButton* button : static_cast<QMessageBox*>(modal)->buttons())
            if (button->text() == QLatin1String("Remove from the list"))
                button->click();
    });
    QTest::mouseClick(window()->findChild<QPushButton*>(QStringLiteral("RemoveButton")), Qt::LeftButton);
    QCOMPARE(column(RecordingsModel::Task), (QStringList { "Nova", "Žurnal", "Šport", "Film", "Dnevnik" }));
    const QString left = readFile(path());
    QVERIFY(!left.contains(QStringLiteral("\"task\":\"Tekma\"")));
    // This is the entry that would be lost if the removal went by the row number from before the
    // question.
    QVERIFY(left.contains(QStringLiteral("\"task\":\"Šport\"")));
    QVERIFY(left.contains(QStringLiteral("\"task\":\"Nova\"")));
}

void TestRecordingsWindow::aLongJournalIsReadAsFarAsShown()
{
    QFile::remove(path());
    std::string lines;
    int count = 0;
    // Entries are added until the text reaches 1 MiB, and count ends as their number. The day
    // offset starts again after 30 entries, so dates repeat through the file.
    while (lines.size() < 1024 * 1024) {
        lines += FormatJournalEntry(entry(QStringLiteral("Task %1").arg(count), "done", count % 30, { "news.ts" }))
            + "\n";
        ++count;
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.data(), static_cast<qint64>(lines.size()));
    // Closing flushes the buffered text, so the window finds the whole journal when it opens.
    file.close();
    OpenRecordingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Numbering starts at 0, so the last line written is "Task count - 1", and the last line is
    // the newest.
    QCOMPARE(column(RecordingsModel::Task).value(0), QStringLiteral("Task %1").arg(count - 1));
    // Opening may read two batches at most, however long the journal is.
    QVERIFY(model()->LinesRead() <= 2 * RecordingsModel::FetchBatch);
    // Scrolling down reads on.
    QScrollBar* bar = window()->Table()->verticalScrollBar();
    for (int i = 0; i < 5; ++i) {
        // Fetched rows raise the maximum, so it is asked for again in each round, and the wait
        // lets the event loop load them.
        bar->setValue(bar->maximum());
        QTest::qWait(20);
    }
    QTRY_VERIFY(model()->rowCount() > 2 * RecordingsModel::FetchBatch);
    // Five rounds of scrolling must still leave part of the journal unread.
    QVERIFY(model()->rowCount() < count);
}

void TestRecordingsWindow::copiesThePaths()
{
    OpenRecordingsWindow();
    selectTask(QStringLiteral("Film"));
    QTest::keyClick(window()->Table(), Qt::Key_C, Qt::ControlModifier);
    // All the paths are copied in journal order, one to a line, including that of the part that no
    // longer exists.
    QCOMPARE(QApplication::clipboard()->text(),
        QStringList({ video(QStringLiteral("film-gone.ts")), video(QStringLiteral("film-1.ts")),
                        video(QStringLiteral("film-2.ts")) })
            .join(QLatin1Char('\n')));
    // A missed window has no file: nothing to copy, play or show.
    selectTask(QStringLiteral("Žurnal"));
    QVERIFY(!window()->findChild<QPushButton*>(QStringLiteral("PlayButton"))->isEnabled());
    QVERIFY(!window()->findChild<QPushButton*>(QStringLiteral("CopyButton"))->isEnabled());
    // Removing acts on the entry and needs no file, so it stays available.
    QVERIFY(window()->findChild<QPushButton*>(QStringLiteral("RemoveButton"))->isEnabled());
}

void TestRecordingsWindow::waysInFromTheMainWindow()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    auto* button = Form1->findChild<QPushButton*>(QStringLiteral("RecordingsButton"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Recordings"));
    // In the right column's free space, clear of every other button.
    for (QPushButton* other : Form1->findChildren<QPushButton*>())
        if (other != button && other->isVisible())
            QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
    // The caption must fit the button with 8 pixels to spare. The same check is made again below
    // with the Croatian caption.
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(window()->isVisible());
    window()->close();

    // A window shortcut reacts in the active window, so the main window is made active before
    // Ctrl+H is sent.
    QApplication::setActiveWindow(Form1);
    QTest::keyClick(Form1, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY(window()->isVisible());
    window()->close();

    auto* tray = Form1->findChild<QSystemTrayIcon*>();
    QVERIFY(tray && tray->contextMenu());
    // Found by object name, because its text changes with the language.
    QAction* action = tray->contextMenu()->findChild<QAction*>(QStringLiteral("RecordingsAction"));
    QVERIFY(action);
    action->trigger();
    QTRY_VERIFY(window()->isVisible());

    // A language switch changes the button, the menu and the open window at once.
    GUILng = "HRV";
    Form1->GUILocalize();
    QCOMPARE(button->text(), QStringLiteral("Snimke"));
    QCOMPARE(action->text(), QStringLiteral("Snimke"));
    QCOMPARE(window()->windowTitle(), QStringLiteral("Snimke – Velnaro"));
    QCOMPARE(model()->headerData(RecordingsModel::OutcomeColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Ishod"));
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width());
    SaveScreenshot(Form1, QStringLiteral("main-window-recordings-button-HRV"));
}

// The ".moc" include below is needed because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestRecordingsWindow)
#include "tst_recordings_window.moc"
