// Finding a channel in the task editor's channel box, offscreen: typing part
// of a name (any case, with or without its accents) in a list of 999
// channels, the group beside each name, a group chosen in the picker, the
// keys that pick, and the channel stored as its number in the list.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/MockClock.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "sched/SchedulerState.h"
#include "ui/ChannelPicker.h"
#include "ui/ChannelPickerPopup.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// The mock clock starts at 9:00 on this day in every test, so no result depends on the machine's
// own date.
const QDate testDay(2031, 3, 4);
// The order matters: the picker's group list shows "All" as entry 0 and then these four, so
// "Šport" is group 3.
const char* const groupNames[] = { "Slovenija", "Hrvatska", "Šport", "Film" };

// 999 channels, "Kanal 001" ... with a few real names among them, the groups in turn.
void fillChannelTable()
{
    // Channels are numbered from 1 and entry 0 is not filled. Every name, URL and group is written
    // again, which also undoes what an earlier test changed.
    ChannelCount = MaxChannels;
    for (int i = 1; i <= MaxChannels; ++i) {
        TChannelEntry& entry = ChannelTable[static_cast<size_t>(i)];
        entry.Name = QStringLiteral("Kanal %1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
        entry.URL = "udp://@239.0.0.1:" + std::to_string(1000 + i);
        // Channel 1 gets "Slovenija", 4 gets "Film" and 5 "Slovenija" again. The renamed channels
        // below keep the group of their position, for example (400 - 1) % 4 = 3, "Film".
        entry.Group = groupNames[(i - 1) % 4];
    }
    ChannelTable[17].Name = "ŠPORT Žurnal HD"; // group Slovenija
    ChannelTable[400].Name = "Sportklub 2"; // Film
    ChannelTable[503].Name = "HRT – Dnevnik Đakovo"; // Šport
    ChannelTable[998].Name = "Česká televize 24"; // Hrvatska
    ChannelTable[999].Name = "Sport Ženske"; // Šport
    ChannelTable[999].Group.clear(); // a channel in no group
}

Ui::TForm2& editorUi()
{
    return *Form2->ui;
}

// Valid only between initTestCase and cleanupTestCase, while Form2 exists.
TChannelBox* channelBox()
{
    return editorUi().ComboBox1;
}

// The names the picker lists, top to bottom, and the groups beside them.
QStringList listed(int column = 0)
{
    // Reads the model behind the list, so rows scrolled out of sight count too. Column 0 holds the
    // names, column 1 the groups.
    QStringList names;
    QAbstractItemModel* model = channelBox()->Picker()->List()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, column).data().toString();
    return names;
}

// Replaces the whole text by key events, as setText would not emit the line edit's textEdited
// signal.
void typeIntoBox(const QString& text)
{
    QLineEdit* edit = channelBox()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Letters beyond ASCII as a keyboard layout delivers them: a key event carrying the text.
    for (const QChar c : text) {
        // Letters such as "š" are outside Latin-1, so toLatin1() could not carry them; they take
        // the path with a hand-made event.
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers at once and does not take ownership, so events on the stack are fine
        // here.
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

} // namespace

// Drives the real editor through its channel box: a test opens the editor, types or clicks, then
// compares the picker's rows, the box's index or the stored task. The two windows are shared by
// all tests, while the channel table, clock, mode and language are set anew by init before each
// test and each data row.
class TestChannelPicker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test calls a "_data" slot first and then runs the test of the same name once for each
    // row, with init and cleanup around every row.
    void typingFiltersByPartOfTheName_data();
    void typingFiltersByPartOfTheName();
    void groupIsShownBesideEachName();
    void aGroupChosenInThePicker();
    void keysPickAndTheNumberIsStored_data();
    void keysPickAndTheNumberIsStored();
    void escapeAndLeavingKeepThePickedChannel();
    void aShortListDropsDownPlain();
    void pickerInEveryLanguage_data();
    void pickerInEveryLanguage();

private:
    void openForAdding();
    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<MockClock> m_clock;
    // Only supplies a path for the recording's file name; the folder is removed when the test
    // object goes.
    QTemporaryDir m_folder;
};

void TestChannelPicker::initTestCase()
{
    // The environment comes before the windows, and cleanupTestCase takes them down in the reverse
    // order.
    m_env = std::make_unique<GuiTestEnvironment>();
    CreateMainWindowAndEditor();
}

