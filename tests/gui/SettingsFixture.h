#pragma once

// The settings dialog (Form3) beside the main window and the editor, and the answers to modal windows,
// for the settings dialog's GUI test files.

#include "gui/GuiTestSupport.h"
#include "mock/SilentServer.h"
#include "mock/ZipFixture.h"

#include "components/ExtComDlg.h"
#include "core/ChannelList.h"
#include "core/ChannelUpdate.h"
#include "core/FileTypes.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"
#include "platform/HttpFtpTransfer.h"
#include "platform/SpecialFolders.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include "ui_Unit1.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

inline QString describe(const QWidget* window)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(window->metaObject()->className()), window->windowTitle(), window->objectName());
}

// Answers a modal window the test opens: polls every 20 ms until a window that matches is the top modal
// window, then runs the action on it. A window the action leaves open is cancelled, so that a failed step
// cannot leave its exec() waiting. The watch ends with this object, or after timeoutMs with a warning
// (the caller checks `seen`); the guard below closes a window that comes up later still.
class ModalAnswer {
public:
    ModalAnswer(const char* what, std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action,
        int timeoutMs = 10000)
    {
        m_elapsed.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, what, match, action, timeoutMs] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && match(modal)) {
                m_timer.stop();
                seen = true;
                action(modal);
                if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
                    qWarning("ModalAnswer: %s stayed open after its answer; cancelling it", what);
                    dialog->reject();
                }
            } else if (m_elapsed.elapsed() > timeoutMs) {
                m_timer.stop();
                qWarning("ModalAnswer: %s did not come up within %d ms", what, timeoutMs);
            }
        });
        m_timer.start();
    }
    bool seen = false;

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

// No modal window may stay up for good. The guard looks at the top modal window every 100 ms; one that has
// been on top for limitMs (an error box nobody expected, a dialog an answer missed) is listed in `closed`
// and cancelled, so that the exec() waiting for it returns and the test fails naming it instead of hanging
// until ctest kills it.
class ModalGuard {
public:
    explicit ModalGuard(int limitMs = 10000)
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this, limitMs] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                m_top = nullptr;
                return;
            }
            if (modal != m_top) {
                m_top = modal;
                m_since.start();
                return;
            }
            if (m_since.elapsed() < limitMs)
                return;
            const QString name = describe(modal);
            if (!closed.contains(name)) {
                closed << name;
                qWarning("ModalGuard: %s was on top for %d ms; closing it", qPrintable(name), limitMs);
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_timer.start();
    }
    QStringList closed;

private:
    QTimer m_timer;
    QPointer<QWidget> m_top;
    QElapsedTimer m_since;
};

inline QString storedValue(const char* name)
{
    QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
    const QVariant value = store.value(QLatin1String(name));
    return value.isValid() ? value.toString() : QStringLiteral("(none)");
}

inline QString langText(int number)
{
    return QString::fromStdString(GetLangString(number));
}

// Every control with a Tag in the window shows the text of that language.
inline QStringList wrongCaptions(QWidget* window, int base)
{
    QStringList wrong;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const int tag = widget->property("Tag").toInt();
        if (tag == 0 || widget->inherits("QTableWidget") || widget->inherits("QGroupBox"))
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else
            continue;
        // The record button reads "Stop" while a recording runs.
        if (text != langText(base + tag))
            wrong << widget->objectName() + QStringLiteral(": ") + text;
    }
    return wrong;
}

inline bool isSettingsDialog(QWidget* window)
{
    return window == Form3;
}

// What the test files of these windows share: the set-up and clean-up of each test and the helpers
// that reach the windows.
class SettingsFixture {
protected:
    void setUp();
    void tearDown();

    // Writes the settings file the next start reads.
    void writeSettings(const QMap<QString, QVariant>& values);
    // Creates the three windows as the program does.
    void startProgram();
    // Opens the dialog from the main window's button; action runs while it is up.
    void withDialog(const std::function<void(Ui::TForm3*)>& action);

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<ModalGuard> m_guard;
    QString m_channelFile;
};

inline void SettingsFixture::setUp()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    m_guard = std::make_unique<ModalGuard>();
    ResetSettings();
    ChannelCount = 0;
    ChannelListPath.clear();
    m_channelFile = m_env->root() + QStringLiteral("/tv.m3u");
    QFile file(m_channelFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXTINF:0,TV 1\nudp://239.1.1.1:1234\n");
}

inline void SettingsFixture::tearDown()
{
    const QStringList closed = m_guard ? m_guard->closed : QStringList();
    m_guard.reset();
    // Windows a failing test may have left (no exec() waits on them any more).
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    SetUpdateQuestion(nullptr);
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    m_env.reset();
    QVERIFY2(closed.isEmpty(),
        qPrintable(QStringLiteral("left open, closed by the guard: ") + closed.join(QStringLiteral(", "))));
}

inline void SettingsFixture::writeSettings(const QMap<QString, QVariant>& values)
{
    QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
}

inline void SettingsFixture::startProgram()
{
    Form1 = new TForm1;
    Form1->FormCreate({});
    Form2 = new TForm2;
    Form2->FormCreate();
    Form3 = new TForm3;
    Form3->FormCreate();
}

inline void SettingsFixture::withDialog(const std::function<void(Ui::TForm3*)>& action)
{
    ModalAnswer answer("the settings dialog", isSettingsDialog, [&](QWidget*) {
        action(Form3->ui.get());
        // Whatever the action did, the dialog must not stay up.
        if (Form3->isVisible())
            Form3->ui->Button4->click();
    });
    Form1->ui->Button3->click();
    QVERIFY(answer.seen);
    QVERIFY(!Form3->isVisible());
}
