// The window's side of a fetched list that cannot be used: the user, who
// agreed to the update, is told in the error box, and the channel list in
// use stays (a real HTTP server on 127.0.0.1 serves the archive).
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/ChannelServer.h"
#include "mock/ZipFixture.h"

#include "core/ChannelList.h"
#include "core/ChannelUpdate.h"
#include "core/Settings.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>

class TestUpdateRefused : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CreateMainWindowAndEditor(); }
    void cleanupTestCase() { DestroyMainWindowAndEditor(); }

    // Regression test: an archive without the member named in the address
    // became the channel list (0 channels), and nothing was said.
    void anUnusableArchiveIsToldAndTheListStays()
    {
        const QString served = m_env.root() + QStringLiteral("/server");
        QDir().mkpath(served);
        QVERIFY(WriteZipArchive((served + QStringLiteral("/tv.zip")).toStdString(),
            { { "other.m3u", "#EXTM3U\n#EXTINF:0,Other\nudp://@239.0.0.9:1234\n" } }));
        QDir().mkpath(m_env.dataFolder());
        QFile copy(m_env.dataFolder() + QStringLiteral("velnaro.m3u"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("#EXTM3U\n#EXTINF:0,Kept One\nudp://@239.0.0.1:1234\n#EXTINF:0,Kept Two\nudp://@239.0.0.2:1234\n");
        copy.close();

        TestServer server("http", served);
        ChannelFile = "http://127.0.0.1:" + std::to_string(server.port()) + "/tv.zip:tv.m3u";
        PlaylistDate = "2008-03-05 14:07:09";
        QStringList boxes;
        // The update question (Yes), then the error box.
        std::function<void(QWidget*)> answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            boxes << box->text();
            if (box->objectName() == QLatin1String("ChannelUpdateQuestion")) {
                WhenModalShown(answer);
                box->button(QMessageBox::Yes)->click();
            } else {
                SaveScreenshot(box, QStringLiteral("channel-update-refused"));
                box->accept();
            }
        };
        WhenModalShown(answer);
        Form1->SettleChannelList(true);

        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.at(1).contains(QStringLiteral("was not used: the archive holds no file named tv.m3u")),
            qPrintable(boxes.at(1)));
        QCOMPARE(ChannelCount, 2);
        QCOMPARE(QString::fromStdString(ChannelTable[1].Name), QStringLiteral("Kept One"));
        QCOMPARE(PlaylistDate, std::string("2008-03-05 14:07:09"));
    }

private:
    GuiTestEnvironment m_env;
};

QTEST_MAIN(TestUpdateRefused)
#include "tst_update_refused.moc"
