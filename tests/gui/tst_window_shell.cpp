// What a user sees around the windows, offscreen: the program's icon in the
// window and the tray, the tray's kind decided as Qt decides it (a private
// session bus with a stand-in watcher), Qt's own texts in the interface
// language, the start-up messages in that language, the wake notice, and
// dialogs and boxes that belong to the main window.
#include "gui/GuiTestSupport.h"
#include "gui/TestFiles.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "platform/TrayKind.h"
#include "sched/SchedulerState.h"
#include "sched/WakeNotice.h"
#include "ui/DialogsOnDemand.h"
#include "ui/GuiResources.h"
#include "ui/TagCaptions.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <memory>

// A stand-in StatusNotifierWatcher: only the property Qt asks for.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    explicit FakeWatcher(bool host)
        : m_host(host)
    {
    }
    bool hostRegistered() const { return m_host; }

private:
    bool m_host;
};

class WindowShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void iconHasTheProgramsPixels();
    void iconDrawnInEverySizeAsked();
    void trayKindAsQtDecidesIt_data();
    void trayKindAsQtDecidesIt();
    void qtTextsFollowTheLanguageAtOnce();
    void startUpMessagesInTheLanguage_data();
    void startUpMessagesInTheLanguage();
    void wakeNoticeOncePerCause();
    void wakeNoticeShowsTheCommandWhole();
    void wakeNoticeFollowsTheFirstRunSettings();
    void dialogsBelongToTheMainWindow();
    void dialogsAreMadeWhenFirstOpened();
    void boxesDoNotHideEachOther();
    void settingsKeepTheirGeometryWhereCaptionsFit_data();
    void settingsKeepTheirGeometryWhereCaptionsFit();

private:
    void writeSettings(const QByteArray& extra = {});
    TForm1* createForm(const QStringList& arguments = {});
    // The watcher on the private bus: none, or one that reports a host or not.
    void setWatcher(int kind);

    QProcess m_bus;
    QString m_busAddress;
    QThread m_watcherThread;
    std::unique_ptr<FakeWatcher> m_watcher;
    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

void WindowShellTest::initTestCase()
{
    // A private session bus, before anything of Qt connects to one.
    const QTemporaryDir* busDir = new QTemporaryDir; // lives as long as the process
    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    m_bus.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
        QStringLiteral("--address=unix:dir=") + busDir->path() });
    m_bus.start();
    QVERIFY2(m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000), "dbus-daemon did not start");
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_watcherThread.start();
}

void WindowShellTest::cleanupTestCase()
{
    setWatcher(0);
    m_watcherThread.quit();
    m_watcherThread.wait(5000);
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

void WindowShellTest::init()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    ResetSettings();
    ResetSchedulerState();
    TaskCount = 0;
}

void WindowShellTest::cleanup()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    Form1 = nullptr;
    m_form.reset();
    GUILng = "ENU";
    ApplyLanguageSetting();
    m_env.reset();
}

void WindowShellTest::writeSettings(const QByteArray& extra)
{
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + m_env->root().toUtf8() + "/list.m3u\n" + extra);
}

TForm1* WindowShellTest::createForm(const QStringList& arguments)
{
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->FormCreate(arguments);
    return m_form.get();
}

