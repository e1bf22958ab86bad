// Power actions and the keep-awake lock against a stand-in logind
// (python3-dbusmock's logind template) on a private bus that stands in for
// the system bus. dbus-monitor shows each call as it went over the wire, with
// its argument types (the stand-in itself accepts any types).
#include "TestEnvironment.h"
#include "TestTasks.h"
#include "unit/SchedulerTestSupport.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/LogindInhibitor.h"
#include "platform/LogindPower.h"
#include "platform/WakeTimer.h"
#include "sched/PlayerCommand.h"
#include "sched/PowerActions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>

namespace {

const std::string fakePlayer = std::string(VELNARO_BINARY_DIR) + "/fake-player";

// The names of a process's threads, in the order /proc lists them.
std::vector<std::string> ThreadNames(pid_t pid)
{
    // Each directory under /proc/<pid>/task is one thread of the process, and its comm file holds
    // the name followed by a newline, hence the trim.
    std::vector<std::string> names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // A thread can end between the listing and this open; it is then left out. A process that
        // is already gone gives an empty list, which callers have to check before they conclude
        // that a name is absent.
        if (comm.open(QIODevice::ReadOnly))
            names.push_back(comm.readAll().trimmed().toStdString());
    }
    return names;
}

// A private bus, a stand-in logind on it and a monitor of the calls to logind.
class StandInLogind {
public:
    bool start(std::string* error)
    {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        // The session configuration lets an ordinary user own the logind name, and --nofork keeps
        // the daemon a direct child so that terminate() reaches it. The address goes to descriptor
        // 1, where readLine() picks it up.
        daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:dir=") + dir.path() });
        daemon.start();
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) {
            *error = "dbus-daemon did not start";
            return false;
        }
        // The variable has to be set before anything in this process first asks for
        // QDBusConnection::systemBus(), because Qt opens that connection once and then keeps it.
        // Child processes inherit it as well.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8().constData(), 1);

