// The task editor on the real windows, offscreen: the proposed start, the linked time boxes, the name box,
// number boxes that hold no number, editing, the refusals (no channel, a full list, a name the player
// cannot record into), the keys, and the captions in every language with screenshots.
#include "gui/TaskEditorFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit2.h"

// Opens the task editor through Form1's Add and Edit handlers and checks what its boxes show while
// it is open, then what TaskCount, TaskTable and the grid hold afterwards. withEditor runs a
// handler together with a lambda that works the open editor, and its result tells whether the
// editor appeared. The tests share the global task table, mode, language and clock, so these are
// set before the editor opens. Tasks count from 1, like the grid rows below the header. A failed
// check inside a lambda returns only from that lambda, so the checks after withEditor still run.
class TestTaskEditor : public QObject, public TaskEditorFixture {
    Q_OBJECT

private slots:
    // QtTest finds these four slots by their names: the two case slots run once around the whole
    // class, while init and cleanup run again around each row of a data table.
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void cleanupTestCase() { tearDownCase(); }

    // A slot ending in _data fills the table for the slot named without the suffix, which then
    // runs once per row and reads its columns with QFETCH.
    void proposedStart_data();
    void proposedStart();
    void timeBoxesFollowEachOther_data();
    void timeBoxesFollowEachOther();
    void nameBox_data();
    void nameBox();
    void boxWithoutNumber_data();
    void boxWithoutNumber();
    void numbersAsTyped();
    void nameThePlayerCannotRecordIntoIsRefused();
    void editLoadsAndKeepsTask();
    void editNeedsACurrentTask();
    void okStoresEverywhere();
    void taskWithoutChannelRefused();
    void fullTaskListRefused();
    void keysAndTitleBarClose();
    void captionsAndScreenshots_data();
    void captionsAndScreenshots();
};

// The proposal is the first full or half hour strictly after the present: 10:14:59 gives 10:30,
// and 10:30:00 itself already gives 11:00.
void TestTaskEditor::proposedStart_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QDateTime>("proposed");
    QTest::newRow("10:00:00 proposes 10:30") << QTime(10, 0, 0) << QDateTime(testDay, QTime(10, 30));
    QTest::newRow("10:14:59 proposes 10:30") << QTime(10, 14, 59) << QDateTime(testDay, QTime(10, 30));
    QTest::newRow("10:31 proposes 11:00") << QTime(10, 31) << QDateTime(testDay, QTime(11, 0));
    // The expected value carries a date as well, because a proposal of midnight belongs to the
    // following day and the date box must move with it.
    QTest::newRow("23:40 proposes 00:00 of the next day")
        << QTime(23, 40) << QDateTime(testDay.addDays(1), QTime(0, 0));
    // Regression test: the half-hour step counted in days rounds onto the present at these moments.
    QTest::newRow("10:30:00 proposes 11:00") << QTime(10, 30) << QDateTime(testDay, QTime(11, 0));
    QTest::newRow("22:00:00 proposes 22:30") << QTime(22, 0) << QDateTime(testDay, QTime(22, 30));
    QTest::newRow("23:30:00 proposes the next day") << QTime(23, 30) << QDateTime(testDay.addDays(1), QTime(0, 0));
    QTest::newRow("00:00:00 proposes 00:30") << QTime(0, 0) << QDateTime(testDay, QTime(0, 30));
    // One millisecond before the half hour still counts as before it, so the proposal is 23:30 and
    // not midnight.
    QTest::newRow("23:29:59.999 proposes 23:30") << QTime(23, 29, 59, 999) << QDateTime(testDay, QTime(23, 30));
}