void TestChannelPicker::init()
{
    m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(9, 0)));
    // A stored task would otherwise carry over to the next row, and keysPickAndTheNumberIsStored
    // expects exactly one task at index 1.
    Recording = false;
    NextTask = 0;
    TaskCount = 0;
    fillChannelTable();
    AdvancedMode = true;
    // pickerInEveryLanguage leaves another language behind, and aGroupChosenInThePicker expects
    // the English "All". The texts change only when both windows are localized again.
    GUILng = "ENU";
    Form1->GUILocalize();
    Form2->GUILocalize();
    Form2->ApplyModeSwitch();
}

void TestChannelPicker::cleanup()
{
    // A failed check leaves its test early, perhaps with a message box or the editor still open.
    // The limit of 10 keeps a window that refuses to close from looping for ever.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    if (Form2->isVisible())
        Form2->reject();
    // Done while the mock clock is still in place, since the stored task may have left a wake set.
    CancelWake();
    m_clock.reset();
}

void TestChannelPicker::cleanupTestCase()
{
    DestroyMainWindowAndEditor();
    m_env.reset();
}

// Uses show() and not a modal loop, so control returns to the test, which then plays the user.
void TestChannelPicker::openForAdding()
{
    Form2->PrepareForAdding();
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    // Keyboard focus goes only to a widget in the active window, and the tests rely on setFocus in
    // the box and in Edit1.
    QApplication::setActiveWindow(Form2);
}

void TestChannelPicker::typingFiltersByPartOfTheName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain, in the middle") << "port" << QStringList { "ŠPORT Žurnal HD", "Sportklub 2", "Sport Ženske" };
    // Only names are searched: "Kanal 003" is in the group "Šport" and still must not appear. The
    // matches 17, 400 and 999 come in list order.
    QTest::newRow("accents typed, other case")
        << "šport" << QStringList { "ŠPORT Žurnal HD", "Sportklub 2", "Sport Ženske" };
    // Every word must occur in the name, so "Sportklub 2" and "Sport Ženske" drop out for lack of
    // "zurnal".
    QTest::newRow("two words, any order") << "zurnal SPORT" << QStringList { "ŠPORT Žurnal HD" };
    QTest::newRow("letter with a stroke") << "djakovo" << QStringList {};
    // Unicode has no decomposition of "đ" into "d" and a mark, so stripping accents alone would
    // not make this match. The row above fixes that it counts as "d", not "dj".
    QTest::newRow("d for đ") << "dakovo" << QStringList { "HRT – Dnevnik Đakovo" };
    QTest::newRow("ženske without accent") << "ZENSKE" << QStringList { "Sport Ženske" };
    QTest::newRow("ceska with accents typed") << "česká" << QStringList { "Česká televize 24" };
    // Nine names end in 99, from 099 to 899, and eight run from 990 to 997; channels 998 and 999
    // have other names.
    QTest::newRow("each word anywhere") << "99 kanal"
                                        << QStringList { "Kanal 099", "Kanal 199", "Kanal 299", "Kanal 399",
                                               "Kanal 499", "Kanal 599", "Kanal 699", "Kanal 799", "Kanal 899",
                                               "Kanal 990", "Kanal 991", "Kanal 992", "Kanal 993", "Kanal 994",
                                               "Kanal 995", "Kanal 996", "Kanal 997" };
    QTest::newRow("nothing matches") << "xyz" << QStringList {};
}

void TestChannelPicker::typingFiltersByPartOfTheName()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    openForAdding();
    typeIntoBox(typed);
    QVERIFY(channelBox()->PickerVisible());
    QCOMPARE(listed(), expected);
    // Typing picks nothing: the box still holds the first channel.
    QCOMPARE(channelBox()->currentIndex(), 0);
}

