// The channel-list update of the settings dialog on the real windows, offscreen:
// the update question, a start-up whose channel server never answers, and a
// failed update.
#include "gui/SettingsFixture.h"

// Named here too, so that the build generates the form headers for this test.
#include "ui_Unit1.h"
#include "ui_Unit3.h"

class TestSettingsUpdate : public QObject, public SettingsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void updateQuestionDefaultsToYesAndBlocksASecondOk();
    void startupWithASilentServerCompletes();
    void aFailedUpdateShowsNothing();
};

void TestSettingsUpdate::updateQuestionDefaultsToYesAndBlocksASecondOk()
{
    // A real HTTP server with a list newer than the copy.
    const QString root = m_env->root() + QStringLiteral("/server");
    QDir().mkpath(root);
    // Zipped: an address with an explicit port needs a member part.
    QVERIFY(WriteZipArchive((root + QStringLiteral("/tv.zip")).toStdString(),
        { { "tv.m3u", "#EXTM3U\n#EXTINF:0,Fresh\nudp://239.1.1.9:1234\n" } }));
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(VELNARO_SOURCE_DIR "/tests/integration/channel_servers.py"), QStringLiteral("http"), root });
    QVERIFY(server.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 15000);
    const int port = server.readLine().trimmed().mid(5).toInt();
    QVERIFY(port > 0);
    const QString address = QStringLiteral("http://127.0.0.1:%1/tv.zip:tv.m3u|news.txt").arg(port);
    // Long notes: the box shows their start, the details all of them.
    QFile notes(root + QStringLiteral("/news.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    for (int line = 1; line <= 100; ++line)
        notes.write(QStringLiteral("Note line %1: <b>not markup</b>\r\n").arg(line).toUtf8());
    notes.close();

    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), m_channelFile } });
    startProgram();

    bool questionSeen = false;
    bool yesIsDefault = false;
    bool okDisabledMeanwhile = false;
    bool secondOkStartedNothing = false;
    QString caption;
    QString text;
    QString details;
    Qt::TextFormat format = Qt::RichText;
    withDialog([&](Ui::TForm3* ui) {
        ui->Edit2->setText(address);
        ModalAnswer answer(
            "the update question", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [&](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                questionSeen = true;
                caption = box->windowTitle();
                text = box->text();
                details = box->detailedText();
                format = box->textFormat();
                SaveScreenshot(box, QStringLiteral("update_question"));
                yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
                okDisabledMeanwhile = !ui->Button3->isEnabled() && ChannelUpdateRunning();
                // A second OK, as a click would bring it, while the first waits.
                Form3->Button3Click();
                secondOkStartedNothing = ChannelUpdateRunning() && Form3->isVisible();
                QTest::keyClick(box, Qt::Key_Return);
            },
            15000);
        ui->Button3->click();
    });
    QVERIFY(questionSeen);
    QCOMPARE(caption, QStringLiteral("Information"));
    QVERIFY2(text.startsWith(QStringLiteral("Newer channel list is available.\nDo you wish to update?\n\nNote line 1: "
                                            "<b>not markup</b>\n")),
        qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Note line 100:")));
    QVERIFY(details.contains(QStringLiteral("Note line 100: <b>not markup</b>")));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(yesIsDefault);
    QVERIFY(okDisabledMeanwhile);
    QVERIFY(secondOkStartedNothing);
    // Enter answered Yes: the list was fetched and read.
    QCOMPARE(ChannelListPath, DataFolderPath() + "velnaro.m3u");
    QFile copy(QString::fromStdString(ChannelListPath));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll().contains("Fresh"));
    QVERIFY(storedValue("PlaylistDate") != QStringLiteral("(none)"));
    QVERIFY(Form3->ui->Button3->isEnabled());
    server.closeWriteChannel();
    server.waitForFinished(5000);
}

void TestSettingsUpdate::startupWithASilentServerCompletes()
{
    SilentServer silent;
    writeSettings({ { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") },
        { QStringLiteral("ChannelFile"), QStringLiteral("http://127.0.0.1:%1/tv.zip:tv.m3u").arg(silent.port()) },
        { QStringLiteral("UpdatePlaylist"), 1 } });
    QElapsedTimer timer;
    timer.start();
    startProgram();
    const qint64 seconds = timer.elapsed() / 1000;
    QVERIFY2(seconds <= StallTimeoutSeconds + 10, qPrintable(QString::number(seconds)));
    QVERIFY(Form1->isVisible());
    QVERIFY(!ChannelUpdateRunning());
    QCOMPARE(ChannelListPath, DataFolderPath() + "velnaro.m3u");
}

// The update that cannot reach its server was swallowed without a word; now
// the main window tells why, in the interface language, and holds nothing up.
// A failed update ends quietly in the window: no box, and the list in place is read.
void TestSettingsUpdate::aFailedUpdateShowsNothing()
{
    const SilentServer refusing(SilentServer::Listening::No);
    const QString list = QStringLiteral("http://127.0.0.1:%1/tv.m3u").arg(refusing.port());
    writeSettings(
        { { QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc") }, { QStringLiteral("ChannelFile"), list },
            { QStringLiteral("UpdatePlaylist"), 1 }, { QStringLiteral("GUILng"), QStringLiteral("SLV") } });
    startProgram();
    QVERIFY(!LastChannelUpdateProblem().empty()); // the update did fail, and was over before the window showed
    QTest::qWait(200);
    for (QMessageBox* box : Form1->findChildren<QMessageBox*>())
        QVERIFY2(!box->isVisible(), qPrintable(box->text()));
}

QTEST_MAIN(TestSettingsUpdate)
#include "tst_settings_update.moc"
