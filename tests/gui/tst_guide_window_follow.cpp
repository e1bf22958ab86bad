// The guide window on the real widgets, offscreen, over a small store built
// by the store's own writer: a task recorded through Shift and the editor
// follows its programme when the user kept the programme's channel and
// times; the programme list cuts a long line instead of scrolling sideways;
// days are written as each language writes them.
#include "gui/GuiTestSupport.h"
#include "gui/GuideFixture.h"
#include "gui/TaskFixtures.h"

#include "core/ChannelList.h"
#include "core/GuideTaskLinks.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/RecordFolder.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "mock/MockClock.h"
#include "sched/GuideRuleTasks.h"
#include "ui/GuideNowModel.h"
#include "ui/GuideProgrammeList.h"
#include "ui/GuideShared.h"
#include "ui/GuideWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui_Unit2.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QDateTime testNow(QDate(2031, 5, 20), QTime(19, 30));

StoredProgramme alpha(int hour, int64_t)
{
    StoredProgramme p;
    p.title = "Alpha Show " + std::to_string(hour % 24);
    return p;
}

StoredProgramme beta(int hour, int64_t)
{
    StoredProgramme p;
    p.title = "Beta Hour " + std::to_string(hour % 24);
    return p;
}

// Beta with its 20:00 programme an hour later: the refresh that moves it.
StoredProgramme betaMoved(int hour, int64_t start)
{
    StoredProgramme p = beta(hour, start);
    if (hour == 20)
        p.title = "Beta Hour 20 (moved away)";
    else if (hour == 21)
        p.title = "Beta Hour 20";
    return p;
}

class QuietHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return false; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

} // namespace

class TestGuideWindowFollow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void shiftMadeTaskFollowsItsProgramme_data();
    void shiftMadeTaskFollowsItsProgramme();
    void longLinesAreCutNotScrolled();
    void daysAreWrittenAsTheLanguageWritesThem_data();
    void daysAreWrittenAsTheLanguageWritesThem();

private:
    void setLanguage(const char* guiLng);
    TGuideWindow* window() const { return GuideWindow(); }
    void selectCell(int listRow, int column);

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<MockClock> m_clock;
    QTemporaryDir m_records;
};

void TestGuideWindowFollow::initTestCase()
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

void TestGuideWindowFollow::setLanguage(const char* guiLng)
{
    GUILng = guiLng;
    Form1->GUILocalize();
    Form2->GUILocalize();
}

void TestGuideWindowFollow::init()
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
    std::string error;
    const std::vector<GuideFixtureChannel> channels { { 1, "Alpha TV", true, alpha }, { 2, "Beta", true, beta },
        { 3, "Gamma", false, {} } };
    QVERIFY2(WriteGuideFixture(GuideStorePath(), testNow, channels, testNow.toSecsSinceEpoch(), error), error.c_str());
    CloseSharedGuideStore();
    setLanguage("ENU");
}

void TestGuideWindowFollow::cleanup()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    window()->close();
    ShowTasks({});
}

void TestGuideWindowFollow::cleanupTestCase()
{
    delete GuideWindow();
    DestroyMainWindowAndEditor();
    SetDefaultRecordFolderForTests({});
    m_clock.reset();
}

void TestGuideWindowFollow::selectCell(int listRow, int column)
{
    QTableView* table = window()->Table();
    GuideNowModel* model = window()->Model();
    const QModelIndex index = model->index(model->TableRowOf(listRow), column);
    QVERIFY(index.isValid());
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    QCOMPARE(table->currentIndex(), index);
}

void TestGuideWindowFollow::shiftMadeTaskFollowsItsProgramme_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("follows");
    QTest::newRow("nothing changed") << QString() << true;
    QTest::newRow("a new name") << QStringLiteral("name") << true;
    QTest::newRow("another start") << QStringLiteral("start") << false;
    QTest::newRow("another end") << QStringLiteral("end") << false;
    QTest::newRow("another channel") << QStringLiteral("channel") << false;
}

