// The task editor's file types on the real windows, offscreen: every file type in both modes with the
// transcoding rules, the type kept across a change of mode, what carries over between openings, and
// browsing for the file name.
#include "gui/TaskEditorFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit2.h"

// Checks how the file type picked in the save dialog governs the other boxes of the task editor
// and what is stored on OK. The type lives in ESaveDialog1->FilterIndex, a position in the list of
// the current mode, so the same number can mean another type in the other mode; ApplyModeSwitch
// translates it and has to be called after AdvancedMode changes. The index outlives a closed
// editor, and several tests rely on that by opening it twice. withEditor runs the steps in the
// open editor, and the table is compared afterwards.
class TestTaskEditorTypes : public QObject, public TaskEditorFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void cleanupTestCase() { tearDownCase(); }

    void fileTypeRules_data();
    void fileTypeRules();
    void advancedChoices();
    void simpleChoices();
    void indexLeftFromAdvancedMode_data();
    void indexLeftFromAdvancedMode();
    void simpleIndexKeptIntoAdvancedMode();
    void simpleModeKeepsTypeWithoutSimpleIndex_data();
    void simpleModeKeepsTypeWithoutSimpleIndex();
    void carriedOverBetweenOpenings();
    void cancelledBrowseReappliesRules();
    void browseNameWithoutFolder();
    void modeSwitch();
};

// Each row gives the position to pick, the extension and enabled boxes expected after it, and the
// type and codecs that OK must store.
void TestTaskEditorTypes::fileTypeRules_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<int>("picked"); // in the list the mode shows
    QTest::addColumn<QString>("extension");
    // Enabled states: video choice, audio choice, video bitrate, audio bitrate, channels, deinterlace, track.
    QTest::addColumn<QString>("enabled");
    // Forced choices: advanced: the codec positions; simple: the boxes checked (0/1).
    QTest::addColumn<int>("videoChoice");
    QTest::addColumn<int>("audioChoice");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<int>("storedVideo");
    QTest::addColumn<int>("storedAudio");

    // Indexed by type minus one: type 5 finds .mp4. Type 3 has .mpv.
    const char* extensions[]
        = { ".mpg", ".ts", ".mpv", ".mpg", ".mp4", ".avi", ".ogm", ".asf", ".mov", ".mp3", ".wav" };
    // Types 1 to 9 share one rule: both codec lists and the audio track are open, while the
    // bitrates, channels and deinterlace stay off as long as both codecs are 0.
    for (int type = 1; type <= 9; ++type)
        QTest::addRow("advanced, %s", FileTypeLabel(type).c_str())
            << true << type << extensions[type - 1] << "1100001" << 0 << 0 << type << 0 << 0;
    // An audio-only type closes the video list and forces its codec to 14. The audio list, its
    // bitrate, the channels and the track stay open.
    QTest::newRow("advanced, MP3") << true << 10 << ".mp3"
                                   << "0101101" << 14 << 2 << 10 << 14 << 2;
    // WAV differs from MP3 in the fourth digit: its audio codec 8 has no bitrate to choose, but
    // the channels stay open.
    QTest::newRow("advanced, WAV") << true << 11 << ".wav"
                                   << "0100101" << 14 << 8 << 11 << 14 << 8;
    QTest::newRow("advanced, Raw") << true << 12 << ".mpg"
                                   << "0000000" << 0 << 0 << 12 << 0 << 0;

    // Turns a position in the simple list into the stored type: 1 to 3 are the same in both, while
    // 4, 5 and 6 mean 10, 11 and 12.
    const int simpleToFull[] = { 1, 2, 3, 10, 11, 12 };
    for (int type = 1; type <= 3; ++type)
        QTest::addRow("simple, %s", FileTypeLabel(type).c_str())
            << false << type << extensions[type - 1] << "1100001" << 0 << 0 << simpleToFull[type - 1] << 0 << 0;
    // In simple mode both boxes are fixed, the audio one checked. The record still gets the full
    // values: type 10, video codec 14 and audio codec 2.
    QTest::newRow("simple, MP3") << false << 4 << ".mp3"
                                 << "0001001" << 0 << 1 << 10 << 14 << 2;
    QTest::newRow("simple, WAV") << false << 5 << ".wav"
                                 << "0000001" << 0 << 1 << 11 << 14 << 8;
    QTest::newRow("simple, Raw") << false << 6 << ".mpg"
                                 << "0000000" << 0 << 0 << 12 << 0 << 0;
}

