// The three windows' layouts, offscreen, in every language: each window's client size and each control's
// position and size against the designed tables, the captions fitting their controls, no control running
// into another, and the tab order.
//
// Tolerance: the layout is designed in pixels for an 8-point font whose captions are narrower than those
// of the fonts Linux desktops use. Where a caption does not fit, its field moves right (and may give the
// room back from its width), and the controls after it in the row follow: horizontally a control may
// therefore stand up to kHorizontalSlack pixels from its designed place and size; vertically nothing moves
// with the text, so kVerticalSlack holds there. A label sizes itself to its text: its left edge and the
// middle of its line are checked, and its text must end before the control it names. The window's client
// size is as designed, except for rows that Velnaro's own features add and for width that a caption needs
// (see checkWindow).
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

namespace {

constexpr int kHorizontalSlack = 16;
constexpr int kVerticalSlack = 4;

// One row of a window's table: the rectangle in its parent's client pixels (the group box for the
// transcoding controls). A label row has width 0: it sizes to its text, and its height (13, one line of
// the design font) gives the middle of its line.
struct Designed {
    const char* control;
    int x, y, width, height;
    // The control a label names, which its text must not reach.
    const char* field = nullptr;
    // A drop-down list of fixed items (codecs, power actions, languages), which must show the longest
    // of them uncut ("No video" in a 73-pixel box).
    bool itemsFit = false;
};

// The task list window, client area 538 x 260.
const Designed kMainWindow[] = {
    { "Label1", 8, 6, 0, 13 },
    { "StringGrid1", 8, 24, 442, 196 },
    { "Add", 456, 24, 75, 25 },
    { "Button4", 456, 56, 75, 25 },
    { "Remove", 456, 88, 75, 25 },
    { "Button5", 456, 120, 75, 25 },
    { "Button6", 456, 195, 75, 25 },
    { "Button3", 8, 228, 75, 25 },
    { "Label2", 112, 234, 0, 13, "Button1" },
    { "Button1", 295, 228, 75, 25 },
    { "Button2", 375, 228, 75, 25 },
};

// The task editor, client area 432 x 278; the transcoding group's controls are inside GroupBox1.
const Designed kEditor[] = {
    { "Label1", 8, 20, 0, 13, "Edit1" },
    { "Edit1", 56, 16, 337, 21 },
    { "Button1", 400, 14, 24, 24 },
    { "Label6", 8, 52, 0, 13, "ComboBox1" },
    { "ComboBox1", 56, 48, 281, 21 },
    { "Label12", 346, 52, 0, 13, "ComboBox7" },
    { "ComboBox7", 384, 48, 41, 21 },
    { "Label2", 8, 84, 0, 13, "DateTimePicker1" },
    { "DateTimePicker1", 56, 80, 369, 21 },
    { "Label3", 8, 116, 0, 13, "DateTimePicker2" },
    { "DateTimePicker2", 56, 112, 73, 21 },
    { "Label4", 138, 116, 0, 13, "DateTimePicker3" },
    { "DateTimePicker3", 176, 112, 73, 21 },
    { "Label5", 256, 116, 0, 13, "DateTimePicker4" },
    { "DateTimePicker4", 308, 112, 73, 21 },
    { "GroupBox1", 8, 144, 417, 89 },
    { "Button2", 114, 244, 75, 25 },
    { "Button3", 242, 244, 75, 25 },
    { "Label7", 8, 28, 0, 13, "ComboBox2" },
    { "ComboBox2", 48, 24, 73, 21, nullptr, true },
    { "CheckBox2", 8, 26, 57, 17 },
    { "Label9", 136, 28, 0, 13, "ComboBox4" },
    { "ComboBox4", 212, 24, 65, 21 },
    { "CheckBox1", 300, 26, 97, 17 },
    { "Label8", 8, 60, 0, 13, "ComboBox3" },
    { "ComboBox3", 48, 56, 73, 21, nullptr, true },
    { "CheckBox3", 8, 58, 57, 17 },
    { "Label10", 136, 60, 0, 13, "ComboBox5" },
    { "ComboBox5", 212, 56, 65, 21 },
    { "Label11", 300, 60, 0, 13, "ComboBox6" },
    { "ComboBox6", 356, 56, 41, 21 },
};

// The settings dialog, client area 444 x 220. Its labels have designed sizes too, but they size to their
// text like every label.
const Designed kSettings[] = {
    { "Label2", 8, 20, 0, 13, "Edit1" },
    { "Edit1", 102, 16, 303, 21 },
    { "Button1", 412, 14, 24, 24 },
    { "Label1", 8, 52, 0, 13, "Edit2" },
    { "Edit2", 102, 48, 303, 21 },
    { "Button2", 412, 46, 24, 24 },
    { "Label4", 8, 84, 0, 13, "ComboBox2" },
    { "ComboBox2", 102, 80, 125, 21, nullptr, true },
    { "CheckBox4", 252, 84, 185, 17 },
    { "CheckBox1", 102, 112, 147, 17 },
    { "CheckBox2", 252, 112, 185, 17 },
    { "Label3", 8, 140, 0, 13, "ComboBox1" },
    { "ComboBox1", 102, 136, 125, 21, nullptr, true },
    { "CheckBox3", 252, 140, 113, 17 },
    { "Bevel1", 8, 168, 429, 9 },
    { "Button3", 118, 184, 75, 25 },
    { "Button4", 250, 184, 75, 25 },
};

// The rows that Velnaro's own features add to a window, one line each: the window, what the row holds and
// how many pixels it adds to the client height. A window is exactly as tall as designed plus its rows here:
// a window grown by mistake (or by a row not listed) fails, and so does one whose added row went away.
struct AddedRow {
    const char* window;
    const char* feature;
    int height;
};
const AddedRow kAddedRows[] = {
    { "TForm2", "the repeat days", 30 },
    { "TForm3", "the padding (start early, end late)", 32 },
    { "TForm3", "how many recordings may run at once", 32 },
    { "TForm3", "the programme guide: its address, where it comes from, the update button", 56 },
};

int addedHeight(const QString& window)
{
    int height = 0;
    for (const AddedRow& row : kAddedRows)
        if (window == QLatin1String(row.window))
            height += row.height;
    return height;
}

struct Language {
    const char* name;
    const char* code;
};
const Language kLanguages[] = { { "English", "ENU" }, { "Slovenian", "SLV" }, { "Croatian", "HRV" } };

// Rows that fail today for a known fault that is being mended elsewhere: (window, control, language); the
// window's own name stands for its client size, "overlap" for the overlap check. Each is an expected
// failure, so a row that starts to pass (XPASS) fails the test: then remove it from this list.
struct Awaited {
    const char* window;
    const char* control;
    const char* language;
    const char* reason;
};
// None today: the settings dialog's padding row and its growth for a long caption are accepted by
// checkWindow's rules for added rows and needed width; the deinterlace box fits its caption.
const std::vector<Awaited> kAwaited = {};

const Awaited* awaited(const QString& window, const QString& control, const QString& language)
{
    for (const Awaited& row : kAwaited)
        if (window == QLatin1String(row.window) && control == QLatin1String(row.control)
            && language.startsWith(QLatin1String(row.language)))
            return &row;
    return nullptr;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The width a caption needs: a label's or a check box's size hint; for a push button its text and a small
// margin (its size hint holds the style's minimum button width, not what the text needs).
int captionWidth(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->fontMetrics().horizontalAdvance(button->text()) + 6;
    return widget->sizeHint().width();
}

// What is wrong with one control against its row, or empty.
// slack: how far the control may stand from its designed place and size, horizontally.
QString controlProblem(QWidget* window, QWidget* control, const Designed& row, int slack)
{
    const QRect actual = control->geometry();
    QStringList problems;
    if (row.width == 0) {
        // A label: its left edge, the middle of its line, and its text in front of its field.
        const int designedMiddle = row.y + row.height / 2;
        if (std::abs(actual.x() - row.x) > slack)
            problems << QStringLiteral("left %1, designed %2").arg(actual.x()).arg(row.x);
        if (std::abs(actual.center().y() - designedMiddle) > kVerticalSlack)
            problems << QStringLiteral("middle %1, designed %2").arg(actual.center().y()).arg(designedMiddle);
        if (actual.width() < captionWidth(control))
            problems << QStringLiteral("text needs %1 px, has %2").arg(captionWidth(control)).arg(actual.width());
        if (row.field) {
            const QWidget* field = window->findChild<QWidget*>(QLatin1String(row.field));
            const int textEnd = actual.x() + captionWidth(control);
            if (!field)
                problems << QStringLiteral("no %1").arg(QLatin1String(row.field));
            else if (textEnd > field->x() - 2)
                problems << QStringLiteral("text ends at %1, touching %2 at %3")
                                .arg(textEnd)
                                .arg(QLatin1String(row.field))
                                .arg(field->x());
        }
    } else {
        const QRect designed(row.x, row.y, row.width, row.height);
        if (std::abs(actual.x() - designed.x()) > slack || std::abs(actual.width() - designed.width()) > slack
            || std::abs(actual.y() - designed.y()) > kVerticalSlack
            || std::abs(actual.height() - designed.height()) > kVerticalSlack)
            problems << QStringLiteral("at %1, designed %2").arg(rectText(actual), rectText(designed));
        // A check box's or button's caption is not cut.
        if (const auto* button = qobject_cast<QAbstractButton*>(control);
            button && actual.width() < captionWidth(control))
            problems << QStringLiteral("caption \"%1\" needs %2 px, has %3")
                            .arg(button->text())
                            .arg(captionWidth(control))
                            .arg(actual.width());
        // The list's size hint is its longest item with the arrow and the frame.
        if (row.itemsFit && actual.width() < control->sizeHint().width())
            problems << QStringLiteral("its longest item needs %1 px, has %2")
                            .arg(control->sizeHint().width())
                            .arg(actual.width());
    }
    return problems.join(QStringLiteral("; "));
}

// Checks one window against its table. A row that waits for a known mend is an expected failure of its
// own; every other deviation is reported together in one failure.
//
// Velnaro's own features add rows to the dialogs (kAddedRows): the client area is then taller than
// designed by exactly their height, `extra`, and the designed controls below the added rows move down by
// exactly `extra` while those above stay where they were designed. The window may be
// wider than designed only where a caption would be cut otherwise (one that reaches past the right margin
// from its designed place), by what that caption needs; its controls may then move by that much more.
void checkWindow(QWidget* window, const QSize& client, const Designed* rows, size_t count, const QString& language)
{
    const QString windowName = window->objectName();
    QStringList problems;
    auto report = [&](const QString& control, const QString& problem) {
        const QString text = QStringLiteral("%1 (%2): %3: %4").arg(windowName, language, control, problem);
        if (const Awaited* known = awaited(windowName, control, language)) {
            QEXPECT_FAIL("", known->reason, Continue);
            QVERIFY2(problem.isEmpty(), qPrintable(text));
        } else if (!problem.isEmpty()) {
            problems << text;
        }
    };
    constexpr int rightMargin = 7;
    int captionsNeed = 0; // how far the widest caption reaches past the right margin
    for (size_t i = 0; i < count; ++i)
        if (const auto* control = window->findChild<QWidget*>(QLatin1String(rows[i].control));
            control && (qobject_cast<const QLabel*>(control) || qobject_cast<const QCheckBox*>(control)))
            captionsNeed = std::max(captionsNeed, rows[i].x + captionWidth(control) - (client.width() - rightMargin));
    const int wider = window->width() - client.width();
    const int extra = window->height() - client.height();
    const int added = addedHeight(windowName);
    const bool sizeFits = extra == added && (wider == 0 || (wider > 0 && wider <= captionsNeed + kHorizontalSlack));
    report(windowName,
        sizeFits ? QString()
                 : QStringLiteral("client area %1x%2, designed %3x%4 with %5 px of added rows (the captions need "
                                  "%6 px more width)")
                       .arg(window->width())
                       .arg(window->height())
                       .arg(client.width())
                       .arg(client.height())
                       .arg(added)
                       .arg(std::max(0, captionsNeed)));
    const int slack = kHorizontalSlack + std::max(0, wider);
    int lowestStaying = -1; // the lowest designed top of a control that stayed
    int highestMoved = std::numeric_limits<int>::max(); // the highest designed top of one that moved down
    for (size_t i = 0; i < count; ++i) {
        Designed row = rows[i];
        auto* control = window->findChild<QWidget*>(QLatin1String(row.control));
        if (!control) {
            report(QLatin1String(row.control), QStringLiteral("missing"));
            continue;
        }
        // A control of the window itself (not of the group box, which moves it) below an added row.
        const int designedMiddle = row.y + row.height / 2;
        const int middle = control->geometry().center().y();
        if (extra > 0 && control->parentWidget() == window
            && std::abs(middle - designedMiddle - extra) < std::abs(middle - designedMiddle)) {
            highestMoved = std::min(highestMoved, row.y);
            row.y += extra;
        } else if (control->parentWidget() == window) {
            lowestStaying = std::max(lowestStaying, row.y);
        }
        report(QLatin1String(row.control), controlProblem(window, control, row, slack));
    }
    if (lowestStaying >= highestMoved)
        problems << QStringLiteral("%1 (%2): a control designed at top %3 moved down by %4, one at %5 stayed")
                        .arg(windowName, language)
                        .arg(highestMoved)
                        .arg(extra)
                        .arg(lowestStaying);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The part of a control the user sees: a label's text (a label's widget may be wider than its text and
// reach under the next control without showing anything there), every other control's whole rectangle.
QRect extent(const QWidget* control)
{
    if (qobject_cast<const QLabel*>(control))
        return QRect(control->pos(), QSize(std::min(control->width(), captionWidth(control)), control->height()));
    return control->geometry();
}

// Every visible control of the window lies inside its parent (the window or the group box) and overlaps
// no sibling: a control that a caption pushed into another is a layout fault whatever the tolerance says.
void checkNoOverlap(QWidget* window, const QString& language)
{
    QStringList problems;
    std::vector<QWidget*> parents { window };
    for (auto* group : window->findChildren<QGroupBox*>())
        parents.push_back(group);
    for (QWidget* parent : parents) {
        std::vector<QWidget*> children;
        for (auto* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(window) && !child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
                children.push_back(child);
        for (size_t i = 0; i < children.size(); ++i) {
            const QRect one = extent(children[i]);
            if (!parent->rect().contains(one))
                problems << QStringLiteral("%1 %2 leaves %3")
                                .arg(children[i]->objectName(), rectText(one), parent->objectName());
            for (size_t j = i + 1; j < children.size(); ++j) {
                const QRect other = extent(children[j]);
                if (one.intersects(other))
                    problems << QStringLiteral("%1 %2 overlaps %3 %4")
                                    .arg(children[i]->objectName(), rectText(one), children[j]->objectName(),
                                        rectText(other));
            }
        }
    }
    const QString problem = problems.isEmpty()
        ? QString()
        : QStringLiteral("%1 (%2): %3").arg(window->objectName(), language, problems.join(QStringLiteral("; ")));
    if (const Awaited* known = awaited(window->objectName(), QStringLiteral("overlap"), language))
        QEXPECT_FAIL("", known->reason, Continue);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The controls (children of the window or of a group box in it) that Tab visits from first, in order, once
// round the window, as far as the table lists them (controls that Velnaro's own features add may come
// between them). A control takes the focus through an inner widget (a time box's line edit) or itself;
// with onlyEnabled, what Tab skips (hidden or disabled controls) is left out.
QStringList tabChain(QWidget* window, QWidget* first, bool onlyEnabled, const Designed* rows, size_t count)
{
    auto designed = [rows, count](const QString& name) {
        return std::any_of(rows, rows + count, [&](const Designed& row) { return name == QLatin1String(row.control); });
    };
    auto controlOf = [window](QWidget* widget) -> QWidget* {
        while (widget && widget->parentWidget() != window && !qobject_cast<QGroupBox*>(widget->parentWidget()))
            widget = widget->parentWidget();
        return widget;
    };
    QStringList chain;
    QWidget* widget = first;
    int steps = 0;
    do {
        QWidget* control = controlOf(widget);
        const bool takesTab = (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
        if (control && takesTab && control->isVisibleTo(window) && (!onlyEnabled || widget->isEnabled())
            && designed(control->objectName()) && (chain.isEmpty() || chain.last() != control->objectName()))
            chain << control->objectName();
        widget = widget->nextInFocusChain();
    } while (widget && widget != first && ++steps < 1000);
    return chain;
}

} // namespace

class TestFormGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void mainWindow_data();
    void mainWindow();
    void editor_data();
    void editor();
    void settings_data();
    void settings();
    void editorTabOrder_data();
    void editorTabOrder();
    void mainWindowAndSettingsTabOrder();

private:
    void applyLanguage(const QString& code, bool advanced);
    std::unique_ptr<GuiTestEnvironment> m_env;
};

void TestFormGeometry::initTestCase()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    const QString channels = m_env->root() + QStringLiteral("/tv.m3u");
    QFile list(channels);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXTINF:0,TV 1\nudp://@239.1.1.1:1234\n");
    list.close();
    // A configured program: the settings dialog does not open by itself at start-up.
    {
        QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
        store.setValue(QStringLiteral("VLCLocation"), QStringLiteral("/usr/bin/vlc"));
        store.setValue(QStringLiteral("ChannelFile"), channels);
        store.setValue(QStringLiteral("GUILng"), QStringLiteral("ENU"));
    }
    CreateMainWindowAndEditor();
    Form3 = new TForm3;
    Form3->FormCreate();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestFormGeometry::cleanupTestCase()
{
    delete Form3;
    Form3 = nullptr;
    DestroyMainWindowAndEditor();
    m_env.reset();
}

void TestFormGeometry::init()
{
    applyLanguage(QStringLiteral("ENU"), false);
}

// As the settings dialog's OK does: the new language and mode applied to all three windows.
void TestFormGeometry::applyLanguage(const QString& code, bool advanced)
{
    GUILng = code.toStdString();
    AdvancedMode = advanced;
    Form1->GUILocalize();
    Form2->GUILocalize();
    Form3->GUILocalize();
    Form2->ApplyModeSwitch();
}

void TestFormGeometry::mainWindow_data()
{
    QTest::addColumn<QString>("code");
    for (const Language& language : kLanguages)
        QTest::newRow(language.name) << QString::fromLatin1(language.code);
}

void TestFormGeometry::mainWindow()
{
    QFETCH(QString, code);
    applyLanguage(code, false);
    const QString language = QString::fromLatin1(QTest::currentDataTag());
    checkWindow(Form1, QSize(538, 260), kMainWindow, std::size(kMainWindow), language);
    checkNoOverlap(Form1, language);
}

void TestFormGeometry::editor_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("advanced");
    for (const Language& language : kLanguages) {
        QTest::addRow("%s, simple", language.name) << QString::fromLatin1(language.code) << false;
        QTest::addRow("%s, advanced", language.name) << QString::fromLatin1(language.code) << true;
    }
}

void TestFormGeometry::editor()
{
    QFETCH(QString, code);
    QFETCH(bool, advanced);
    applyLanguage(code, advanced);
    const QString language = QString::fromLatin1(QTest::currentDataTag());
    bool shown = false;
    // Measured while the dialog is up, as the user sees it.
    WhenModalShown([&](QWidget* modal) {
        shown = modal == Form2;
        if (shown) {
            checkWindow(Form2, QSize(432, 278), kEditor, std::size(kEditor), language);
            checkNoOverlap(Form2, language);
        }
        modal->close();
    });
    Form1->AddClick();
    QVERIFY(shown);
}

void TestFormGeometry::settings_data()
{
    mainWindow_data();
}

void TestFormGeometry::settings()
{
    QFETCH(QString, code);
    applyLanguage(code, false);
    const QString language = QString::fromLatin1(QTest::currentDataTag());
    bool shown = false;
    WhenModalShown([&](QWidget* modal) {
        shown = modal == Form3;
        if (shown) {
            checkWindow(Form3, QSize(444, 220), kSettings, std::size(kSettings), language);
            checkNoOverlap(Form3, language);
        }
        modal->close();
    });
    Form1->ui->Button3->click();
    QVERIFY(shown);
}

void TestFormGeometry::editorTabOrder_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QStringList>("group");
    // The transcoding group's controls that the mode shows, enabled as a new task of the first file type has
    // them, from the top left.
    QTest::newRow("simple") << false << QStringList { "CheckBox2", "CheckBox3" };
    QTest::newRow("advanced") << true << QStringList { "ComboBox2", "ComboBox3" };
}

void TestFormGeometry::editorTabOrder()
{
    QFETCH(bool, advanced);
    QFETCH(QStringList, group);
    applyLanguage(QStringLiteral("ENU"), advanced);
    QStringList chain;
    QStringList groupChain;
    WhenModalShown([&](QWidget* modal) {
        if (modal == Form2) {
            chain = tabChain(Form2, Form2->ui->Edit1, true, kEditor, std::size(kEditor));
            // The group's controls in the order Tab reaches them, enabled or not.
            for (const QString& name : tabChain(Form2, Form2->ui->Edit1, false, kEditor, std::size(kEditor)))
                if (Form2->ui->GroupBox1->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
                    groupChain << name;
        }
        modal->close();
    });
    Form1->AddClick();
    // Name box, ">>", date, start, end, duration, OK, Cancel, channel box, the group's controls, audio track.
    const QStringList expected = QStringList { "Edit1", "Button1", "DateTimePicker1", "DateTimePicker2",
        "DateTimePicker3", "DateTimePicker4", "Button2", "Button3", "ComboBox1" }
        + group + QStringList { "ComboBox7" };
    QCOMPARE(chain, expected);
    // Disabled or not, every control of the group comes between the channel box and the audio track box,
    // top row before bottom row.
    const QStringList rows = advanced
        ? QStringList { "ComboBox2", "ComboBox4", "CheckBox1", "ComboBox3", "ComboBox5", "ComboBox6" }
        : QStringList { "CheckBox2", "ComboBox4", "CheckBox3", "ComboBox5" };
    QCOMPARE(groupChain, rows);
}

void TestFormGeometry::mainWindowAndSettingsTabOrder()
{
    // The order the tables list them in: reading order.
    QCOMPARE(tabChain(Form1, Form1->ui->StringGrid1, false, kMainWindow, std::size(kMainWindow)),
        (QStringList {
            "StringGrid1", "Add", "Button4", "Remove", "Button5", "Button6", "Button3", "Button1", "Button2" }));
    QStringList chain;
    WhenModalShown([&](QWidget* modal) {
        if (modal == Form3)
            chain = tabChain(Form3, Form3->ui->Edit1, false, kSettings, std::size(kSettings));
        modal->close();
    });
    Form1->ui->Button3->click();
    QCOMPARE(chain,
        (QStringList { "Edit1", "Button1", "Edit2", "Button2", "ComboBox2", "CheckBox4", "CheckBox1", "CheckBox2",
            "ComboBox1", "CheckBox3", "Button3", "Button4" }));
}

QTEST_MAIN(TestFormGeometry)
#include "tst_form_geometry.moc"
