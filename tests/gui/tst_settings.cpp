// The settings dialog on the real windows, offscreen: first start, OK and
// Cancel, the channel-list box, the language of all windows, the autostart
// entry, the suspend button, the recording limit, and screenshots.
#include "gui/SettingsFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit1.h"
#include "ui_Unit3.h"

class TestSettings : public QObject, public SettingsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void firstStartOpensTheDialogAndCancelLeavesSettingsEmpty();
    void okWithAnEmptyFieldDoesNothing();
    void channelListBoxEnablesUpdateCheck();
    void languageShowsAtOnceInEveryWindow();
    void autostartEntryFollowsTheBox();
    void aFailedOkStillSwitchesTheEditorsMode();
    void suspendModeNoneDisablesSuspend();
    void browseFillsTheLocation();
    void recordingLimitBox();
    void screenshots();
};

void TestSettings::firstStartOpensTheDialogAndCancelLeavesSettingsEmpty()
{
    bool mainWindowUp = false;
    ModalAnswer answer("the first-start settings dialog", isSettingsDialog, [&](QWidget*) {
        mainWindowUp = Form1->isVisible();
        Form3->ui->Button4->click();
    });
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 10000);
    QVERIFY(mainWindowUp);
    QTRY_VERIFY(!Form3->isVisible());
    QCOMPARE(ChannelFile, std::string());
    QCOMPARE(ChannelCount, 0);
    QCOMPARE(storedValue("ChannelFile"), QStringLiteral("(none)"));
    QCOMPARE(storedValue("VLCLocation"), QStringLiteral("(none)"));
}

void TestSettings::okWithAnEmptyFieldDoesNothing()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile } });
    startProgram();
    for (int emptyField = 0; emptyField < 2; ++emptyField) {
        bool stayedOpen = false;
        withDialog([&](Ui::TForm3* ui) {
            (emptyField == 0 ? ui->Edit1 : ui->Edit2)->clear();
            ui->ComboBox2->setCurrentIndex(3);
            ui->Button3->click();
            stayedOpen = Form3->isVisible();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(SuspendMode, 0);
        QCOMPARE(storedValue("SuspendMode"), QStringLiteral("(none)"));
    }
}

void TestSettings::channelListBoxEnablesUpdateCheck()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), QStringLiteral("http://example.invalid/tv.m3u") },
        { QStringLiteral("UpdatePlaylist"), 0 } });
    startProgram();
    struct Step {
        QString typed;
        bool enabled;
    };
    QList<Step> seen;
    bool initiallyEnabled = false;
    withDialog([&](Ui::TForm3* ui) {
        initiallyEnabled = ui->CheckBox4->isEnabled();
        ui->CheckBox4->setChecked(true);
        for (const QString& text : { QStringLiteral("c:\\lists\\tv.m3u"), QStringLiteral("HTTP://host/tv.m3u"),
                 QStringLiteral("/home/u/tv.m3u"), QStringLiteral("Ftp://host/tv.m3u"),
                 QStringLiteral("https://host/tv.m3u") }) {
            ui->Edit2->clear();
            QTest::keyClicks(ui->Edit2, text);
            seen.append({ text, ui->CheckBox4->isEnabled() });
            // Enabling never checks the box.
            if (ui->CheckBox4->isChecked())
                seen.append({ QStringLiteral("checked after ") + text, true });
        }
    });
    QVERIFY(initiallyEnabled);
    QCOMPARE(seen.size(), 5);
    const bool expected[] = { false, true, false, true, false };
    for (int i = 0; i < 5; ++i)
        QVERIFY2(seen[i].enabled == expected[i], qPrintable(seen[i].typed));

    // A local list at opening: unchecked and disabled whatever the setting says.
    UpdatePlaylist = true;
    ChannelFile = m_channelFile.toStdString();
    bool enabled = true;
    bool checked = true;
    withDialog([&](Ui::TForm3* ui) {
        enabled = ui->CheckBox4->isEnabled();
        checked = ui->CheckBox4->isChecked();
    });
    QVERIFY(!enabled);
    QVERIFY(!checked);
}