void TestTaskEditorTypes::fileTypeRules()
{
    QFETCH(bool, advanced);
    QFETCH(int, picked);
    QFETCH(QString, extension);
    QFETCH(QString, enabled);
    QFETCH(int, videoChoice);
    QFETCH(int, audioChoice);
    QFETCH(int, storedType);
    QFETCH(int, storedVideo);
    QFETCH(int, storedAudio);

    AdvancedMode = advanced;
    // The mode must be switched before browsing, because the picked number is a position in the
    // list that this call installs.
    Form2->ApplyModeSwitch();
    Ui::TForm2& ui = editorUi();
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        // The name always starts as show.mpg, so a pick has to replace the extension: position 5
        // in advanced mode turns it into show.mp4.
        ui.Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("show.mpg")));
        browseAndPick(picked);
        QCOMPARE(ui.Edit1->text(), QDir(m_recordings.path()).filePath(QStringLiteral("show") + extension));
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, picked);

        // Advanced mode offers codec lists where simple mode has check boxes. The cast gives both
        // branches one pointer type, so the checks below serve either mode.
        QWidget* videoChoiceControl = advanced ? static_cast<QWidget*>(ui.ComboBox2) : ui.CheckBox2;
        QWidget* audioChoiceControl = advanced ? static_cast<QWidget*>(ui.ComboBox3) : ui.CheckBox3;
        QString states;
        // Builds a string of digits in the order of the "enabled" column, so a failure shows all
        // seven states at once.
        for (QWidget* control : { videoChoiceControl, audioChoiceControl, static_cast<QWidget*>(ui.ComboBox4),
                 static_cast<QWidget*>(ui.ComboBox5), static_cast<QWidget*>(ui.ComboBox6),
                 static_cast<QWidget*>(ui.CheckBox1), static_cast<QWidget*>(ui.ComboBox7) })
            states += control->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        if (!advanced)
            states[4] = QLatin1Char('0'); // the channel box belongs to the advanced mode and is hidden here
        QCOMPARE(states, enabled);
        // A caption must be greyed together with the box it belongs to, so each label is compared
        // with its box and not with the row.
        QCOMPARE(ui.Label12->isEnabled(), ui.ComboBox7->isEnabled());
        QCOMPARE(ui.Label9->isEnabled(), ui.ComboBox4->isEnabled());
        QCOMPARE(ui.Label10->isEnabled(), ui.ComboBox5->isEnabled());
        if (advanced) {
            QCOMPARE(ui.ComboBox2->currentIndex(), videoChoice);
            QCOMPARE(ui.ComboBox3->currentIndex(), audioChoice);
            QCOMPARE(ui.Label7->isEnabled(), ui.ComboBox2->isEnabled());
            QCOMPARE(ui.Label8->isEnabled(), ui.ComboBox3->isEnabled());
            QCOMPARE(ui.Label11->isEnabled(), ui.ComboBox6->isEnabled());
        } else {
            QCOMPARE(ui.CheckBox2->isChecked() ? 1 : 0, videoChoice);
            QCOMPARE(ui.CheckBox3->isChecked() ? 1 : 0, audioChoice);
        }
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 1);
    QCOMPARE(TaskTable[1].FileType, storedType);
    QCOMPARE(TaskTable[1].VideoCodec, storedVideo);
    QCOMPARE(TaskTable[1].AudioCodec, storedAudio);
    // These four values are the same for every type: what a box holds is stored even where the
    // type leaves it disabled.
    QCOMPARE(TaskTable[1].AudioChannels, 2);
    QCOMPARE(TaskTable[1].VideoBitrate, 4096);
    QCOMPARE(TaskTable[1].AudioBitrate, 192);
    QCOMPARE(int(TaskTable[1].Deinterlace), 0);
}