        monitor.setProgram(QStringLiteral("dbus-monitor"));
        // The rule matches the Manager interface alone, so the AddMethod calls made by
        // instrument() go to another interface and do not appear in calls().
        monitor.setArguments({ QStringLiteral("--address"), address,
            QStringLiteral("type='method_call',interface='org.freedesktop.login1.Manager'") });
        monitor.start();
        if (!monitor.waitForStarted(5000)) {
            *error = "dbus-monitor did not start";
            return false;
        }
        return startMock(error);
    }

    bool startMock(std::string* error)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(environment);
        mock.setProgram(QStringLiteral("/usr/bin/python3"));
        mock.setArguments({ QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
            QStringLiteral("--template"), QStringLiteral("logind") });
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start();
        // A started Python process is not enough: calls can be answered once the name is
        // registered on the bus, so that is what is waited for.
        const bool up = WaitUntil(
            [] {
                return QDBusConnection::systemBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.login1"));
            },
            10000);
        if (!up)
            *error = "the stand-in logind did not come up";
        // dbus-monitor needs a moment before it sees calls.
        RunEventsFor(300);
        return up;
    }

    // Waits for the exit, since QProcess refuses to start again while its process still runs.
    void stopMock()
    {
        mock.terminate();
        mock.waitForFinished(5000);
    }

    ~StandInLogind()
    {
        // Clients go first and the bus last. Each process gets three seconds to end by itself
        // before it is killed; for one that was not started these calls do nothing.
        for (QProcess* p : { &mock, &monitor, &daemon }) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // Replaces a logind method by one that notes the task file's size at the
    // moment of the call (-1: missing), and optionally refuses.
    void instrument(const QString& method, const std::string& taskFile, const std::string& note, bool refuse)
    {
        QString code = QStringLiteral("open('%1','a').write('%2 %d\\n' % (os.path.getsize('%3') if "
                                      "os.path.exists('%3') else -1))")
                           .arg(QString::fromStdString(note), method, QString::fromStdString(taskFile));
        if (refuse)
            code += QStringLiteral("\nraise dbus.exceptions.DBusException('Refused by policy', "
                                   "name='org.freedesktop.DBus.Error.AccessDenied')");
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"));
        // Arguments of AddMethod in order: interface, method, input signature, output signature,
        // code. The "b" is logind's interactive flag and the empty output signature means no
        // return value.
        message << QStringLiteral("org.freedesktop.login1.Manager") << method << QStringLiteral("b") << QString()
                << code;
        // The call blocks until the reply, so the replacement is in place when instrument()
        // returns.
        const QDBusMessage reply = QDBusConnection::systemBus().call(message);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // The calls seen so far: "Member arg-type arg-value ..." per call.
    std::vector<std::string> calls()
    {
        // Reading drains the process's output, so it is gathered in monitorText and parsed from
        // the start each time. A call whose arguments had not fully arrived is thus complete on a
        // later look. The list keeps growing over the whole suite, which is why tests compare with
        // a count taken beforehand.
        monitorText += QString::fromUtf8(monitor.readAllStandardOutput()).toStdString();
        std::vector<std::string> result;
        std::istringstream lines(monitorText);
        std::string line;
        while (std::getline(lines, line)) {
            const auto member = line.find("member=");
            if (line.rfind("method call", 0) == 0 && member != std::string::npos) {
                // The member name ends the header line, and 7 is the length of "member=". Indented
                // lines after it are arguments: "member=Suspend" followed by "   boolean false"
                // becomes "Suspend boolean false".
                result.push_back(line.substr(member + 7));
            } else if (!result.empty() && line.rfind("   ", 0) == 0) {
                // Reached only once a call has been seen, so indented lines printed before the
                // first one are dropped instead of being added to an empty list.
                std::string value = line.substr(line.find_first_not_of(' '));
                result.back() += " " + value;
            }
        }
        return result;
    }

    // Holds the bus socket. Declared first, it is destroyed last, after the processes that use it.
    QTemporaryDir dir;
    QString address;
    QProcess daemon;
    QProcess monitor;
    QProcess mock;
    std::string monitorText;
};

// One instance serves the whole suite, because the process keeps a single system bus connection
// and could not follow a new address for each test.
StandInLogind* logind = nullptr;

class LogindTest : public ProgramTest {
protected:
    // A failed start is only remembered here; SetUp() then skips each test with that text, so a
    // machine without the D-Bus tools reports skips and not failures.
    static void SetUpTestSuite()
    {
        logind = new StandInLogind;
        std::string error;
        if (!logind->start(&error))
            startError = error;
    }
    static void TearDownTestSuite()
    {
        delete logind;
        logind = nullptr;
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!startError.empty())
            GTEST_SKIP() << startError;
        notePath = env.root().toStdString() + "/calls";
        SetPowerService(nullptr); // the real logind client
    }
    void TearDown() override { ReleaseScheduler(); }

    // One line per call that reached an instrumented method, in order of arrival. Unlike calls(),
    // this does not depend on dbus-monitor having caught up.
    std::vector<std::string> notes() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFileBytes(notePath));
        std::string line;
        while (std::getline(text, line))
            lines.push_back(line);
        return lines;
    }

    static inline std::string startError;
    std::string notePath;
};

// The length is compared first, since the subtraction would wrap around for a text shorter than
// the tail.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST_F(LogindTest, PowerActionsCallLogindNonInteractivelyAfterTheTaskFileIsWritten)
{
    struct Case {
        int mode;
        const char* method; // nullptr: no call
    };
    // The table is used from index 1, so one task means slot 1 and TaskCount 1.
    TaskTable[1] = EmptyTaskRecord();
    TaskTable[1].FileName.assign("kept.ts");
    TaskCount = 1;
    // 616 bytes, the same size that later tests with one task expect in "Suspend 616"; a change of
    // the file format touches those lines too.
    const int64_t expectedSize = 308 * 2;
    for (const Case& c :
        { Case { 0, nullptr }, Case { 1, "Suspend" }, Case { 2, "Hibernate" }, Case { 3, "PowerOff" } }) {
        SCOPED_TRACE(c.mode);
        QFile::remove(QString::fromStdString(TaskFilePath()));
        QFile::remove(QString::fromStdString(notePath));
        if (c.method)
            logind->instrument(QString::fromLatin1(c.method), TaskFilePath(), notePath, false);
        const size_t before = logind->calls().size();
        SuspendMode = c.mode;
        CreateSchedulerWakeTimer(CreatePlainWakeTimer());
        PerformPowerAction();
        // Checked for mode 0 too: the task file is written even when no power action follows.
        EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(TaskFilePath()).size()), expectedSize);
        if (!c.method) {
            // A missing call cannot be waited for, so the monitor gets 300 ms in which a wrong one
            // would show up.
            RunEventsFor(300);
            EXPECT_EQ(logind->calls().size(), before);
            continue;
        }
        // The monitor is a separate process and reports with a delay, so its output is polled.
        ASSERT_TRUE(WaitUntil([&] { return logind->calls().size() > before; }, 3000));
        const auto calls = logind->calls();
        // The false is the interactive flag: logind is told not to ask the user for
        // authentication.
        EXPECT_TRUE(endsWith(calls.back(), std::string(c.method) + " boolean false")) << calls.back();
        // The note proves the order: at the moment of the call the file already had its full size.
        EXPECT_EQ(notes(), (std::vector<std::string> { std::string(c.method) + " " + std::to_string(expectedSize) }));
    }
}