void TestSettings::languageShowsAtOnceInEveryWindow()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile }, { QStringLiteral("GUILng"), QStringLiteral("ENU") } });
    startProgram();
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Settings"));
    QStringList items;
    withDialog([&](Ui::TForm3* ui) {
        ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(QStringLiteral("Hrvatski")));
        ui->Button3->click();
    });
    QCOMPARE(GUILng, std::string("HRV"));
    QCOMPARE(storedValue("GUILng"), QStringLiteral("HRV"));
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Postavke"));
    QCOMPARE(Form3->ui->Button4->text(), QStringLiteral("Odustani"));
    QCOMPARE(Form1->ui->Button3->text(), QStringLiteral("Postavke"));
    QCOMPARE(Form1->ui->StringGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("Ime:"));
    QCOMPARE(wrongCaptions(Form1, 300), QStringList());
    QCOMPARE(wrongCaptions(Form2, 300), QStringList());
    QCOMPARE(wrongCaptions(Form3, 300), QStringList());
    QCOMPARE(UpdatePromptCaption, std::string("Informacija"));
    for (int i = 0; i < Form3->ui->ComboBox1->count(); ++i)
        items << Form3->ui->ComboBox1->itemText(i);
    QCOMPARE(
        items, QStringList({ QStringLiteral("English"), QStringLiteral("Slovenski"), QStringLiteral("Hrvatski") }));

    // Reopened, the dialog shows the stored choice; English again undoes it all.
    int shownIndex = -1;
    withDialog([&](Ui::TForm3* ui) {
        shownIndex = ui->ComboBox1->currentIndex();
        ui->ComboBox1->setCurrentIndex(0);
        ui->Button3->click();
    });
    QCOMPARE(shownIndex, 2);
    QCOMPARE(storedValue("GUILng"), QStringLiteral("ENU"));
    QCOMPARE(wrongCaptions(Form1, 100), QStringList());
    QCOMPARE(wrongCaptions(Form3, 100), QStringList());
}

void TestSettings::autostartEntryFollowsTheBox()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile }, { QStringLiteral("StartMinimized"), 0 } });
    startProgram();
    const QString entry = m_env->root() + QStringLiteral("/config/autostart/Velnaro.desktop");
    QCOMPARE(TForm3::StartupEntryPath(), entry);
    auto setBox = [&](bool on) {
        withDialog([&](Ui::TForm3* ui) {
            ui->CheckBox2->setChecked(on);
            ui->Button3->click();
        });
    };

    // On: the entry appears (the autostart folder is made), starting this program with "/min".
    setBox(true);
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QVERIFY2(text.contains(
                 QStringLiteral("\nExec=") + QString::fromStdString(OwnExecutablePath()) + QStringLiteral(" /min\n")),
        qPrintable(text));
    QCOMPARE(storedValue("StartMinimized"), QStringLiteral("1"));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { entry });
    QVERIFY(validate.waitForFinished(30000));
    QCOMPARE(validate.exitCode(), 0);

    // Unchanged: left alone, even when the user changed or deleted it meanwhile.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("edited by the user");
    file.close();
    setBox(true);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("edited by the user"));
    file.close();
    QFile::remove(entry);
    setBox(true);
    QVERIFY(!QFile::exists(entry));

    // Off: the entry goes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    setBox(false);
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(storedValue("StartMinimized"), QStringLiteral("0"));
}