// Opens Add at the row's time, compares the untouched boxes and leaves by the cancel button, so
// that nothing may be stored.
void TestTaskEditor::proposedStart()
{
    QFETCH(QTime, now);
    QFETCH(QDateTime, proposed);
    m_clock->set(QDateTime(testDay, now));
    // Set before the editor opens, so the checks below can tell a kept duration from one that
    // opening resets. The end box must then show the proposed start plus 1:30.
    editorUi().DateTimePicker4->setTime(QTime(1, 30));

    const bool shown = withEditor(&TForm1::AddClick, [&] {
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Add Task"));
        QCOMPARE(editorUi().DateTimePicker1->date(), proposed.date());
        QCOMPARE(editorUi().DateTimePicker2->time(), proposed.time());
        // QTime::addSecs wraps at midnight, as the end box does: for the 22:00 row the start is
        // 22:30 and 90 minutes later is 00:00.
        QCOMPARE(editorUi().DateTimePicker3->time(), proposed.time().addSecs(90 * 60));
        QCOMPARE(editorUi().DateTimePicker4->time(), QTime(1, 30)); // the duration is not reset
        QCOMPARE(editorUi().Edit1->text(), QString());
        QCOMPARE(editorUi().ComboBox1->count(), 3);
        QCOMPARE(editorUi().ComboBox1->currentIndex(), 0);
        QCOMPARE(editorUi().ComboBox7->currentText(), QStringLiteral("1"));
        // Button3 is the cancel button. It closes the editor, which is why the form is hidden and
        // the task count still 0 below.
        QTest::mouseClick(editorUi().Button3, Qt::LeftButton);
    });
    QVERIFY(shown);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(TaskCount, 0);
}

// Each row sets some of the boxes and gives both what the linked boxes must show and what the
// record must hold. The record has full dates, so it also shows on which day the end falls.
void TestTaskEditor::timeBoxesFollowEachOther_data()
{
    QTest::addColumn<QTime>("duration"); // set first (invalid: left alone)
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end"); // set last (invalid: left alone)
    QTest::addColumn<int>("dateShift");
    QTest::addColumn<QTime>("shownEnd");
    QTest::addColumn<QTime>("shownDuration");
    QTest::addColumn<QDateTime>("storedStart");
    QTest::addColumn<QDateTime>("storedEnd");

    const QDate next = testDay.addDays(1);
    // 23:00 plus 2:00 is 25:00, which the end box shows as 01:00 and the record stores on the next
    // day.
    QTest::newRow("start 23:00 with 2:00 ends 01:00 the next day")
        << QTime(2, 0) << QTime(23, 0) << QTime() << 0 << QTime(1, 0) << QTime(2, 0) << QDateTime(testDay, QTime(23, 0))
        << QDateTime(next, QTime(1, 0));
    // From 23:00 to 22:00 is taken forwards over midnight, which makes 23 hours rather than minus
    // one.
    QTest::newRow("an end before the start means the next day")
        << QTime() << QTime(23, 0) << QTime(22, 0) << 0 << QTime(22, 0) << QTime(23, 0)
        << QDateTime(testDay, QTime(23, 0)) << QDateTime(next, QTime(22, 0));
    // Equal times give a length of zero, not of 24 hours, so the stored start and end are the same
    // moment.
    QTest::newRow("an end equal to the start gives no duration")
        << QTime() << QTime(23, 0) << QTime(23, 0) << 0 << QTime(23, 0) << QTime(0, 0)
        << QDateTime(testDay, QTime(23, 0)) << QDateTime(testDay, QTime(23, 0));
    // 10:30 to 12:00 fixes the duration at 1:30. Moving the date by 5 days afterwards moves the
    // stored start and end together and leaves both time boxes as they were.
    QTest::newRow("the end, then the date: only date, start and duration count")
        << QTime() << QTime(10, 30) << QTime(12, 0) << 5 << QTime(12, 0) << QTime(1, 30)
        << QDateTime(testDay.addDays(5), QTime(10, 30)) << QDateTime(testDay.addDays(5), QTime(12, 0));
    // 20:15:30 plus 45 seconds is 20:16:15, so neither the boxes nor the record may round to whole
    // minutes.
    QTest::newRow("seconds count") << QTime(0, 0, 45) << QTime(20, 15, 30) << QTime() << 0 << QTime(20, 16, 15)
                                   << QTime(0, 0, 45) << QDateTime(testDay, QTime(20, 15, 30))
                                   << QDateTime(testDay, QTime(20, 16, 15));
}

void TestTaskEditor::timeBoxesFollowEachOther()
{
    QFETCH(QTime, duration);
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(int, dateShift);
    QFETCH(QTime, shownEnd);
    QFETCH(QTime, shownDuration);
    QFETCH(QDateTime, storedStart);
    QFETCH(QDateTime, storedEnd);

    const bool shown = withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("news"));
        editorUi().DateTimePicker1->setDate(testDay);
        // The order of the steps matters. A new start moves the end by the duration, so the
        // duration goes in first; a new end changes the duration, so the end goes in after the
        // start.
        if (duration.isValid())
            editorUi().DateTimePicker4->setTime(duration);
        editorUi().DateTimePicker2->setTime(start);
        if (end.isValid())
            editorUi().DateTimePicker3->setTime(end);
        // The date is set last, after the times are linked, to show that it shifts the stored
        // moments only. With a shift of 0 it is the same date again.
        editorUi().DateTimePicker1->setDate(testDay.addDays(dateShift));
        QCOMPARE(editorUi().DateTimePicker3->time(), shownEnd);
        QCOMPARE(editorUi().DateTimePicker4->time(), shownDuration);
        // pressOk gives back the text of the message that OK brought up; an empty string means
        // that the entry was accepted.
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 1);
    QCOMPARE(FromOleDate(TaskTable[1].StartTime), storedStart);
    QCOMPARE(FromOleDate(TaskTable[1].EndTime), storedEnd);
}