TEST_F(LogindTest, RefusedPowerOffArmsAFreshTimer)
{
    TaskTable[1] = EmptyTaskRecord();
    // An hour ahead, so the task is still waiting throughout the test and NextTask has to point at
    // it.
    TaskTable[1].StartTime = ToOleDate(QDateTime::currentDateTime().addSecs(3600));
    // OLE dates count days, so 0.01 is 864 seconds, a little over 14 minutes.
    TaskTable[1].EndTime = TaskTable[1].StartTime + 0.01;
    TaskCount = 1;
    RecordingView view;
    AttachScheduler(&view, nullptr, nullptr);
    CreateSchedulerWakeTimer(CreatePlainWakeTimer());
    // Plans the wake-up before the power action, as in normal running; the checks below require
    // that one is pending again after the refusal.
    ScheduleNextTask();
    logind->instrument(QStringLiteral("PowerOff"), TaskFilePath(), notePath, true);
    SuspendMode = 3;
    PerformPowerAction();
    EXPECT_NE(LastPowerError().find("Refused by policy"), std::string::npos) << LastPowerError();
    EXPECT_TRUE(WakeTimerExists());
    EXPECT_TRUE(WakePending());
    EXPECT_EQ(NextTask, 1);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("Refused by policy"), std::string::npos);
    // The refusal is named in the user's language; logind's words stay as the detail.
    GUILng = "SLV";
    // Setting GUILng is not enough, the texts change with this call. English is restored before
    // the assertions, because a failing ASSERT leaves the test at once and later tests would run
    // in the other language.
    ApplyLanguageSetting();
    PerformPowerAction();
    GUILng = "ENU";
    ApplyLanguageSetting();
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[1], "Računalnika ni bilo mogoče izklopiti: sistem tega ni dovolil (Refused by policy)");
    logind->instrument(QStringLiteral("PowerOff"), TaskFilePath(), notePath, false);
}

// The whole timed path: the recorder ends first, then logind is asked.
TEST_F(LogindTest, TimedRecordingEndsInASuspendRequest)
{
    const std::string log = env.root().toStdString() + "/player.log";
    ::setenv("VELNARO_FAKE_PLAYER_LOG", log.c_str(), 1);
    ::setenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", "200", 1);
    VLCLocation = fakePlayer;
    SetDefaultRecordFolderForTests(env.root().toStdString());
    ChannelCount = 1;
    ChannelTable[1] = { "Test", "udp://@127.0.0.1:1234" };
    const QDateTime now = QDateTime::currentDateTime();
    // Starts in 300 ms and ends at 800 ms, which makes a recording of about half a second.
    TaskTable[1] = TestTask("timed.ts", ToOleDate(now.addMSecs(300)), ToOleDate(now.addMSecs(800)), 2);
    TaskCount = 1;
    // The wait below ends at the first note, so one left from before would end it too early.
    QFile::remove(QString::fromStdString(notePath));
    logind->instrument(QStringLiteral("Suspend"), TaskFilePath(), notePath, false);

    RecordingView view;
    TAppRunner recorder;
    // Passes the end of the player on to the scheduler, whose suspend request comes after it.
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    AttachScheduler(&view, &recorder, nullptr);
    CreateSchedulerWakeTimer(CreateWakeTimer());
    SuspendMode = 1;
    ScheduleNextTask();
    // The request is the last step of the path, so once its note exists the player log can be read
    // without a further wait.
    ASSERT_TRUE(WaitUntil([&] { return !notes().empty(); }, 10000));
    const auto runs = ReadFakePlayerLog(log);
    ASSERT_EQ(runs.size(), 1u);
    // A nonzero exit time means that the player had logged its end by the time the request was
    // noticed.
    EXPECT_NE(runs[0].exitNs, 0);
    EXPECT_EQ(notes(), (std::vector<std::string> { "Suspend 616" }));
    EXPECT_EQ(view.rowTexts(1), (std::vector<std::string> { "Rec", "Done" }));
    ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
    SetDefaultRecordFolderForTests({});
}