void TestChannelPicker::groupIsShownBesideEachName()
{
    openForAdding();
    typeIntoBox(QStringLiteral("sport"));
    // The rows are channels 17, 400 and 999; the last has no group, so its cell is empty.
    QCOMPARE(listed(1), (QStringList { "Slovenija", "Film", "" }));
    QTreeView* list = channelBox()->Picker()->List();
    QVERIFY(!list->isColumnHidden(1));
    // Beside the name, within the picker, wide enough for its longest group.
    const QRect name = list->visualRect(list->model()->index(0, 0));
    const QRect group = list->visualRect(list->model()->index(0, 1));
    QVERIFY(group.left() >= name.right());
    QVERIFY(group.right() <= list->viewport()->width());
    QVERIFY(group.width() >= list->fontMetrics().horizontalAdvance(QStringLiteral("Slovenija")));
    SaveScreenshot(channelBox()->Picker(), QStringLiteral("channel-picker-typed"));
}

void TestChannelPicker::aGroupChosenInThePicker()
{
    openForAdding();
    // The drop-down of a long list is the picker, with every channel and the groups.
    channelBox()->showPopup();
    ChannelPickerPopup* picker = channelBox()->Picker();
    QVERIFY(picker && picker->isVisible());
    QCOMPARE(picker->MatchCount(), MaxChannels);
    QComboBox* groups = picker->Groups();
    QVERIFY(groups->isVisible());
    QStringList groupItems;
    for (int i = 0; i < groups->count(); ++i)
        groupItems << groups->itemText(i);
    // The groups stand in the order in which they first occur in the channel table, not by
    // alphabet.
    QCOMPARE(groupItems, (QStringList { "All", "Slovenija", "Hrvatska", "Šport", "Film" }));

    // "Šport" chosen with the mouse: only its channels, in list order.
    groups->showPopup();
    QAbstractItemView* view = groups->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(3, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(picker->Group(), 3);
    QCOMPARE(picker->MatchCount(), 249); // 3, 7, ... 995; 999 has no group
    QCOMPARE(listed().first(), QStringLiteral("Kanal 003"));
    QVERIFY(listed(1).count(QStringLiteral("Šport")) == 249);
    SaveScreenshot(picker, QStringLiteral("channel-picker-group"));

    // Typing now looks in that group only.
    typeIntoBox(QStringLiteral("dnevnik"));
    QCOMPARE(listed(), QStringList { "HRT – Dnevnik Đakovo" });
    typeIntoBox(QStringLiteral("sport"));
    // Of the three matches, 17 is in "Slovenija", 400 in "Film" and 999 in no group.
    QCOMPARE(listed(), QStringList {}); // none of the sport channels is in the group "Šport"
    // Ctrl+PageUp: back to the group before, where two of them are.
    QTest::keyClick(channelBox()->lineEdit(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(picker->Group(), 2);
    QCOMPARE(listed(), QStringList {});
    // Two more steps go from group 2 over 1 to 0, "All". The typed text still filters there, so 3
    // channels are listed and not 999.
    QTest::keyClick(channelBox()->lineEdit(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(channelBox()->lineEdit(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(picker->Group(), 0);
    QCOMPARE(listed().size(), 3);
}

void TestChannelPicker::keysPickAndTheNumberIsStored_data()
{
    QTest::addColumn<QString>("typed");
    // The number of Down presses, or with byMouse the 0-based row that is clicked.
    QTest::addColumn<int>("downs");
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<int>("channel");
    QTest::newRow("Enter picks the first match") << "česka" << 0 << false << 998;
    QTest::newRow("Down, Down, Enter") << "sport" << 2 << false << 999;
    // The three matches are rows 0 to 2. Nine presses must stop at row 2, channel 999; a list that
    // wrapped round would be back at row 0, channel 17.
    QTest::newRow("Down past the end stays on the last") << "sport" << 9 << false << 999;
    QTest::newRow("a click picks") << "sport" << 1 << true << 400;
    QTest::newRow("the first of a long list") << "kanal" << 0 << false << 1;
}

void TestChannelPicker::keysPickAndTheNumberIsStored()
{
    QFETCH(QString, typed);
    QFETCH(int, downs);
    QFETCH(bool, byMouse);
    QFETCH(int, channel);
    openForAdding();
    typeIntoBox(typed);
    QLineEdit* edit = channelBox()->lineEdit();
    if (byMouse) {
        QTreeView* list = channelBox()->Picker()->List();
        const QRect row = list->visualRect(list->model()->index(downs, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    } else {
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QVERIFY(!channelBox()->PickerVisible());
    // The box counts from 0 and the channel table from 1, so channel 998 is index 997.
    QCOMPARE(channelBox()->currentIndex() + 1, channel);
    QCOMPARE(edit->text(), QString::fromStdString(ChannelTable[static_cast<size_t>(channel)].Name));
    QVERIFY(Form2->isVisible()); // Enter is not the dialog's OK

    // OK stores the channel's number in the list.
    editorUi().Edit1->setText(m_folder.filePath(QStringLiteral("picked.ts")));
    // Set up before the click on OK, because a modal box would hold up the test until something
    // answers it. A question is answered with Yes, any other modal window is closed.
    WhenModalShown([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Yes))
            box->button(QMessageBox::Yes)->click();
        else
            modal->close();
    });
    QTest::mouseClick(editorUi().Button2, Qt::LeftButton);
    QTRY_VERIFY(!Form2->isVisible());
    QCOMPARE(TaskCount, 1);
    QCOMPARE(TaskTable[1].Channel, channel);
}

void TestChannelPicker::escapeAndLeavingKeepThePickedChannel()
{
    openForAdding();
    // Index 399 is channel 400, "Sportklub 2", the name that must come back below.
    channelBox()->setCurrentIndex(399);
    QLineEdit* edit = channelBox()->lineEdit();
    typeIntoBox(QStringLiteral("kanal 5"));
    QVERIFY(channelBox()->PickerVisible());
    // Escape closes the picker alone; the dialog stays open and the typed part gives way to the
    // picked channel's name.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!channelBox()->PickerVisible());
    QVERIFY(Form2->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("Sportklub 2"));
    QCOMPARE(channelBox()->currentIndex(), 399);

    // Leaving the box with a part of a name changes nothing ...
    typeIntoBox(QStringLiteral("dnev"));
    editorUi().Edit1->setFocus();
    QTRY_VERIFY(!channelBox()->PickerVisible());
    QCOMPARE(channelBox()->currentIndex(), 399);
    QCOMPARE(edit->text(), QStringLiteral("Sportklub 2"));
    // ... a whole name, in any case and without its accents, picks its channel.
    typeIntoBox(QStringLiteral("ceska televize 24"));
    editorUi().Edit1->setFocus();
    QTRY_COMPARE(channelBox()->currentIndex(), 997);
    QCOMPARE(edit->text(), QStringLiteral("Česká televize 24"));
}

void TestChannelPicker::aShortListDropsDownPlain()
{
    // Cuts the table filled by init to its first three channels, before the editor opens.
    ChannelCount = 3;
    for (int i = 1; i <= 3; ++i)
        ChannelTable[static_cast<size_t>(i)].Group.clear();
    openForAdding();
    channelBox()->showPopup();
    QTRY_VERIFY(channelBox()->view()->isVisible());
    QVERIFY(!channelBox()->PickerVisible());
    channelBox()->hidePopup();
    // Typing still finds.
    typeIntoBox(QStringLiteral("nal 2"));
    // "nal" is in all three names, but "2" only in "Kanal 002".
    QCOMPARE(listed(), QStringList { "Kanal 002" });
    QVERIFY(channelBox()->Picker()->List()->isColumnHidden(1)); // no groups, no group column
}

void TestChannelPicker::pickerInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("all");
    QTest::newRow("English") << "ENU"
                             << "All";
    QTest::newRow("Slovenian") << "SLV"
                               << "Vse";
    QTest::newRow("Croatian") << "HRV"
                              << "Sve";
}

void TestChannelPicker::pickerInEveryLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, all);
    // Set before localizing, as both windows take their texts from it then.
    GUILng = language.toStdString();
    Form1->GUILocalize();
    Form2->GUILocalize();
    openForAdding();
    channelBox()->showPopup();
    QCOMPARE(channelBox()->Picker()->Groups()->itemText(0), all);
    // The picker opens right below the box, at least as wide as it.
    const QPoint below = channelBox()->mapToGlobal(QPoint(0, channelBox()->height()));
    // The point at the box's full height is the first one below it, so the picker neither covers
    // the box nor leaves a gap.
    QCOMPARE(channelBox()->Picker()->geometry().topLeft(), below);
    QVERIFY(channelBox()->Picker()->width() >= channelBox()->width());
    SaveScreenshot(Form2, QStringLiteral("channel-picker-editor-") + language);
}

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestChannelPicker)
#include "tst_channel_picker.moc"