// Regression test: a task made through Shift and the editor was not linked to
// its programme, so a refresh that moved the programme left it behind. Kept
// as the programme gave it, it follows; with other times or another channel
// it is the user's own task and stays.
void TestGuideWindowFollow::shiftMadeTaskFollowsItsProgramme()
{
    QFETCH(QString, change);
    QFETCH(bool, follows);
    QFile::remove(QString::fromStdString(GuideTaskLinksPath()));
    OpenGuideWindow();
    selectCell(2, GuideNowModel::Next);
    WhenModalShown([&](QWidget* modal) {
        auto* editor = qobject_cast<TForm2*>(modal);
        if (!editor) {
            modal->close();
            return;
        }
        if (change == QStringLiteral("name"))
            editor->ui->Edit1->setText(QStringLiteral("My film.mpg"));
        else if (change == QStringLiteral("start"))
            editor->ui->DateTimePicker2->setTime(QTime(19, 55));
        else if (change == QStringLiteral("end"))
            editor->ui->DateTimePicker3->setTime(QTime(21, 5));
        else if (change == QStringLiteral("channel"))
            editor->ui->ComboBox1->setCurrentIndex(0);
        editor->ui->Button2->click();
    });
    QTest::keyClick(window()->Table(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(TaskCount, 1);
    const QDateTime startBefore = FromOleDate(TaskTable[1].StartTime);

    std::string error;
    const std::vector<GuideFixtureChannel> channels { { 1, "Alpha TV", true, alpha }, { 2, "Beta", true, betaMoved },
        { 3, "Gamma", false, {} } };
    QVERIFY2(WriteGuideFixture(GuideStorePath(), testNow, channels, testNow.toSecsSinceEpoch(), error), error.c_str());
    auto store = GuideStore::open(GuideStorePath(), error);
    QVERIFY2(store, error.c_str());
    QuietHost host;
    const RuleRunSummary summary = ApplyGuideRules(*store, host, testNow.toSecsSinceEpoch());
    QCOMPARE(TaskCount, 1);
    QCOMPARE(summary.moved, follows ? 1 : 0);
    if (follows) {
        QCOMPARE(FromOleDate(TaskTable[1].StartTime), QDateTime(testNow.date(), QTime(21, 0)));
        QCOMPARE(FromOleDate(TaskTable[1].EndTime), QDateTime(testNow.date(), QTime(22, 0)));
    } else {
        QCOMPARE(FromOleDate(TaskTable[1].StartTime), startBefore);
    }
}

// Regression test: a search whose first result was long made every line as
// wide as it and scrolled the list sideways, the lines cut without an
// ellipsis; a line is now as wide as the list and cut with one.
void TestGuideWindowFollow::longLinesAreCutNotScrolled()
{
    OpenGuideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    GuideProgrammeList* list = window()->List();
    const GuideEntry programme = list->Programmes().front();
    GuideEntry longOne = programme;
    longOne.title = std::string(400, 'W');
    list->SetProgrammes({ longOne, programme }, true, 0);
    QApplication::processEvents();
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(list->visualItemRect(list->item(0)).width() <= list->viewport()->width());
    QCOMPARE(list->visualItemRect(list->item(0)).width(), list->visualItemRect(list->item(1)).width());
    QVERIFY(list->visualItemRect(list->item(0)).height() >= list->fontMetrics().height());
}

void TestGuideWindowFollow::daysAreWrittenAsTheLanguageWritesThem_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("written");
    // Saturday 24 May 2031.
    QTest::newRow("English") << QStringLiteral("ENU") << QStringLiteral("Sat 24 May");
    QTest::newRow("Slovenian") << QStringLiteral("SLV") << QStringLiteral("sob. 24. 5.");
    QTest::newRow("Croatian") << QStringLiteral("HRV") << QStringLiteral("sub 24. 5.");
}

// Regression test: the day chooser and the day in a search's lines read
// "Sat 24. 5." in English too.
void TestGuideWindowFollow::daysAreWrittenAsTheLanguageWritesThem()
{
    QFETCH(QString, language);
    QFETCH(QString, written);
    setLanguage(language.toLatin1().constData());
    QCOMPARE(ShortDay(QDate(2031, 5, 24)), written);
    OpenGuideWindow();
    auto* day = window()->findChild<QComboBox*>(QStringLiteral("DayChoice"));
    QVERIFY(day->itemText(4).endsWith(written));
}

QTEST_MAIN(TestGuideWindowFollow)
#include "tst_guide_window_follow.moc"