TEST_F(LogindTest, IdleInhibitorIsHeldAsADescriptorAndTakenAgainWhenLost)
{
    auto listInhibitors = [] {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("ListInhibitors"));
        const QDBusMessage reply = QDBusConnection::systemBus().call(message);
        std::vector<std::string> result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return result;
        // The reply is an array of structures that Qt does not convert by itself. The fields have
        // to be read in their wire order, including uid and pid, which are not used afterwards.
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            result.push_back((what + QLatin1Char(' ') + who + QLatin1Char(' ') + mode).toStdString());
        }
        list.endArray();
        return result;
    };

    auto inhibitCalls = [] {
        std::vector<std::string> found;
        for (const std::string& call : logind->calls())
            if (call.rfind("Inhibit ", 0) == 0)
                found.push_back(call);
        return found;
    };
    LogindInhibitor inhibitor(Text("ui.inhibit_why"));
    // Earlier tests may have left Inhibit calls in the monitor's text, so only the growth from
    // here on counts.
    const size_t before = inhibitCalls().size();
    ASSERT_TRUE(inhibitor.EnsureHeld());
    EXPECT_TRUE(inhibitor.Held());
    // 0 to 2 are the standard streams, so a descriptor obtained from logind is 3 or higher.
    EXPECT_GE(inhibitor.fd(), 3);
    EXPECT_EQ(listInhibitors(), (std::vector<std::string> { "idle Velnaro block" }));
    ASSERT_TRUE(WaitUntil([&] { return inhibitCalls().size() > before; }, 3000));
    const std::string call = inhibitCalls().back();
    EXPECT_EQ(call.rfind("Inhibit string \"idle\" string \"Velnaro\" string ", 0), 0u) << call;
    // The reason is the one the caller gave, in the user's language.
    EXPECT_NE(call.find("string \"Recordings are scheduled\""), std::string::npos) << call;
    EXPECT_TRUE(endsWith(call, "string \"block\"")) << call;
    // A second tick while held asks nothing.
    EXPECT_TRUE(inhibitor.EnsureHeld());
    // Leaves time for an unwanted second call to reach the monitor before the count is compared.
    RunEventsFor(200);
    EXPECT_EQ(inhibitCalls().size(), before + 1);

    inhibitor.Release();
    EXPECT_TRUE(WaitUntil([&] { return listInhibitors().empty(); }, 3000));

    // logind restarts: the lock is gone and the next tick takes it again.
    ASSERT_TRUE(inhibitor.EnsureHeld());
    logind->stopMock();
    EXPECT_TRUE(WaitUntil([&] { return !inhibitor.Held(); }, 3000));
    std::string error;
    ASSERT_TRUE(logind->startMock(&error)) << error;
    EXPECT_TRUE(inhibitor.EnsureHeld());
    EXPECT_EQ(listInhibitors(), (std::vector<std::string> { "idle Velnaro block" }));
}