// Follows the rules that depend on the codec rather than on the file type, by picking codecs one
// after another within a single AVI task.
void TestTaskEditorTypes::advancedChoices()
{
    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    Ui::TForm2& ui = editorUi();
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        ui.Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("film.avi")));
        browseAndPick(6); // AVI
        // Bitrate and channels are governed separately: FLAC closes the bitrate only, "No audio"
        // closes both, and Vorbis opens both again. The steps run in this order so that each box
        // is seen to change in both directions.
        PickFromList(ui.ComboBox3, 6); // FLAC: no bitrate, channels
        QVERIFY(!ui.ComboBox5->isEnabled());
        QVERIFY(ui.ComboBox6->isEnabled());
        PickFromList(ui.ComboBox3, 10); // No audio: neither
        QVERIFY(!ui.ComboBox5->isEnabled());
        QVERIFY(!ui.ComboBox6->isEnabled());
        PickFromList(ui.ComboBox3, 5); // Vorbis: both
        QVERIFY(ui.ComboBox5->isEnabled());
        QVERIFY(ui.ComboBox6->isEnabled());
        // The audio choices above must not open the video bitrate; that waits for the video codec
        // picked next.
        QVERIFY(!ui.ComboBox4->isEnabled());
        PickFromList(ui.ComboBox2, 8); // H 264: bitrate and deinterlace
        QVERIFY(ui.ComboBox4->isEnabled());
        QVERIFY(ui.CheckBox1->isEnabled());
        // The box starts unchecked, so a single click sets it, and the record must then hold 1.
        QTest::mouseClick(ui.CheckBox1, Qt::LeftButton);
        typeInto(ui.ComboBox6, QStringLiteral("6"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskTable[1].FileType, 6);
    QCOMPARE(TaskTable[1].VideoCodec, 8);
    QCOMPARE(TaskTable[1].AudioCodec, 5);
    QCOMPARE(TaskTable[1].AudioChannels, 6);
    QCOMPARE(int(TaskTable[1].Deinterlace), 1);

    // MP3: the audio list stays enabled, but every other choice returns to MP3.
    const bool shownAgain = withEditor(&TForm1::AddClick, [&] {
        ui.Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("song.mp3")));
        browseAndPick(10);
        QVERIFY(ui.ComboBox3->isEnabled());
        // Index 3 is picked, but the list jumps back to 2. The bitrate and channel boxes must
        // follow the restored MP3, not the rejected choice.
        PickFromList(ui.ComboBox3, 3); // AAC
        QCOMPARE(ui.ComboBox3->currentIndex(), 2);
        QVERIFY(ui.ComboBox5->isEnabled());
        QVERIFY(ui.ComboBox6->isEnabled());
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shownAgain);
    QCOMPARE(TaskTable[2].AudioCodec, 2);
    QCOMPARE(TaskTable[2].VideoCodec, 14);
}