// Regression test: OK that stops at the autostart entry has already stored
// the new mode and language; the editor and the windows follow them, or the
// editor would read its type index against the other list.
void TestSettings::aFailedOkStillSwitchesTheEditorsMode()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile }, { QStringLiteral("StartMinimized"), 0 },
        { QStringLiteral("AdvancedMode"), 0 }, { QStringLiteral("GUILng"), QStringLiteral("ENU") } });
    startProgram();
    // A file where the autostart folder should be: no entry can be written, not even by root.
    QFile blocker(m_env->root() + QStringLiteral("/config/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString error;
    bool stayedOpen = false;
    withDialog([&](Ui::TForm3* ui) {
        ui->CheckBox2->setChecked(true);
        ui->CheckBox3->setChecked(true);
        ui->ComboBox1->setCurrentIndex(2); // Hrvatski
        ModalAnswer answer(
            "the error box", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [&](QWidget* w) {
                error = static_cast<QMessageBox*>(w)->text();
                static_cast<QMessageBox*>(w)->accept();
            });
        ui->Button3->click();
        stayedOpen = Form3->isVisible();
    });
    QCOMPARE(error, QStringLiteral("Unable to create .desktop file."));
    QVERIFY(stayedOpen);
    QVERIFY(AdvancedMode);
    QCOMPARE(Form2->ESaveDialog1->Filter, QString::fromUtf8(FullTypeFilter));
    QCOMPARE(Form1->ui->Button3->text(), QStringLiteral("Postavke"));
    QCOMPARE(Form3->ui->Button4->text(), QStringLiteral("Odustani"));
}

void TestSettings::suspendModeNoneDisablesSuspend()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile }, { QStringLiteral("SuspendMode"), 2 } });
    startProgram();
    QVERIFY(Form1->ui->Button6->isEnabled());
    int shown = -1;
    withDialog([&](Ui::TForm3* ui) {
        shown = ui->ComboBox2->currentIndex();
        ui->ComboBox2->setCurrentIndex(0);
        ui->Button3->click();
    });
    QCOMPARE(shown, 2);
    QVERIFY(!Form1->ui->Button6->isEnabled());
    QCOMPARE(storedValue("SuspendMode"), QStringLiteral("0"));
    for (int mode : { 1, 3 }) {
        withDialog([&](Ui::TForm3* ui) {
            ui->ComboBox2->setCurrentIndex(mode);
            ui->Button3->click();
        });
        QVERIFY(Form1->ui->Button6->isEnabled());
        QCOMPARE(SuspendMode, mode);
    }
    // The local channel list was read again by OK.
    QCOMPARE(ChannelListPath, m_channelFile.toStdString());
}

void TestSettings::browseFillsTheLocation()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile } });
    startProgram();
    QString chosen;
    QStringList filters;
    QStringList selected;
    bool browsed = false;
    withDialog([&](Ui::TForm3* ui) {
        ui->Edit2->clear();
        ModalAnswer answer(
            "the file dialog", [](QWidget* w) { return w == Form3->OpenDialog1; },
            [&](QWidget*) {
                QFileDialog* dialog = Form3->OpenDialog1;
                filters = dialog->nameFilters();
                // As a user does: go to the list's folder, type its name, press Open. The selection the
                // typing makes and the typed name then mean the same file whether or not the name field
                // has the focus yet and however far the folder listing has got. (selectFile() would set
                // no name while the field has the focus; an absolute name would be cut back to a bare
                // one when the selection takes over, and then read against the wrong folder.)
                const QFileInfo file(m_channelFile);
                dialog->setDirectory(file.absolutePath());
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                QVERIFY(name && open);
                name->setText(file.fileName());
                const bool ready = QTest::qWaitFor(
                    [&] { return dialog->selectedFiles() == QStringList(m_channelFile) && open->isEnabled(); }, 5000);
                selected = dialog->selectedFiles();
                // Open on anything else would raise Qt's "File not found" box inside this answer.
                if (ready)
                    open->click();
            });
        ui->Button2->click();
        browsed = answer.seen;
        chosen = ui->Edit2->text();
    });
    QVERIFY(browsed);
    QCOMPARE(selected, QStringList(m_channelFile));
    QCOMPARE(chosen, m_channelFile);
    QCOMPARE(filters, QStringList({ QStringLiteral("Playlists (*.m3u)"), QStringLiteral("All Files (*)") }));
}