// velnaro --headless (the real program, no display) on the same stand-in:
// it takes logind's idle inhibitor at start, and a timed recording's end is
// followed by the suspend request of SuspendMode 1, the task list written first.
TEST_F(LogindTest, HeadlessTakesTheInhibitorAndSuspendsAfterATimedRecording)
{
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=" + fakePlayer + "\nChannelFile=" + env.root().toStdString()
            + "/list.m3u\nSuspendMode=1\n");
    env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,Test\nudp://@127.0.0.1:1234\n");
    // Three seconds leave the program time to start, read its files and take the lock before the
    // recording is due; the recording then lasts one second.
    const QDateTime now = QDateTime::currentDateTime();
    TaskTable[1]
        = TestTask(env.root().toStdString() + "/timed.ts", ToOleDate(now.addSecs(3)), ToOleDate(now.addSecs(4)), 1);
    TaskCount = 1;
    // The program is a separate process, so the task reaches it through the file and not through
    // TaskTable.
    SaveTaskFile();
    QFile::remove(QString::fromStdString(notePath));
    logind->instrument(QStringLiteral("Suspend"), TaskFilePath(), notePath, false);
    const size_t callsBefore = logind->calls().size();

    QProcess headless;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the program has no display to fall back on, even when the tests run
    // on a desktop.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("VELNARO_FAKE_PLAYER_LOG"), env.root() + QStringLiteral("/player.log"));
    headless.setProcessEnvironment(environment);
    headless.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    headless.start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), { QStringLiteral("--headless") });
    ASSERT_TRUE(headless.waitForStarted(10000));
    // The lock is taken with one call on a connection of its own: no bus
    // thread stays behind while Velnaro waits for the recording.
    const auto inhibitSeen = [&] {
        // Calls up to callsBefore belong to earlier tests and are passed over.
        const std::vector<std::string> all = logind->calls();
        return std::any_of(all.begin() + static_cast<long>(callsBefore), all.end(),
            [](const std::string& call) { return call.rfind("Inhibit ", 0) == 0; });
    };
    EXPECT_TRUE(WaitUntil(inhibitSeen, 5000));
    // A bus thread that is only winding down gets time to end before the threads are listed.
    RunEventsFor(300);
    const std::vector<std::string> threads = ThreadNames(static_cast<pid_t>(headless.processId()));
    // Guards the next check: an unreadable /proc would also give a count of 0.
    EXPECT_FALSE(threads.empty());
    // Linux cuts thread names to 15 characters, and "QDBusConnection" has exactly 15, so the
    // comparison also finds a longer name with this beginning.
    EXPECT_EQ(std::count(threads.begin(), threads.end(), "QDBusConnection"), 0) << ::testing::PrintToString(threads);
    // Only stored here and asserted after the program has been stopped, so that a failure does not
    // leave the test with the program still running.
    const bool suspended = WaitUntil([&] { return !notes().empty(); }, 20000);
    std::vector<std::string> calls;
    // Keeps the latest snapshot in calls, reduced to this program's own, for the failure message
    // and for the check of the first call at the end.
    const auto suspendSeen = [&] {
        calls = logind->calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(callsBefore));
        return std::any_of(calls.begin(), calls.end(),
            [](const std::string& call) { return call.rfind("Suspend boolean false", 0) == 0; });
    };
    // The monitor reports a moment after the call.
    EXPECT_TRUE(WaitUntil(suspendSeen, 5000)) << ::testing::PrintToString(calls);
    ::kill(static_cast<pid_t>(headless.processId()), SIGTERM);
    EXPECT_TRUE(headless.waitForFinished(20000));
    ASSERT_TRUE(suspended) << "no suspend request after the recording";
    EXPECT_EQ(notes(), (std::vector<std::string> { "Suspend 616" }));
    ASSERT_FALSE(calls.empty());
    // The lock is the first thing the program asks of logind, ahead of the suspend request.
    EXPECT_EQ(calls.front().rfind("Inhibit string \"idle\"", 0), 0u) << calls.front();
}