void WindowShellTest::setWatcher(int kind)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("watcher"));
    if (m_watcher) {
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_watcher.reset();
    }
    if (kind == 0)
        return;
    m_watcher = std::make_unique<FakeWatcher>(kind == 2);
    // On a thread of its own: the program asks it with a blocking call.
    m_watcher->moveToThread(&m_watcherThread);
    QVERIFY(bus.registerObject(
        QStringLiteral("/StatusNotifierWatcher"), m_watcher.get(), QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
}

// Regression test: the resource of the static GUI library was never registered, so the icons were blank.
void WindowShellTest::iconHasTheProgramsPixels()
{
    writeSettings();
    TForm1* form = createForm();
    QSystemTrayIcon* tray = form->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    const QImage expected = QImage(QStringLiteral(VELNARO_SOURCE_DIR "/res/velnaro-32.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    for (const QIcon& icon : { form->windowIcon(), tray->icon(), QApplication::windowIcon() }) {
        QVERIFY(!icon.isNull());
        const QImage shown = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
    }
    // The dialogs take the program's icon too.
    Form2 = new TForm2;
    QCOMPARE(Form2->windowIcon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        expected);
}

// The icon reads its pictures when a size is first asked for: every size must
// still come out as drawn, between sizes scaled down, and greyed when disabled.
void WindowShellTest::iconDrawnInEverySizeAsked()
{
    const QIcon icon = VelnaroIcon();
    QCOMPARE(icon.availableSizes().size(), 5);
    for (int side : { 64, 16, 22, 48, 32 }) {
        const QImage expected = QImage(QStringLiteral(VELNARO_SOURCE_DIR "/res/velnaro-%1.png").arg(side))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(icon.actualSize(QSize(side, side)), QSize(side, side));
        QCOMPARE(icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
    QCOMPARE(icon.pixmap(24).size(), QSize(24, 24));
    QCOMPARE(icon.pixmap(128).size(), QSize(64, 64));
    QVERIFY(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage() != icon.pixmap(32).toImage());
    const QIcon mark = MarkIcon("warning");
    QCOMPARE(mark.availableSizes(), QList<QSize>({ QSize(16, 16), QSize(32, 32) }));
    QVERIFY(!mark.pixmap(16).toImage().isNull());
}

void WindowShellTest::trayKindAsQtDecidesIt_data()
{
    QTest::addColumn<int>("watcher");
    QTest::addColumn<bool>("statusNotifier");
    QTest::newRow("no watcher: XEmbed") << 0 << false;
    QTest::newRow("watcher without a host: Qt falls back to XEmbed") << 1 << false;
    QTest::newRow("watcher with a host: StatusNotifierItem") << 2 << true;
}

// Regression test: a watcher without a host counted as a StatusNotifierItem tray, so a single click toggled.
void WindowShellTest::trayKindAsQtDecidesIt()
{
    QFETCH(int, watcher);
    QFETCH(bool, statusNotifier);
    setWatcher(watcher);
    QCOMPARE(StatusNotifierTrayInUse(QDBusConnection::sessionBus()), statusNotifier);
    // Qt asks the bus only on the desktop platforms; offscreen it makes no
    // D-Bus tray whatever the bus says, and neither is it asked here.
    // test_tray_kind_xcb.sh runs the StatusNotifierItem row on a real X server.
    const bool desktopPlatform = QGuiApplication::platformName() == QLatin1String("xcb");
    QCOMPARE(StatusNotifierTrayInUse(QGuiApplication::platformName()), statusNotifier && desktopPlatform);
    QCOMPARE(StatusNotifierTrayInUse(QStringLiteral("offscreen")), false);
    statusNotifier = statusNotifier && desktopPlatform;

    writeSettings();
    TForm1* form = createForm();
    QCOMPARE(form->StatusNotifierTray(), statusNotifier);
    QSystemTrayIcon* tray = form->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QVERIFY(form->isVisible() && !form->isMinimized());
    // A single click toggles only where the tray reports no double clicks.
    emit tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(form->isVisible() && !form->isMinimized(), !statusNotifier);
    setWatcher(0);
}

// Regression test: Qt's own buttons and dialogs stayed English in Slovenian and Croatian.
void WindowShellTest::qtTextsFollowTheLanguageAtOnce()
{
    writeSettings("GUILng=SLV\n");
    TForm1* form = createForm();
    auto yesText = [] {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Velnaro"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
    };
    QCOMPARE(yesText(), QStringLiteral("Da"));
    GUILng = "HRV";
    form->GUILocalize();
    QCOMPARE(yesText(), QStringLiteral("Da"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Odustani"));
    GUILng = "ENU";
    form->GUILocalize();
    QCOMPARE(yesText(), QStringLiteral("Yes"));
}

void WindowShellTest::startUpMessagesInTheLanguage_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::addColumn<QString>("settingsWords");
    QTest::addColumn<QString>("taskFileWords");
    QTest::newRow("Slovenian") << QByteArray("SLV") << QStringLiteral("vrednosti napačnega tipa")
                               << QStringLiteral("ni datoteka snemanj");
    QTest::newRow("Croatian") << QByteArray("HRV") << QStringLiteral("vrijednosti pogrešnog tipa")
                              << QStringLiteral("nije datoteka snimanja");
}

// Regression test: the start-up messages about the settings and the task file were English in every language.
void WindowShellTest::startUpMessagesInTheLanguage()
{
    QFETCH(QByteArray, guiLng);
    QFETCH(QString, settingsWords);
    QFETCH(QString, taskFileWords);
    writeSettings("GUILng=" + guiLng + "\nSuspendMode=lots\n");
    WriteTextFile(m_env->dataFolder() + QStringLiteral("velnaro.dat"), QByteArray(400, 'x'));
    QString shown;
    WhenModalShown([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            shown = box->text();
        modal->close();
    });
    createForm();
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(settingsWords), qPrintable(shown));
    QVERIFY2(shown.contains(taskFileWords), qPrintable(shown));
}

// Regression test: the notice came at every start.
void WindowShellTest::wakeNoticeOncePerCause()
{
    QVERIFY(WakeNoticeDue("Operation not permitted"));
    QVERIFY(!WakeNoticeDue("Operation not permitted"));
    // A new cause is told again, and then not again.
    QVERIFY(WakeNoticeDue("no wake helper installed"));
    QVERIFY(!WakeNoticeDue("no wake helper installed"));
    QVERIFY(QFile::exists(m_env->dataFolder() + QStringLiteral("wake-notice")));
    // The cause stands once in the text, the command is not part of it.
    const std::string text = WakeNoticeText("Operation not permitted");
    QCOMPARE(QString::fromStdString(text).count(QStringLiteral("Operation not permitted")), 1);
    QVERIFY(text.find("setcap") == std::string::npos);
    // In the user's language, system error and all.
    GUILng = "SLV";
    ApplyLanguageSetting();
    const QString slovenian
        = QString::fromStdString(WakeNoticeText("Operation not permitted; no wake helper installed"));
    QVERIFY2(slovenian.contains(QStringLiteral("(Dejanje ni dovoljeno; pomočnik za bujenje ni nameščen)")),
        qPrintable(slovenian));
}

// Regression test: the notice opened behind the main window, and its command broke at the helper's hyphen.
void WindowShellTest::wakeNoticeShowsTheCommandWhole()
{
    writeSettings();
    TForm1* form = createForm();
    const std::string command = WakeNoticeCommand("/usr/libexec/velnaro/velnaro-wake-helper");
    form->TellUserCommand(WakeNoticeText("Operation not permitted"), command);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = form->findChild<QMessageBox*>(QStringLiteral("SchedulerMessage"))) && box->isVisible());
    QCOMPARE(box->parentWidget(), form);
    QVERIFY(box->windowHandle());
    QCOMPARE(box->windowHandle()->transientParent(), form->windowHandle());
    QCOMPARE(box->textFormat(), Qt::RichText);
    // The command on a paragraph of its own that never wraps.
    QVERIFY2(box->text().contains(QStringLiteral("<p style=\"white-space:pre\"><tt>")
                 + QString::fromStdString(command).toHtmlEscaped() + QStringLiteral("</tt></p>")),
        qPrintable(box->text()));
    QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QFontMetrics metrics(label->font());
    QVERIFY(label->width() >= metrics.horizontalAdvance(QString::fromStdString(command)));
    SaveScreenshot(box, QStringLiteral("wake-notice-english"));
}

// Regression test: on the first start the wake notice opened together with the settings dialog, under it.
void WindowShellTest::wakeNoticeFollowsTheFirstRunSettings()
{
    // No player and no channel list set: the settings dialog opens by itself.
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"), "[General]\n");
    TForm1* form = createForm();
    QVERIFY(SettingsDialogDueAtStart());
    SettingsDialog();
    const auto notice = [form] {
        QMessageBox* box = form->findChild<QMessageBox*>(QStringLiteral("SchedulerMessage"));
        return box && box->isVisible() ? box : nullptr;
    };
    bool noticeWhileOpen = true;
    bool opened = false;
    WhenModalShown([&](QWidget* modal) {
        opened = true;
        QCOMPARE(modal, static_cast<QWidget*>(Form3));
        // What the wake timer's last step tells, once the settings dialog is open.
        form->TellUserCommand(WakeNoticeText("Operation not permitted"), "setcap cap_wake_alarm+ep /x");
        QTest::qWait(100);
        noticeWhileOpen = notice() != nullptr;
        static_cast<QDialog*>(Form3)->reject();
    });
    QTRY_VERIFY(opened);
    QTRY_VERIFY(!Form3->isVisible());
    QVERIFY2(!noticeWhileOpen, "the notice opened under the settings dialog");
    QTRY_VERIFY(notice());
    // Without a dialog open the notice comes at once.
    notice()->close();
    QTRY_VERIFY(!notice());
    form->TellUserCommand(WakeNoticeText("Operation not permitted"), "setcap cap_wake_alarm+ep /x");
    QTRY_VERIFY(notice());
}

// Regression test: the dialogs had task bar entries of their own, the boxes belonged to no window.
void WindowShellTest::dialogsBelongToTheMainWindow()
{
    writeSettings();
    TForm1* form = createForm({ QStringLiteral("/min") });
    Form2 = new TForm2;
    Form2->FormCreate();
    Form3 = new TForm3;
    Form3->FormCreate();
    for (QDialog* dialog : { static_cast<QDialog*>(Form2), static_cast<QDialog*>(Form3) }) {
        QCOMPARE(dialog->parentWidget(), form);
        QVERIFY(dialog->isWindow());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowHandle()->transientParent(), form->windowHandle());
        dialog->hide();
    }
    // The main window may go first: the dialogs stay for whoever deletes them.
    Form1 = nullptr;
    m_form.reset();
    QVERIFY(Form2->parentWidget() == nullptr);
    QVERIFY(Form3->parentWidget() == nullptr);
}

// The editor and the settings dialog are made by their first opening, in the
// language then in force, and the same ones open again afterwards.
void WindowShellTest::dialogsAreMadeWhenFirstOpened()
{
    writeSettings("GUILng=SLV\n");
    TForm1* form = createForm();
    QVERIFY(!Form2);
    QVERIFY(!Form3);
    GUILng = "HRV";
    ApplyLanguageSetting();
    form->GUILocalize();

    QStringList titles;
    QList<QWidget*> opened;
    auto openWith = [&](QPushButton* button) {
        WhenModalShown([&](QWidget* modal) {
            opened << modal;
            titles << modal->windowTitle();
            QCOMPARE(modal->parentWidget(), form);
            static_cast<QDialog*>(modal)->reject();
        });
        button->click();
    };
    openWith(form->findChild<QPushButton*>(QStringLiteral("Add")));
    QVERIFY(Form2);
    QVERIFY(!Form3);
    openWith(form->findChild<QPushButton*>(QStringLiteral("Button3")));
    QVERIFY(Form3);
    openWith(form->findChild<QPushButton*>(QStringLiteral("Add")));
    QCOMPARE(opened, (QList<QWidget*> { Form2, Form3, Form2 }));
    // "Add task" and "Settings" in Croatian, the language of their making.
    QCOMPARE(titles.value(0), LangCaption(1) + LangCaption(TagOf(Form2)));
    QCOMPARE(titles.value(1), LangCaption(TagOf(Form3)));
    QVERIFY(titles.value(1) != QString::fromStdString(GetLangString(LanguageBaseFor("SLV") + TagOf(Form3))));
}

// Regression test: two failed tasks put two boxes exactly on top of one another.
void WindowShellTest::boxesDoNotHideEachOther()
{
    writeSettings();
    TForm1* form = createForm();
    form->TellUser("first");
    form->TellUser("second");
    QList<QMessageBox*> boxes;
    QTRY_COMPARE((boxes = form->findChildren<QMessageBox*>(QStringLiteral("SchedulerMessage"))).size(), 2);
    QTRY_VERIFY(boxes[0]->isVisible() && boxes[1]->isVisible());
    QVERIFY(boxes[0]->pos() != boxes[1]->pos());
    for (QMessageBox* box : boxes)
        QCOMPARE(box->parentWidget(), form);
}

void WindowShellTest::settingsKeepTheirGeometryWhereCaptionsFit_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::newRow("English") << QByteArray("ENU");
    QTest::newRow("Slovenian") << QByteArray("SLV");
    QTest::newRow("Croatian") << QByteArray("HRV");
}

