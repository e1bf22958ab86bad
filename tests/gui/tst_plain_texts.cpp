// Outside text (a channel name from a remote list, a task's file name, a
// reason) reads as its own characters in every tooltip and box, never as
// markup: a channel named "<font color=red>ALL RECORDINGS DELETED</font>" was
// shown as red words in a tooltip.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/MockClock.h"

#include "core/ChannelList.h"
#include "core/PlainTextTip.h"
#include "core/TaskFile.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"
#include "ui/ErrorBox.h"
#include "ui/TaskMarks.h"
#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

const QDate testDay(2031, 5, 20);
const QString hostileChannel = QStringLiteral("<font color=red>ALL RECORDINGS DELETED</font>");
// A file name holds no "/" of its own: the task's name is what follows the last one.
const QString hostileName = QStringLiteral("<font color=red>ALL RECORDINGS DELETED");

// What a tooltip shows: Qt renders text that looks like markup as rich text.
QString shown(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

class TestPlainTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CreateMainWindowAndEditor();
        ChannelCount = 1;
        ChannelTable[1] = { hostileChannel.toStdString(), "udp://@239.0.0.1:1234" };
    }
    void init()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(20, 0)));
        Recording = false;
        NextTask = 0;
    }
    void cleanup()
    {
        CancelWake();
        m_clock.reset();
    }
    void cleanupTestCase() { DestroyMainWindowAndEditor(); }

    void theTipHelperKeepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << hostileChannel;
        QTest::newRow("entities and lines") << QStringLiteral("a &amp; <b>b</b>\nline two\r\n  indented");
        QTest::newRow("plain stays as it is") << QStringLiteral("Covered 0:29\nno data came");
    }
    void theTipHelperKeepsEveryCharacter()
    {
        QFETCH(QString, text);
        const QString tip = PlainTextTip(text);
        QString expected = text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(shown(tip), expected);
        if (!text.contains(QLatin1Char('<'))) {
            QCOMPARE(tip, text);
        }
    }

    // Regression test: the status tooltip, the outcome's tooltip and the task
    // marks' tooltip rendered a channel or task name as markup.
    void gridTooltipsShowNamesAsTheyAre()
    {
        const QString folder = m_env.root();
        const QDateTime start(testDay.addDays(1), QTime(20, 0));
        ShowTasks({ TestTaskLasting((folder + QStringLiteral("/news.ts")).toStdString(), start, 3600),
            TestTaskLasting((folder + QLatin1Char('/') + hostileName + QStringLiteral(".ts")).toStdString(),
                start.addSecs(600), 3600) });

        Form1->ShowTaskStatus(1, "Rec");
        Form1->ShowTaskTooltip(1, "Channel: " + hostileChannel.toStdString());
        const QString status = Form1->ui->StringGrid1->item(0, 4)->toolTip();
        QCOMPARE(shown(status), QStringLiteral("Channel: ") + hostileChannel);

        TaskOutcome outcome;
        outcome.entry.task = "news";
        outcome.entry.channel = hostileChannel.toStdString();
        outcome.entry.file = (folder + QStringLiteral("/news.ts")).toStdString();
        outcome.entry.outcome = "failed";
        outcome.entry.reason = hostileChannel.toStdString();
        outcome.outcome = Outcome::Failed;
        Form1->ShowTaskOutcome(1, outcome);
        const QString outcomeTip = Form1->ui->StringGrid1->item(0, 4)->toolTip();
        QVERIFY2(shown(outcomeTip).contains(hostileChannel), qPrintable(outcomeTip));

        RefreshTaskMarks(Form1);
        QTRY_VERIFY(Form1->ui->StringGrid1->item(0, 0) && !Form1->ui->StringGrid1->item(0, 0)->toolTip().isEmpty());
        const QString mark = Form1->ui->StringGrid1->item(0, 0)->toolTip();
        QVERIFY2(shown(mark).contains(hostileName), qPrintable(mark));
    }

    // Regression test: the error box and the scheduler's notices read a
    // message naming a channel or a file as markup.
    void boxesShowMessagesAsTheyAre()
    {
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        WhenModalShown([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                format = box->textFormat();
                text = box->text();
                box->accept();
            }
        });
        ShowErrorBox(Form1, QStringLiteral("Cannot open file ") + hostileChannel);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QStringLiteral("Cannot open file ") + hostileChannel + QLatin1Char('.'));

        Form1->TellUser("The channel " + hostileChannel.toStdString() + " sent nothing");
        QMessageBox* notice = nullptr;
        QTRY_VERIFY((notice = Form1->findChild<QMessageBox*>(QStringLiteral("SchedulerMessage"))) != nullptr);
        QCOMPARE(notice->textFormat(), Qt::PlainText);
        notice->close();
    }

private:
    GuiTestEnvironment m_env;
    std::unique_ptr<MockClock> m_clock;
};

QTEST_MAIN(TestPlainTexts)
#include "tst_plain_texts.moc"