// The record keeps the name as it was entered, up to its size limit, while the grid shows a
// shortened form, hence two expected names. For refused rows neither is read.
void TestTaskEditor::nameBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("shownName");

    const QString longName = QString(300, QLatin1Char('a'));
    const QString longUtf8 = QString(300, QChar(0x010D)); // č, two bytes each
    QTest::newRow("without folder and extension") << "news" << true << "news"
                                                  << "news";
    QTest::newRow("with folder and extension") << "/rec/News.mpg" << true << "/rec/News.mpg"
                                               << "News";
    QTest::newRow("a four-letter extension") << "/rec/show.mpeg" << true << "/rec/show.mpeg"
                                             << "showg";
    // The stored name holds at most 255 bytes. These letters take one byte each, so 255 of them
    // remain.
    QTest::newRow("300 characters keep their first 255")
        << longName << true << longName.left(255) << longName.left(255);
    // 255 bytes hold 127 whole two-byte letters, or 254 bytes. The last byte stays free, since
    // half a letter would be broken UTF-8.
    QTest::newRow("300 two-byte letters are cut between letters")
        << longUtf8 << true << longUtf8.left(127) << longUtf8.left(127);
    // Without its folder this name is empty, and so is the next one without its extension. Both
    // are refused like a box with nothing in it.
    QTest::newRow("only a folder is refused") << "/rec/" << false << ""
                                              << "";
    QTest::newRow("only an extension is refused") << ".mpg" << false << ""
                                                  << "";
    QTest::newRow("an empty name is refused") << "" << false << ""
                                              << "";
}

void TestTaskEditor::nameBox()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    QFETCH(QString, storedName);
    QFETCH(QString, shownName);

    bool stayedOpen = false;
    // The starting text matches no expected message, so the test also fails when the lambda never
    // gets as far as pressing OK.
    QString message = QStringLiteral("(not pressed)");
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(name);
        message = pressOk();
        // Read straight after OK, while the lambda still runs: a refusal must leave the editor
        // open for another try, and an accepted name must close it.
        stayedOpen = Form2->isVisible();
    });
    QVERIFY(shown);
    // A refused name says what is missing; an accepted one shows nothing.
    QCOMPARE(message, stored ? QString() : QString::fromStdString(Text("ui.name_missing")) + QLatin1Char('.'));
    QCOMPARE(stayedOpen, !stored);
    QCOMPARE(TaskCount, stored ? 1 : 0);
    if (stored) {
        QCOMPARE(QString::fromStdString(TaskTable[1].FileName.str()), storedName);
        // Grid cells are addressed by column, then row. Column 0 holds the name, and row 1 belongs
        // to the first task.
        QCOMPARE(Form1->GridCell(0, 1), shownName);
    } else {
        QCOMPARE(Form1->GridCell(0, 1), QString());
        // The grid has two rows even without tasks, the header and one empty row, so a refused Add
        // must not change the count.
        QCOMPARE(Form1->GridRowCount(), 2);
    }
}

// The rows cover both modes, Add as well as Edit, and texts that are no whole decimal number that
// fits: letters, nothing at all, a fraction, hexadecimal, and a value above 2147483647.
void TestTaskEditor::boxWithoutNumber_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");

    QTest::newRow("audio track x, adding") << false << false << "ComboBox7"
                                           << "x";
    QTest::newRow("audio track empty, adding") << false << false << "ComboBox7"
                                               << "";
    QTest::newRow("audio track 1.5, editing") << false << true << "ComboBox7"
                                              << "1.5";
    QTest::newRow("audio track beyond 32 bits") << true << false << "ComboBox7"
                                                << "99999999999";
    QTest::newRow("video bitrate abc, editing, advanced") << true << true << "ComboBox4"
                                                          << "abc";
    // The bitrate counts here too although simple mode leaves its box disabled without a video
    // choice: OK converts disabled boxes as well and must refuse this text.
    QTest::newRow("video bitrate abc, simple mode") << false << false << "ComboBox4"
                                                    << "abc";
    QTest::newRow("audio bitrate 12a, editing") << false << true << "ComboBox5"
                                                << "12a";
    QTest::newRow("audio channels two, advanced") << true << false << "ComboBox6"
                                                  << "two";
    QTest::newRow("audio channels hex, advanced, editing") << true << true << "ComboBox6"
                                                           << "0x2";
}