// The window takes the keep-awake lock once its first frame is drawn (the
// round trip to logind is not in the way of the first paint), and holds it.
TEST_F(LogindTest, WindowTakesTheInhibitorOnceDrawn)
{
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=" + fakePlayer + "\nChannelFile=" + env.root().toStdString() + "/list.m3u\n");
    env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,Test\nudp://@127.0.0.1:1234\n");
    const size_t callsBefore = logind->calls().size();
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform draws without a display server, so the window test can run anywhere.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELNARO_REPORT_SHOWN"), env.root() + QStringLiteral("/shown"));
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    const auto inhibitSeen = [&] {
        const std::vector<std::string> all = logind->calls();
        return std::any_of(all.begin() + static_cast<long>(callsBefore), all.end(),
            [](const std::string& call) { return call.rfind("Inhibit string \"idle\"", 0) == 0; });
    };
    EXPECT_TRUE(WaitUntil(inhibitSeen, 5000));
    // Looked up once, without waiting: the file has to exist already when the Inhibit call is
    // seen, which shows that drawing came first.
    EXPECT_TRUE(QFile::exists(env.root() + QStringLiteral("/shown")));
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    EXPECT_TRUE(window.waitForFinished(20000));
}

// Two timed recordings at once (MaxRecordings 2): one suspend request, after
// the last of them has ended, not after the first.
TEST_F(LogindTest, TwoTimedRecordingsEndInOneSuspendRequestAfterTheLast)
{
    const std::string log = env.root().toStdString() + "/player.log";
    ::setenv("VELNARO_FAKE_PLAYER_LOG", log.c_str(), 1);
    ::setenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS", "200", 1);
    VLCLocation = fakePlayer;
    SetDefaultRecordFolderForTests(env.root().toStdString());
    MaxRecordings = 2;
    ChannelCount = 2;
    ChannelTable[1] = { "One", "udp://@127.0.0.1:1234" };
    ChannelTable[2] = { "Two", "udp://@127.0.0.1:1235" };
    const QDateTime now = QDateTime::currentDateTime();
    // Both start at 300 ms, on channels 1 and 2, but end at 800 ms and 2800 ms. The two seconds
    // between the ends separate a request made after the first from one made after the last.
    TaskTable[1] = TestTask("short.ts", ToOleDate(now.addMSecs(300)), ToOleDate(now.addMSecs(800)), 2, 1);
    TaskTable[2] = TestTask("long.ts", ToOleDate(now.addMSecs(300)), ToOleDate(now.addMSecs(2800)), 2, 2);
    TaskCount = 2;
    QFile::remove(QString::fromStdString(notePath));
    logind->instrument(QStringLiteral("Suspend"), TaskFilePath(), notePath, false);

    RecordingView view;
    TAppRunner recorder;
    recorder.OnTerminated = [](TAppRunner*) { RecorderTerminated(); };
    AttachScheduler(&view, &recorder, nullptr);
    CreateSchedulerWakeTimer(CreateWakeTimer());
    SuspendMode = 1;
    ScheduleNextTask();
    ASSERT_TRUE(WaitUntil([&] { return !notes().empty(); }, 15000));
    // Taken just after the note is seen, so it is no earlier than the request. Had the request
    // followed the short recording, the long player would have ended about two seconds after this
    // moment and the comparison below would fail.
    timespec seen {};
    clock_gettime(CLOCK_REALTIME, &seen);
    const int64_t seenNs = static_cast<int64_t>(seen.tv_sec) * 1000000000LL + seen.tv_nsec;
    RunEventsFor(4000); // the first one's pause is long over: no second request comes
    const auto runs = ReadFakePlayerLog(log);
    ASSERT_EQ(runs.size(), 2u);
    // The order of the runs in the log is not relied on; the long one is found by its file name.
    const FakePlayerRun& last = runs[0].argContains("long.ts") ? runs[0] : runs[1];
    ASSERT_NE(last.exitNs, 0);
    EXPECT_GT(seenNs, last.exitNs);
    // One request, with the task file written first.
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(notes()[0].rfind("Suspend ", 0), 0u) << notes()[0];
    // -1 would mean that the task file did not exist when the request arrived.
    EXPECT_NE(notes()[0], "Suspend -1");
    EXPECT_EQ(view.rowTexts(1), (std::vector<std::string> { "Rec", "Done" }));
    EXPECT_EQ(view.rowTexts(2), (std::vector<std::string> { "Rec", "Done" }));
    ::unsetenv("VELNARO_FAKE_PLAYER_TERM_DELAY_MS");
    // The folder and the variable above apply to the whole process, so they are reset for the
    // tests that follow.
    SetDefaultRecordFolderForTests({});
    for (TAppRunner* spare : SpareRecordingRunnersForTests())
        spare->TerminateProcess(0);
}