// The box shows MaxRecordings; OK stores what it shows, Cancel nothing; its
// words are in the interface language and fit the dialog.
void TestSettings::recordingLimitBox()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile }, { QStringLiteral("MaxRecordings"), 3 } });
    LoadSettings();
    startProgram();
    QCOMPARE(MaxRecordings, 3);
    auto limitBox = [] { return Form3->findChild<QSpinBox*>(QStringLiteral("RecordingLimitBox")); };
    QVERIFY(limitBox());
    int shown = 0;
    withDialog([&](Ui::TForm3*) {
        shown = limitBox()->value();
        QCOMPARE(limitBox()->minimum(), 1);
        QCOMPARE(limitBox()->maximum(), 16);
        limitBox()->setValue(7);
        Form3->ui->Button4->click();
    });
    QCOMPARE(shown, 3);
    QCOMPARE(MaxRecordings, 3); // Cancel keeps the limit
    withDialog([&](Ui::TForm3* ui) {
        QTest::keyClick(limitBox(), Qt::Key_Up);
        ui->Button3->click();
    });
    QCOMPARE(MaxRecordings, 4);
    QCOMPARE(storedValue("MaxRecordings"), QStringLiteral("4"));

    const struct {
        const char* language;
        const char* label;
        const char* hintStart;
    } languages[] = { { "ENU", "Recordings:", "at once" }, { "SLV", "Snemanja:", "hkrati" },
        { "HRV", "Snimanja:", "istodobno" } };
    for (const auto& l : languages) {
        GUILng = l.language;
        ApplyLanguageSetting();
        Form3->GUILocalize();
        const auto* label = Form3->findChild<QLabel*>(QStringLiteral("RecordingLimitLabel"));
        const auto* hint = Form3->findChild<QLabel*>(QStringLiteral("RecordingLimitHint"));
        QCOMPARE(label->text(), QString::fromUtf8(l.label));
        QVERIFY2(hint->text().startsWith(QString::fromUtf8(l.hintStart)), qPrintable(hint->text()));
        QVERIFY(!limitBox()->toolTip().isEmpty());
        QCOMPARE(label->buddy(), static_cast<QWidget*>(limitBox()));
        // In a row of its own between the padding row and the rule, its words uncut.
        const QWidget* padding = Form3->findChild<QWidget*>(QStringLiteral("StartEarlyBox"));
        QVERIFY(limitBox()->y() > padding->y() + padding->height());
        QVERIFY(limitBox()->y() + limitBox()->height() < Form3->ui->Bevel1->y());
        QVERIFY2(hint->width() >= hint->sizeHint().width(), qPrintable(hint->text()));
        QVERIFY(hint->x() + hint->width() <= Form3->width());
        QVERIFY(label->x() + label->sizeHint().width() < limitBox()->x());
    }
}

void TestSettings::screenshots()
{
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), QStringLiteral("http://example.invalid/lists/tv.zip:tv.m3u|news.txt") },
        { QStringLiteral("UpdatePlaylist"), 1 }, { QStringLiteral("SuspendMode"), 1 } });
    startProgram();
    for (const char* language : { "ENU", "SLV", "HRV" }) {
        GUILng = language;
        Form1->GUILocalize();
        Form3->GUILocalize();
        QStringList clipped;
        withDialog([&](Ui::TForm3* ui) {
            QTest::qWait(50);
            ui->Edit1->deselect();
            SaveScreenshot(Form3, QStringLiteral("settings_%1").arg(QLatin1String(language)));
            // Every caption fits the room the layout gives it: a label up to
            // the box beside it, a check box within its own width.
            for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 })
                if (label->x() + label->sizeHint().width() > ui->Edit1->x())
                    clipped << label->text();
            for (QCheckBox* box : { ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4 })
                if (box->sizeHint().width() > box->width())
                    clipped << box->text();
            for (QPushButton* button : { ui->Button3, ui->Button4 })
                if (button->sizeHint().width() > button->width())
                    clipped << button->text();
            // Nothing overlaps another control or leaves the window.
            const QList<QWidget*> controls = Form3->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* a : controls) {
                if (!a->isVisibleTo(Form3) || a->isWindow())
                    continue;
                if (!Form3->rect().contains(a->geometry()))
                    clipped << a->objectName() + QStringLiteral(" outside");
                for (QWidget* b : controls)
                    if (a < b && b->isVisibleTo(Form3) && !b->isWindow() && a->geometry().intersects(b->geometry()))
                        clipped << a->objectName() + QStringLiteral(" overlaps ") + b->objectName();
            }
        });
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
    }
    QVERIFY(QFile::exists(QStringLiteral(VELNARO_BINARY_DIR "/screens/settings_HRV.png")));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