// OK must convert the numbers before it stores anything. The test therefore changes the name as
// well and then looks for the smallest trace of a half-finished store in the table and in the
// grid.
void TestTaskEditor::boxWithoutNumber()
{
    QFETCH(bool, advanced);
    QFETCH(bool, editing);
    QFETCH(QString, box);
    QFETCH(QString, text);

    AdvancedMode = advanced;
    Form2->ApplyModeSwitch();
    ShowTasks({ makeTask(QStringLiteral("/rec/first.mpg"), QDateTime(testDay, QTime(12, 0)), 60),
        makeTask(QStringLiteral("/rec/second.ts"), QDateTime(testDay, QTime(14, 0)), 30, 2) });
    // A successful edit empties the status cell, so a status that is still there afterwards shows
    // that the refused OK did not touch the row.
    Form1->SetGridCell(4, 2, QStringLiteral("Done"));
    Form1->SetGridRow(2);
    const auto tableBefore = TaskTable;
    const QStringList gridBefore = gridTexts();
    const int rowsBefore = Form1->GridRowCount();

    QString message;
    bool stayedOpen = false;
    const bool shown = withEditor(editing ? &TForm1::Button4Click : &TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("/rec/changed.mpg"));
        // The column names the box by its object name, which lets one test serve all four number
        // boxes. A misspelt name gives null and is caught by the check below.
        auto* combo = Form2->findChild<QComboBox*>(box);
        QVERIFY(combo);
        combo->setEnabled(true); // disabled boxes are converted too; typing needs it enabled
        typeInto(combo, text);
        message = pressOk();
        stayedOpen = Form2->isVisible();
    });
    QVERIFY(shown);
    // The message quotes the text just as it was typed; for the empty box that leaves two quotes
    // with nothing between them.
    QCOMPARE(message, QStringLiteral("'%1' is not a valid integer value.").arg(text));
    QVERIFY(stayedOpen);
    QCOMPARE(TaskCount, 2);
    QCOMPARE(Form1->GridRowCount(), rowsBefore);
    QCOMPARE(gridTexts(), gridBefore);
    // Slots 1 and 2 hold the tasks. Slot 3 is the next free one, where an Add would write, so it
    // has to stay unchanged too.
    for (size_t i = 1; i <= 3; ++i)
        QVERIFY2(sameRecord(TaskTable[i], tableBefore[i]), qPrintable(QStringLiteral("task %1 changed").arg(i)));
}

void TestTaskEditor::numbersAsTyped()
{
    // Any whole number is stored, not only the items of the lists; blanks around it are allowed.
    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("/rec/film.mp4"));
        // The codecs are picked before the numbers are typed, because the choice of a codec
        // decides which number boxes are enabled, and typing needs an enabled box.
        PickFromList(editorUi().ComboBox2, 3); // MPEG-4
        PickFromList(editorUi().ComboBox3, 3); // AAC
        typeInto(editorUi().ComboBox7, QStringLiteral("7"));
        // Blanks and a plus sign are taken off by the conversion: " 3500 " is stored as 3500 and
        // "+160" as 160.
        typeInto(editorUi().ComboBox4, QStringLiteral(" 3500 "));
        typeInto(editorUi().ComboBox5, QStringLiteral("+160"));
        typeInto(editorUi().ComboBox6, QStringLiteral("3"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 1);
    QCOMPARE(TaskTable[1].AudioTrack, 7);
    QCOMPARE(TaskTable[1].VideoBitrate, 3500);
    QCOMPARE(TaskTable[1].AudioBitrate, 160);
    QCOMPARE(TaskTable[1].AudioChannels, 3);
    QCOMPARE(TaskTable[1].VideoCodec, 3);
    QCOMPARE(TaskTable[1].AudioCodec, 3);
}