void TestTaskEditorTypes::simpleChoices()
{
    Ui::TForm2& ui = editorUi();
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        ui.Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("show.mpg")));
        browseAndPick(2); // MPEG-TS
        QVERIFY(!ui.ComboBox4->isEnabled());
        // Checking the video box opens the video bitrate and nothing else: the audio box is still
        // unchecked, so its bitrate stays closed.
        QTest::mouseClick(ui.CheckBox2, Qt::LeftButton);
        QVERIFY(ui.CheckBox2->isChecked());
        QVERIFY(ui.ComboBox4->isEnabled());
        QVERIFY(!ui.ComboBox5->isEnabled());
        typeInto(ui.ComboBox4, QStringLiteral("3500"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskTable[1].FileType, 2);
    // Simple mode has one codec for each box: a checked video box is stored as 2, the unchecked
    // audio box as 0.
    QCOMPARE(TaskTable[1].VideoCodec, 2);
    QCOMPARE(TaskTable[1].AudioCodec, 0);
    QCOMPARE(TaskTable[1].VideoBitrate, 3500);
    QCOMPARE(TaskTable[1].AudioBitrate, 192);

    // An advanced task stored in simple mode takes the fixed values: H 264 becomes MPEG-2, 6 channels 2.
    TTaskRecord advancedTask = makeTask(QStringLiteral("/rec/film.ts"), QDateTime(testDay, QTime(20, 0)), 60, 2);
    advancedTask.VideoCodec = 8;
    advancedTask.AudioCodec = 3;
    advancedTask.AudioChannels = 6;
    advancedTask.Deinterlace = 1;
    // Puts a new list in place of the task just stored, so TaskTable[1] below is the advanced
    // task.
    ShowTasks({ advancedTask });
    const bool edited = withEditor(&TForm1::Button4Click, [&] {
        // A codec other than 0 is shown as a checked box. Which codec it was cannot be shown in
        // this mode, so OK writes the simple ones: video 8 becomes 2 and audio 3 becomes 1.
        QVERIFY(ui.CheckBox2->isChecked());
        QVERIFY(ui.CheckBox3->isChecked());
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(edited);
    QCOMPARE(TaskTable[1].VideoCodec, 2);
    QCOMPARE(TaskTable[1].AudioCodec, 1);
    QCOMPARE(TaskTable[1].AudioChannels, 2);
    QCOMPARE(int(TaskTable[1].Deinterlace), 0);
}

// Each row gives the index left by the advanced mode, its place in the simple list and the type a
// new task then gets. Types without a place fall back to 1.
void TestTaskEditorTypes::indexLeftFromAdvancedMode_data()
{
    QTest::addColumn<int>("advancedIndex");
    QTest::addColumn<int>("simpleIndex");
    QTest::addColumn<bool>("audioOnly");
    QTest::addColumn<int>("storedType");
    QTest::newRow("MP3 stays MP3") << 10 << 4 << true << 10;
    QTest::newRow("WAV stays WAV") << 11 << 5 << true << 11;
    QTest::newRow("Raw stays Raw") << 12 << 6 << false << 12;
    QTest::newRow("OGM becomes MPEG-PS") << 7 << 1 << false << 1;
    QTest::newRow("MOV becomes MPEG-PS") << 9 << 1 << false << 1;
    QTest::newRow("MPEG-TS reads the same") << 2 << 2 << false << 2;
    // Regression test: indexes 4 to 6 are other types in the simple list (MP4 is not WAV).
    QTest::newRow("MPEG-1 becomes MPEG-PS") << 4 << 1 << false << 1;
    QTest::newRow("MP4 becomes MPEG-PS") << 5 << 1 << false << 1;
    QTest::newRow("AVI becomes MPEG-PS") << 6 << 1 << false << 1;
}

void TestTaskEditorTypes::indexLeftFromAdvancedMode()
{
    QFETCH(int, advancedIndex);
    QFETCH(int, simpleIndex);
    QFETCH(bool, audioOnly);
    QFETCH(int, storedType);

    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    TTaskRecord task = makeTask(QStringLiteral("/rec/old"), QDateTime(testDay, QTime(20, 0)), 60, advancedIndex);
    ShowTasks({ task });
    // Editing in advanced mode leaves the task's type as the save dialog's index; then the mode changes.
    QVERIFY(withEditor(&TForm1::Button4Click, [] { QTest::mouseClick(editorUi().Button3, Qt::LeftButton); }));
    QCOMPARE(Form2->ESaveDialog1->FilterIndex, advancedIndex);
    AdvancedMode = false;
    Form2->ApplyModeSwitch();
    // The switch keeps the type: the same type in the simple list, or MPEG-PS where it has none.
    QCOMPARE(Form2->ESaveDialog1->FilterIndex, simpleIndex);

    const bool shown = withEditor(&TForm1::AddClick, [&] {
        // Opening Add must neither reset the index nor translate it a second time.
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, simpleIndex);
        // The audio-only state has to follow the type, not the bare number: simple index 4 is MP3,
        // while 4 in the advanced list is MPEG-1.
        QCOMPARE(AudioOnlyType, audioOnly);
        QCOMPARE(editorUi().CheckBox3->isChecked(), audioOnly);
        editorUi().Edit1->setText(QStringLiteral("/rec/new"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 2);
    QCOMPARE(TaskTable[2].FileType, storedType);
}

// Regression test: MP3 chosen in simple mode (index 4) is still MP3 in advanced mode, not MPEG-1.
void TestTaskEditorTypes::simpleIndexKeptIntoAdvancedMode()
{
    AdvancedMode = false;
    Form2->ApplyModeSwitch();
    ShowTasks({ makeTask(QStringLiteral("/rec/song.mp3"), QDateTime(testDay, QTime(21, 0)), 60, 10) });
    QVERIFY(withEditor(&TForm1::Button4Click, [] { QTest::mouseClick(editorUi().Button3, Qt::LeftButton); }));
    // The record holds type 10, and loading it in simple mode shows it as position 4.
    QCOMPARE(Form2->ESaveDialog1->FilterIndex, 4);
    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    // The switch turns position 4 back into 10. Left at 4, the next task would be recorded as
    // MPEG-1.
    QCOMPARE(Form2->ESaveDialog1->FilterIndex, 10);
    const bool shown = withEditor(&TForm1::AddClick, [] {
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, 10);
        QVERIFY(AudioOnlyType);
        QCOMPARE(editorUi().ComboBox3->currentIndex(), 2); // "MP3"
        editorUi().Edit1->setText(QStringLiteral("/rec/next"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskTable[2].FileType, 10);
    QCOMPARE(TaskTable[2].VideoCodec, 14);
}

// Types 4 to 9 are those that the simple list does not offer.
void TestTaskEditorTypes::simpleModeKeepsTypeWithoutSimpleIndex_data()
{
    QTest::addColumn<int>("fileType");
    for (int type = 4; type <= 9; ++type)
        QTest::addRow("%s", FileTypeLabel(type).c_str()) << type;
}

// Edits one task three times: without browsing, with a browse that picks no type, and with a pick.
// Only the last may change the stored type.
void TestTaskEditorTypes::simpleModeKeepsTypeWithoutSimpleIndex()
{
    QFETCH(int, fileType);
    TTaskRecord task = makeTask(QStringLiteral("/rec/film"), QDateTime(testDay, QTime(20, 0)), 60, fileType);
    // Any codec other than 0 makes the video box appear checked; OK then replaces this 3 by the
    // simple codec 2.
    task.VideoCodec = 3;
    ShowTasks({ task });

    // Edited in simple mode without browsing: the container stays; the simple codecs replace the others.
    QVERIFY(withEditor(&TForm1::Button4Click, [] {
        // The dialog can only show position 1 for such a type, yet the record must not become
        // MPEG-PS on OK. The editor therefore has to tell a fallback from a real choice.
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, 1);
        QVERIFY(editorUi().CheckBox2->isEnabled());
        QVERIFY(editorUi().CheckBox2->isChecked());
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(TaskTable[1].FileType, fileType);
    QCOMPARE(TaskTable[1].VideoCodec, 2);

    // Regression test: a confirmed browse that picks no other type (another folder, say) keeps it too.
    QVERIFY(withEditor(&TForm1::Button4Click, [&] {
        editorUi().Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("film")));
        // With 0 no type is picked, and the dialog is confirmed as it stands. Confirming alone
        // must not count as choosing the type at position 1.
        browseAndPick(0);
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(TaskTable[1].FileType, fileType);

    // A type picked by browsing replaces it.
    QVERIFY(withEditor(&TForm1::Button4Click, [&] {
        editorUi().Edit1->setText(QDir(m_recordings.path()).filePath(QStringLiteral("film")));
        // Position 4 of the simple list is stored as type 10, and its audio-only codecs, 14 and 2,
        // replace the earlier ones.
        browseAndPick(4); // MP3
        QCOMPARE(pressOk(), QString());
    }));
    QCOMPARE(TaskTable[1].FileType, 10);
    QCOMPARE(TaskTable[1].VideoCodec, 14);
    QCOMPARE(TaskTable[1].AudioCodec, 2);
}

void TestTaskEditorTypes::carriedOverBetweenOpenings()
{
    // After editing an MP3 task with a duration of 2:15, Add keeps the type, the audio-only rules and the
    // duration.
    ShowTasks({ makeTask(QStringLiteral("/rec/song.mp3"), QDateTime(testDay, QTime(21, 0)), 135, 10) });
    QVERIFY(withEditor(&TForm1::Button4Click, [] {
        // 135 minutes show as 2:15. Cancel leaves this in the duration box for the next opening.
        QCOMPARE(editorUi().DateTimePicker4->time(), QTime(2, 15));
        QTest::mouseClick(editorUi().Button3, Qt::LeftButton);
    }));
    // From 10:05 the proposed start is 10:30, and 2:15 later is 12:45, the end expected in the box
    // and in the record.
    m_clock->set(QDateTime(testDay, QTime(10, 5)));
    const bool shown = withEditor(&TForm1::AddClick, [] {
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, 4);
        QVERIFY(AudioOnlyType);
        // The rules for audio only must already hold when Add opens, before any browse.
        QVERIFY(!editorUi().CheckBox2->isEnabled());
        QVERIFY(editorUi().CheckBox3->isChecked());
        QCOMPARE(editorUi().DateTimePicker4->time(), QTime(2, 15));
        QCOMPARE(editorUi().DateTimePicker3->time(), QTime(12, 45));
        editorUi().Edit1->setText(QStringLiteral("/rec/next.mp3"));
        QCOMPARE(pressOk(), QString());
    });
    QVERIFY(shown);
    QCOMPARE(TaskTable[2].FileType, 10);
    QCOMPARE(FromOleDate(TaskTable[2].EndTime), QDateTime(testDay, QTime(12, 45)));
}

void TestTaskEditorTypes::cancelledBrowseReappliesRules()
{
    AdvancedMode = true;
    Form2->ApplyModeSwitch();
    Form2->ESaveDialog1->FilterIndex = 12; // Raw, left from an earlier browse
    const QString name = QDir(m_recordings.path()).filePath(QStringLiteral("dump.ts"));
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        QVERIFY(editorUi().ComboBox7->isEnabled()); // only a browse changes the audio track box
        editorUi().Edit1->setText(name);
        // The second argument makes the dialog end with Cancel. The pick made in it must then
        // leave neither a new name nor a new index behind.
        browseAndPick(10, false); // MP3 picked, then cancelled
        QCOMPARE(editorUi().Edit1->text(), name);
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, 12);
        // Even a cancelled browse applies the rules of the index in force, here 12, so the track
        // box that was open before is now disabled.
        QVERIFY(!editorUi().ComboBox7->isEnabled());
        QVERIFY(!editorUi().Label12->isEnabled());
        QVERIFY(!editorUi().ComboBox2->isEnabled());
        QTest::mouseClick(editorUi().Button3, Qt::LeftButton);
    });
    QVERIFY(shown);
    QCOMPARE(TaskCount, 0);
}

void TestTaskEditorTypes::browseNameWithoutFolder()
{
    // A name without a folder is recorded into the default record folder, so the save dialog opens there;
    // confirming gives the full path with the type's extension.
    SetDefaultRecordFolderForTests(m_recordings.path().toStdString());
    QString folderShown;
    const bool shown = withEditor(&TForm1::AddClick, [&] {
        editorUi().Edit1->setText(QStringLiteral("news"));
        // The answer has to be in place before the click, because the save dialog is modal and the
        // click returns only once it has closed.
        WhenShown answer(isFileDialog, [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            // Read before Save is pressed, while the dialog still shows the folder it opened with.
            folderShown = dialog->directory().absolutePath();
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        });
        QTest::mouseClick(editorUi().Button1, Qt::LeftButton);
        QVERIFY(answer.seen);
        // The type was never changed, so position 1 supplies .mpg, and the bare name becomes a
        // full path in the default folder.
        QCOMPARE(editorUi().Edit1->text(), QDir(m_recordings.path()).filePath(QStringLiteral("news.mpg")));
        QTest::mouseClick(editorUi().Button3, Qt::LeftButton);
    });
    // The folder is set back before the checks below, because a failing check returns at once and
    // would skip this step.
    SetDefaultRecordFolderForTests({});
    QVERIFY(shown);
    QCOMPARE(folderShown, QDir(m_recordings.path()).absolutePath());
}

// Checks the mode switch without opening the editor. isVisibleTo answers for a hidden form too: it
// tells whether the control would show if the form did.
void TestTaskEditorTypes::modeSwitch()
{
    Ui::TForm2& ui = editorUi();
    Form2->ESaveDialog1->FilterIndex = 5; // WAV in the simple list
    // Goes to the advanced mode and back again, so the index must travel from 5 to 11 and return
    // to 5.
    for (const bool advanced : { true, false }) {
        AdvancedMode = advanced;
        Form2->ApplyModeSwitch();
        for (QWidget* control : { static_cast<QWidget*>(ui.Label7), static_cast<QWidget*>(ui.ComboBox2),
                 static_cast<QWidget*>(ui.CheckBox1), static_cast<QWidget*>(ui.Label8),
                 static_cast<QWidget*>(ui.ComboBox3), static_cast<QWidget*>(ui.Label11),
                 static_cast<QWidget*>(ui.ComboBox6) })
            QCOMPARE(control->isVisibleTo(Form2), advanced);
        QCOMPARE(ui.CheckBox2->isVisibleTo(Form2), !advanced);
        QCOMPARE(ui.CheckBox3->isVisibleTo(Form2), !advanced);
        // The bitrates and their captions belong to both modes and must survive either switch.
        for (QWidget* control : { static_cast<QWidget*>(ui.Label9), static_cast<QWidget*>(ui.ComboBox4),
                 static_cast<QWidget*>(ui.Label10), static_cast<QWidget*>(ui.ComboBox5) })
            QVERIFY(control->isVisibleTo(Form2));
        QCOMPARE(Form2->ESaveDialog1->Filter, QString::fromUtf8(advanced ? FullTypeFilter : SimpleTypeFilter));
        // The kept type stays WAV in either list.
        QCOMPARE(Form2->ESaveDialog1->FilterIndex, advanced ? 11 : 5);
    }
}

// As the class with Q_OBJECT is defined in this .cpp file, the moc output must be included after
// it for the program to link.
QTEST_MAIN(TestTaskEditorTypes)
#include "tst_task_editor_types.moc"