// Regression test: without the forms' 8-point font the dialog scaled itself to 474 x 235 and more.
void WindowShellTest::settingsKeepTheirGeometryWhereCaptionsFit()
{
    QFETCH(QByteArray, guiLng);
    writeSettings("GUILng=" + guiLng + "\n");
    createForm();
    Form2 = new TForm2;
    Form2->FormCreate();
    Form3 = new TForm3;
    Form3->FormCreate();
    Ui::TForm3& ui = *Form3->ui;
    QCOMPARE(Form3->font().pointSize(), 8);
    // As designed, with the padding row (when there is one) between the check boxes and the rule.
    const QWidget* padding = Form3->findChild<QWidget*>(QStringLiteral("StartEarlyBox"));
    const int designedHeight = 220 + (padding ? ui.Bevel1->y() - 168 : 0);
    QCOMPARE(Form3->height(), designedHeight);
    QVERIFY(Form3->width() >= 444);
    // Every caption whole; where none needs more room, the dialog is as designed.
    bool anyCut = false;
    for (QAbstractButton* box :
        { static_cast<QAbstractButton*>(ui.CheckBox1), static_cast<QAbstractButton*>(ui.CheckBox2),
            static_cast<QAbstractButton*>(ui.CheckBox3), static_cast<QAbstractButton*>(ui.CheckBox4),
            static_cast<QAbstractButton*>(ui.Button3), static_cast<QAbstractButton*>(ui.Button4) }) {
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text() + QStringLiteral(" is cut")));
        QVERIFY(box->geometry().right() < Form3->width());
        const QRect design = box == ui.CheckBox1 ? QRect(102, 112, 147, 17)
            : box == ui.CheckBox2                ? QRect(252, 112, 185, 17)
            : box == ui.CheckBox3                ? QRect(252, 140, 113, 17)
            : box == ui.CheckBox4                ? QRect(252, 84, 185, 17)
                                                 : QRect(0, 0, 75, 25);
        anyCut = anyCut || box->sizeHint().width() > design.width()
            || (box == ui.CheckBox1 && 102 + box->sizeHint().width() > 250);
    }
    for (QLabel* label : { ui.Label1, ui.Label2, ui.Label3, ui.Label4 }) {
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->x() + label->width() < ui.Edit1->x());
    }
    if (!anyCut)
        QCOMPARE(Form3->size(), QSize(444, designedHeight));
    // The boxes' column moves only by what the widest label needs.
    int column = 102;
    for (QLabel* label : { ui.Label1, ui.Label2, ui.Label3, ui.Label4 })
        column = std::max(column, 8 + label->sizeHint().width() + 4);
    QCOMPARE(ui.Edit1->geometry().topLeft(), QPoint(column, 16));
    QCOMPARE(ui.Button3->geometry().top(), ui.Bevel1->y() + 16);
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    SaveScreenshot(Form3, QStringLiteral("settings-geometry-") + QString::fromLatin1(guiLng));
    Form3->hide();
}

QTEST_MAIN(WindowShellTest)
#include "tst_window_shell.moc"