// VLC's stream-output chain cannot carry "{" or "}" in a file name: OK says so
// in the user's language and stores nothing; other awkward names are fine.
void TestTaskEditor::nameThePlayerCannotRecordIntoIsRefused()
{
    // The language is changed through the global and then applied by GUILocalize. The refusal must
    // come in Slovenian, not in the default English.
    GUILng = "SLV";
    Form1->GUILocalize();
    QString message;
    QVERIFY(withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("/rec/news {late}.ts"));
        message = pressOk();
        // The editor is still open after the refusal, so the second name goes into the same window
        // without another Add.
        QVERIFY(Form2->isVisible());
        // A comma, an apostrophe and double quotes together must pass, and the record must keep
        // them exactly as typed.
        editorUi().Edit1->setText(QStringLiteral("/rec/news, it's \"late\".ts"));
        QCOMPARE(pressOk(), QString());
    }));
    // English comes back before the three checks below, since a failing check returns at once and
    // would skip this step.
    GUILng = "ENU";
    Form1->GUILocalize();
    QCOMPARE(message, QStringLiteral("Predvajalnik ne more snemati v datoteko, katere ime vsebuje \"{\" ali \"}\"."));
    QCOMPARE(TaskCount, 1);
    QCOMPARE(QString::fromStdString(TaskTable[1].FileName.str()), QStringLiteral("/rec/news, it's \"late\".ts"));
}

// Loads a task with unusual values in advanced mode, presses OK without a change and expects the
// same record back. A field that the editor fails to load or to store would show up as a
// difference.
void TestTaskEditor::editLoadsAndKeepsTask()
{
    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    // The last three arguments are the length in minutes, the file type and the channel. 210
    // minutes from 21:15:30 end at 00:45:30 on the next day.
    TTaskRecord task
        = makeTask(QStringLiteral("/rec/film.mp4"), QDateTime(QDate(2031, 6, 1), QTime(21, 15, 30)), 210, 5, 2);
    task.AudioTrack = 3;
    task.VideoCodec = 8;
    task.AudioCodec = 3;
    task.VideoBitrate = 3000;
    task.AudioBitrate = 128;
    task.AudioChannels = 6;
    task.Deinterlace = 1;
    const TTaskRecord other = makeTask(QStringLiteral("/rec/other.ts"), QDateTime(testDay, QTime(8, 0)), 30, 2);
    ShowTasks({ other, task });
    // Column 4 is the status. It is filled here so that the check after OK can see it being
    // emptied.
    Form1->SetGridCell(4, 2, QStringLiteral("Done"));
    Form1->SetGridRow(2);

    const bool shown = withEditor(&TForm1::Button4Click, [] {
        Ui::TForm2& ui = editorUi();
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Edit Task"));
        QCOMPARE(ui.Edit1->text(), QStringLiteral("/rec/film.mp4"));
        // The list counts from 0 and the channels from 1, so channel 2 sits at index 1.
        QCOMPARE(ui.ComboBox1->currentIndex(), 1);
        QCOMPARE(ui.ComboBox7->currentText(), QStringLiteral("3"));
        QCOMPARE(ui.DateTimePicker1->date(), QDate(2031, 6, 1));
        QCOMPARE(ui.DateTimePicker2->time(), QTime(21, 15, 30));
        QCOMPARE(ui.DateTimePicker3->time(), QTime(0, 45, 30));
        QCOMPARE(ui.DateTimePicker4->time(), QTime(3, 30));
        QCOMPARE(ui.ComboBox2->currentIndex(), 8);
        QCOMPARE(ui.ComboBox3->currentIndex(), 3);
        QCOMPARE(ui.ComboBox4->currentText(), QStringLiteral("3000"));
        QCOMPARE(ui.ComboBox5->currentText(), QStringLiteral("128"));
        QCOMPARE(ui.ComboBox6->currentText(), QStringLiteral("6"));
        QVERIFY(ui.CheckBox1->isChecked());
        // In the advanced mode the dialog's index equals the stored file type, here 5.
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, 5);
        QVERIFY(ui.ComboBox4->isEnabled());
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 2);
    // Nothing changed: the record is stored as it was (the end is recomputed as date + start + duration).
    QCOMPARE(FromOleDate(TaskTable[2].EndTime), FromOleDate(task.EndTime));
    // An OLE date is a floating-point count of days, so a recomputed end may differ in its last
    // bits. The line above compares it as a date and time; taking it over here lets sameRecord
    // judge the other fields.
    task.EndTime = TaskTable[2].EndTime;
    QVERIFY(sameRecord(TaskTable[2], task));
    QVERIFY(sameRecord(TaskTable[1], other));
    QCOMPARE(Form1->GridCell(4, 2), QString()); // the status is emptied
    QCOMPARE(Form1->GridRow(), 2);
    QCOMPARE(Form1->GridRowCount(), 3);

    // Raw in advanced mode stays Raw on OK.
    TaskTable[2].FileType = 12;
    // Row 2 is still current, so Edit opens the same task, now with type 12. Raw is stored without
    // transcoding: video codec 8 and audio codec 3 both become 0.
    QVERIFY(withEditor(&TForm1::Button4Click, [] { QCOMPARE(pressOk(), QString()); }));
    QCOMPARE(TaskTable[2].FileType, 12);
    QCOMPARE(TaskTable[2].VideoCodec, 0);
    QCOMPARE(TaskTable[2].AudioCodec, 0);
}

