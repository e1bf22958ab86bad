// The channel-list update from the settings dialog may take longer than the
// start-up's bound, and shows a Cancel button that ends it.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/SilentServer.h"

#include "core/ChannelUpdate.h"
#include "core/Settings.h"
#include "ui/Unit1.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestUpdateCancel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { CreateMainWindowAndEditor(); }
    void cleanupTestCase()
    {
        // A worker left in a silent transfer ends by its own time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!ChannelUpdateRunning(), 60000);
        DestroyMainWindowAndEditor();
    }

    void cancelEndsTheUpdate()
    {
        SilentServer silent;
        ChannelFile = "http://127.0.0.1:" + std::to_string(silent.port()) + "/tv.m3u";
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* progress = Form1->findChild<QProgressDialog*>(QStringLiteral("ChannelUpdateProgress"));
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (!progress && widget->objectName() == QLatin1String("ChannelUpdateProgress"))
                    progress = qobject_cast<QProgressDialog*>(widget);
            if (!progress || !progress->isVisible() || shown)
                return;
            shown = true;
            SaveScreenshot(progress, QStringLiteral("channel-update-cancel"));
            if (auto* cancel = progress->findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        poll.start(50);
        QElapsedTimer timer;
        timer.start();
        Form1->SettleChannelList(true);
        QVERIFY2(shown, "no Cancel came up");
        // The silent server would hold the update for its whole time-out.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(ChannelUpdateCancelled());
    }
};

QTEST_MAIN(TestUpdateCancel)
#include "tst_update_cancel.moc"
