#pragma once

// The task editor (Form2) opened from the main window, and the answers to its modal windows, for the
// editor's GUI test files.

#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "gui/UserInput.h"
#include "mock/MockClock.h"

#include "components/ExtComDlg.h"
#include "core/ChannelList.h"
#include "core/FileTypes.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/PlayerCommand.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

// Answers the next modal window that matches, while this object lives. A window the action leaves open is
// cancelled, so that a failed check cannot hang the test.
class WhenShown {
public:
    WhenShown(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action)
    {
        m_timer.setInterval(15);
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, match, action] {
            QWidget* modal = QApplication::activeModalWidget();
            // Never hang: past the deadline, whatever modal window is up
            // (one the test did not expect) is closed and the test goes on to fail.
            if (m_elapsed.elapsed() > deadlineMs) {
                m_timer.stop();
                qWarning("WhenShown: the expected window did not come up within %d ms", deadlineMs);
                if (modal)
                    modal->close();
                return;
            }
            if (!modal || !modal->isVisible() || !match(modal))
                return;
            m_timer.stop();
            seen = true;
            action(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    bool seen = false;

private:
    static constexpr int deadlineMs = 20000;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

inline bool isEditor(QWidget* widget)
{
    return widget == Form2;
}

inline bool isMessageBox(QWidget* widget)
{
    return qobject_cast<QMessageBox*>(widget) != nullptr;
}

inline bool isFileDialog(QWidget* widget)
{
    return qobject_cast<QFileDialog*>(widget) != nullptr;
}

inline Ui::TForm2& editorUi()
{
    return *Form2->ui;
}

// Opens the editor with a main-window button (Add or Edit) and runs action while it is shown; true when
// the editor was shown.
inline bool withEditor(void (TForm1::*open)(), const std::function<void()>& action)
{
    WhenShown answer(isEditor, [&](QWidget*) { action(); });
    (Form1->*open)();
    return answer.seen;
}

// Types into an editable combo box's text as a user does.
inline void typeInto(QComboBox* combo, const QString& text)
{
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(combo->lineEdit(), text);
}

inline bool isProblemsBox(QWidget* widget)
{
    return isMessageBox(widget) && widget->objectName() == QLatin1String("TaskProblemsBox");
}

// The text of the last box of the task check that pressOk answered.
inline QString lastProblems;

// Presses OK; returns the text of the error box it showed, or an empty text when none came up. The box of
// the task check (the test's folders need not exist) is answered Yes on the way, as `answer` says.
inline QString pressOk(QMessageBox::StandardButton answerProblems = QMessageBox::Yes)
{
    QString message;
    lastProblems.clear();
    auto errorBox = [answerProblems](QWidget* widget) {
        if (isProblemsBox(widget)) {
            lastProblems = static_cast<QMessageBox*>(widget)->text();
            static_cast<QMessageBox*>(widget)->button(answerProblems)->click();
            return false;
        }
        return isMessageBox(widget);
    };
    WhenShown answer(errorBox, [&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    QTest::mouseClick(editorUi().Button2, Qt::LeftButton);
    return message;
}

// Browses with ">>": picks type `typeIndex` (1-based in the list shown) in the save dialog and confirms
// (or cancels).
inline void browseAndPick(int typeIndex, bool confirm = true)
{
    WhenShown answer(isFileDialog, [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        if (typeIndex > 0)
            PickFromList(dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), typeIndex - 1);
        if (confirm)
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        else
            dialog->reject();
    });
    QTest::mouseClick(editorUi().Button1, Qt::LeftButton);
    QVERIFY(answer.seen);
}

// A task as the editor stores one, with the bitrates it proposes.
inline TTaskRecord makeTask(const QString& name, const QDateTime& start, int minutes, int fileType = 1, int channel = 1)
{
    TTaskRecord task = TestTaskLasting(name.toStdString(), start, 60LL * minutes, fileType, channel);
    task.VideoBitrate = 4096;
    task.AudioBitrate = 192;
    task.AudioChannels = 2;
    return task;
}

inline QStringList gridTexts()
{
    QStringList texts;
    for (int row = 1; row < Form1->GridRowCount(); ++row)
        for (int column = 0; column < 6; ++column)
            texts << Form1->GridCell(column, row);
    return texts;
}

inline bool sameRecord(const TTaskRecord& a, const TTaskRecord& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline QString langText(int offset)
{
    return QString::fromStdString(GetLangString(LanguageBase + offset));
}

inline const QDate testDay(2031, 5, 20);

// What the test files of these windows share: the set-up and clean-up of each test and the helpers
// that reach the windows.
class TaskEditorFixture {
protected:
    void setUpCase();
    void setUp();
    void tearDown();
    void tearDownCase();

    GuiTestEnvironment m_env;
    QTemporaryDir m_recordings;
    std::unique_ptr<MockClock> m_clock;
};

inline void TaskEditorFixture::setUpCase()
{
    QVERIFY(m_recordings.isValid());
    CreateMainWindowAndEditor();
}

inline void TaskEditorFixture::setUp()
{
    // The clock stands in 2031, so a wake armed by the scheduler never comes due during the test.
    m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(9, 0)));
    Recording = false;
    NextTask = 0;
    TaskCount = 0;
    Form1->SetGridRowCount(2);
    for (int column = 0; column < 6; ++column)
        Form1->SetGridCell(column, 1, QString());
    Form1->SetNoSelection();

    ChannelCount = 3;
    ChannelTable[1] = { "Alpha TV", "udp://@239.0.0.1:1234" };
    ChannelTable[2] = { "Beta", "udp://@239.0.0.2:1234" };
    ChannelTable[3] = { "Gamma", "udp://@239.0.0.3:1234" };

    AdvancedMode = false;
    GUILng = "ENU";
    Form1->GUILocalize();
    Form2->GUILocalize();
    Form2->ApplyModeSwitch();
    Form2->ESaveDialog1->FilterIndex = 1;
    AudioOnlyType = false;
    editorUi().ComboBox7->setEnabled(true);
    editorUi().Label12->setEnabled(true);
    editorUi().DateTimePicker4->setTime(QTime(1, 0));
}

inline void TaskEditorFixture::tearDown()
{
    CancelWake();
    m_clock.reset();
}

inline void TaskEditorFixture::tearDownCase()
{
    DestroyMainWindowAndEditor();
}