// withEditor gives false when the handler opens no editor, and here that is the expected result in
// both cases.
void TestTaskEditor::editNeedsACurrentTask()
{
    // No tasks: Edit opens nothing.
    QVERIFY(!withEditor(&TForm1::Button4Click, [] {}));
    // Tasks, but no current row (nothing highlighted): nothing either.
    ShowTasks({ makeTask(QStringLiteral("/rec/a.mpg"), QDateTime(testDay, QTime(12, 0)), 60) });
    Form1->SetNoSelection();
    QVERIFY(!withEditor(&TForm1::Button4Click, [] {}));
}

void TestTaskEditor::okStoresEverywhere()
{
    // From 18:10 the proposed start is 18:30. The duration box has not been touched and stands at
    // one hour, which gives the end at 19:30 checked below.
    m_clock->set(QDateTime(testDay, QTime(18, 10)));
    const bool shown = withEditor(&TForm1::AddClick, [] {
        editorUi().Edit1->setText(QStringLiteral("/rec/evening.ts"));
        // Index 2 in the list is the third channel, stored as 3.
        PickFromList(editorUi().ComboBox1, 2);
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(TaskCount, 1);
    const TTaskRecord& task = TaskTable[1];
    QCOMPARE(QString::fromStdString(task.FileName.str()), QStringLiteral("/rec/evening.ts"));
    QCOMPARE(task.Channel, 3);
    QCOMPARE(task.AudioTrack, 1);
    QCOMPARE(FromOleDate(task.StartTime), QDateTime(testDay, QTime(18, 30)));
    QCOMPARE(FromOleDate(task.EndTime), QDateTime(testDay, QTime(19, 30)));
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("evening"));
    // The expected cells are formatted from the stored times, so the check holds under any
    // regional date format.
    QCOMPARE(Form1->GridCell(1, 1), FormatShortDate(task.StartTime));
    QCOMPARE(Form1->GridCell(2, 1), FormatLongTime(task.StartTime));
    QCOMPARE(Form1->GridCell(3, 1), FormatLongTime(task.EndTime));
    QCOMPARE(Form1->GridRow(), 1);
    QCOMPARE(Form1->GridRowCount(), 2);
    // The scheduler planned again: the new task is the next one.
    QCOMPARE(NextTask, 1);
    QCOMPARE(NextStart, task.StartTime);

    // A second, earlier task takes a new row and becomes the next one.
    m_clock->set(QDateTime(testDay, QTime(9, 0)));
    QVERIFY(withEditor(&TForm1::AddClick, [] {
        editorUi().Edit1->setText(QStringLiteral("morning"));
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(TaskCount, 2);
    // The first task filled the empty row 1 and left the count at 2. The second needs a row of its
    // own, which makes 3.
    QCOMPARE(Form1->GridRowCount(), 3);
    QCOMPARE(Form1->GridRow(), 2);
    QCOMPARE(Form1->GridCell(0, 2), QStringLiteral("morning"));
    // Tasks are appended and not sorted by time: the earlier task is number 2 in the table, and
    // the scheduler still finds it as the next one.
    QCOMPARE(NextTask, 2);

    // The task file after the next save holds both records as they are in the table.
    SaveTaskFile();
    QFile file(QString::fromStdString(TaskFilePath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A record takes 308 bytes and the file begins with slot 0, so two tasks make three records,
    // and task i starts at byte 308 * i.
    QCOMPARE(bytes.size(), 3 * 308);
    for (int i = 1; i <= 2; ++i) {
        TTaskRecord expected = TaskTable[static_cast<size_t>(i)];
        // The saved file has zeros in the reserved bytes whatever the table holds there, so they
        // are cleared in a copy before the byte comparison.
        std::memset(expected.Reserved, 0, sizeof expected.Reserved);
        QVERIFY(std::memcmp(bytes.constData() + 308 * i, &expected, 308) == 0);
    }
}

void TestTaskEditor::taskWithoutChannelRefused()
{
    // Set before Add, because the channel list in the editor is filled from it. With no channels
    // there is nothing to choose, and OK has to explain that.
    ChannelCount = 0;
    QString message;
    QVERIFY(withEditor(&TForm1::AddClick, [&] {
        QCOMPARE(editorUi().ComboBox1->count(), 0);
        editorUi().Edit1->setText(QStringLiteral("news"));
        message = pressOk();
        QVERIFY(Form2->isVisible());
    }));
    QVERIFY2(message.contains(QStringLiteral("channel list is empty")), qPrintable(message));
    QCOMPARE(TaskCount, 0);

    // A task whose channel is gone must get one before OK stores it.
    ChannelCount = 3;
    ShowTasks({ makeTask(QStringLiteral("/rec/a.mpg"), QDateTime(testDay, QTime(12, 0)), 60, 1, 7) });
    const TTaskRecord before = TaskTable[1];
    QVERIFY(withEditor(&TForm1::Button4Click, [&] {
        // Channel 7 does not exist among three channels, so the list shows no choice at all
        // instead of falling back to the first channel.
        QCOMPARE(editorUi().ComboBox1->currentIndex(), -1);
        message = pressOk();
        // Compared between the two presses of OK: the refused one must not have written anything,
        // while the second one does change the record.
        QVERIFY(sameRecord(TaskTable[1], before));
        PickFromList(editorUi().ComboBox1, 1);
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(message, QStringLiteral("Choose the channel to record."));
    QCOMPARE(TaskTable[1].Channel, 2);
}

// Fills the table to MaxTasks. With the header row that makes 1000 grid rows, so the last task
// stands in row 999.
void TestTaskEditor::fullTaskListRefused()
{
    std::vector<TTaskRecord> tasks(
        MaxTasks, makeTask(QStringLiteral("/rec/x.ts"), QDateTime(testDay, QTime(12, 0)), 60));
    ShowTasks(tasks);
    QCOMPARE(Form1->GridRowCount(), 1000);
    QString message;
    QVERIFY(withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("one too many"));
        message = pressOk();
    }));
    // The refusal has to name the limit, so that the user learns why the task was not added.
    QVERIFY2(message.contains(QStringLiteral("999")), qPrintable(message));
    QCOMPARE(TaskCount, MaxTasks);
    QCOMPARE(Form1->GridRowCount(), 1000);
    QCOMPARE(Form1->GridCell(0, 999), QStringLiteral("x"));

    // Editing still works with a full list.
    Form1->SetGridRow(999);
    QVERIFY(withEditor(&TForm1::Button4Click, [] {
        editorUi().Edit1->setText(QStringLiteral("/rec/last.ts"));
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(Form1->GridCell(0, 999), QStringLiteral("last"));
}

// Return, Enter and Escape must neither store nor close. Only the form's own close is used to
// leave the editor here.
void TestTaskEditor::keysAndTitleBarClose()
{
    const bool shown = withEditor(&TForm1::AddClick, [] {
        Ui::TForm2& ui = editorUi();
        ui.Edit1->setText(QStringLiteral("news"));
        QTest::keyClick(ui.Edit1, Qt::Key_Return);
        // The Enter key of the number pad is a key code of its own in Qt and comes with the keypad
        // modifier, so it is tried apart from Return.
        QTest::keyClick(ui.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(Form2->isVisible());
        // Return is also tried with the focus on a button, because a QPushButton that is default
        // or autoDefault would be clicked by it.
        ui.Button2->setFocus();
        QTest::keyClick(ui.Button2, Qt::Key_Return);
        QTest::keyClick(ui.Edit1, Qt::Key_Escape);
        QTest::keyClick(Form2, Qt::Key_Escape);
        QVERIFY(Form2->isVisible());
        QCOMPARE(TaskCount, 0);
        Form2->close(); // the title bar's close
    });
    QVERIFY(shown);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(TaskCount, 0);
    // In a QDialog, push buttons are autoDefault unless this is turned off, and Return would then
    // press one of them. Each button of the form must have both properties off.
    for (QPushButton* button : Form2->findChildren<QPushButton*>()) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

// The title and the cancel caption depend on the language alone, the title of the group box on the
// mode as well, so every language has a row for each mode.
void TestTaskEditor::captionsAndScreenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("group");
    QTest::newRow("English, simple") << "ENU" << false << "Add Task"
                                     << "Cancel"
                                     << "Recoding";
    QTest::newRow("English, advanced") << "ENU" << true << "Add Task"
                                       << "Cancel"
                                       << "Transcoding (format must be compatible with file type)";
    QTest::newRow("Slovenian, simple") << "SLV" << false << "Dodaj snemanje"
                                       << "Prekliči"
                                       << "Prekodiranje";
    QTest::newRow("Slovenian, advanced") << "SLV" << true << "Dodaj snemanje"
                                         << "Prekliči"
                                         << "Pretvarjanje (format mora biti združljiv s tipom datoteke)";
    QTest::newRow("Croatian, simple") << "HRV" << false << "Dodaj snimanje"
                                      << "Prekini"
                                      << "Prekodiranje";
    QTest::newRow("Croatian, advanced") << "HRV" << true << "Dodaj snimanje"
                                        << "Prekini"
                                        << "Pretvorba (format mora biti udruživ s tipom datoteke)";
}

void TestTaskEditor::captionsAndScreenshots()
{
    QFETCH(QString, language);
    QFETCH(bool, advanced);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    QFETCH(QString, group);

    // Language and mode are set first, then the forms are translated and switched. Both have to be
    // in place before Add, since the captions are checked as soon as the editor is open.
    GUILng = language.toStdString();
    AdvancedMode = advanced;
    Form1->GUILocalize();
    Form2->GUILocalize();
    Form2->ApplyModeSwitch();

    const bool shown = withEditor(&TForm1::AddClick, [&] {
        Ui::TForm2& ui = editorUi();
        ui.Edit1->setText(QStringLiteral("/home/user/Videos/Evening news.ts"));
        QCOMPARE(Form2->windowTitle(), title);
        QCOMPARE(ui.Button3->text(), cancel);
        QCOMPARE(ui.GroupBox1->title(), group);
        // Taken before the layout checks, so there is a picture to look at when one of them fails.
        // A name looks like task_editor_simple_slv.
        SaveScreenshot(Form2,
            QStringLiteral("task_editor_%1_%2")
                .arg(advanced ? QStringLiteral("advanced") : QStringLiteral("simple"), language.toLower()));
        // Faults are collected and reported together at the end, so one run lists every bad
        // caption of the row instead of the first.
        QStringList problems;
        // Every control with a Tag shows the text of the language; every visible text fits its control.
        for (QWidget* control : Form2->findChildren<QWidget*>()) {
            // A control without this property gives an invalid QVariant, which reads as 0 and
            // means that there is no caption number to compare.
            const int tag = control->property("Tag").toInt();
            QString text;
            bool fits = true;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                // The letters themselves must lie inside the label (they may touch the control beside it).
                text = label->text();
                fits = label->fontMetrics().boundingRect(text).right() <= label->contentsRect().width();
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
                // A check box needs room for its indicator and the gap after it, both asked from
                // the style; other buttons get 4 pixels to spare.
                const int indicator = qobject_cast<QCheckBox*>(control)
                    ? control->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control)
                        + control->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control)
                    : 4;
                fits = button->fontMetrics().horizontalAdvance(text) + indicator <= button->width();
            } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
                text = box->title();
                fits = box->fontMetrics().horizontalAdvance(text) + 16 <= box->width();
            } else {
                continue;
            }
            // The group box is left out here because its title changes with the mode; it has
            // already been compared with the row's own text above.
            if (tag != 0 && !qobject_cast<QGroupBox*>(control) && text != langText(tag))
                problems << QStringLiteral("%1 reads \"%2\"").arg(control->objectName(), text);
            // Controls that the current mode hides are not measured, but their text has already
            // been compared above.
            if (control->isVisibleTo(Form2) && !fits)
                problems << QStringLiteral("%1: \"%2\" does not fit").arg(control->objectName(), text);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        QTest::mouseClick(ui.Button3, Qt::LeftButton);
    });
    QVERIFY(shown);
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it; otherwise the program would not link.
QTEST_MAIN(TestTaskEditor)
#include "tst_task_editor.moc"
