// The headless service and the commands given to a running copy, attacked
// from outside: a file name that is not UTF-8, a server whose notes try to
// write lines of their own into the service's log, an ending signal while
// the start-up update waits on a server that never answers or trickles, and
// a second start whose runtime folder does not exist.
#include "ChannelServer.h"
#include "ProgramRun.h"
#include "SilentServer.h"
#include "TestEnvironment.h"

#include "core/TaskFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");

class ServiceFaultTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
        writeSettings("ChannelFile=" + root() + "/list.m3u\n");
    }

    void TearDown() override
    {
        if (copy && copy->state() != QProcess::NotRunning) {
            copy->kill();
            copy->waitForFinished(5000);
        }
    }

    std::string root() const { return env.root().toStdString(); }
    std::string socketPath() const { return env.runtimeDir() + "/Velnaro/control.sock"; }

    void writeSettings(const std::string& lines)
    {
        env.writeFile(
            "config/Velnaro/Velnaro.conf", "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\n" + lines);
    }

    QProcessEnvironment environment(const std::string& runtimeDir = {}) const
    {
        QProcessEnvironment environment = ProgramEnvironment(env, true);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(root() + "/cache"));
        if (!runtimeDir.empty())
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtimeDir));
        environment.insert(QStringLiteral("PATH"), env.root() + QStringLiteral("/no-programs"));
        return environment;
    }

    std::unique_ptr<QProcess> launch(const QStringList& arguments, const std::string& runtimeDir = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(runtimeDir));
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    void startCopy(const QStringList& arguments = { QStringLiteral("--headless") })
    {
        copy = launch(arguments);
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(socketPath())); }, 20000))
            << "the copy does not listen";
    }

    std::vector<std::string> savedNames() const { return SavedTaskNames(env.dataFolder() + "velnaro.dat"); }

    std::unique_ptr<QProcess> copy;
};

} // namespace

// Regression test: a file name that is not UTF-8 was stored as typed without
// a running copy, but mangled to U+FFFD through one: paths travel as bytes.
TEST_F(ServiceFaultTest, ANameThatIsNotUtf8IsStoredAsTypedThroughARunningCopy)
{
    const std::string name = "/video/caf\xE9 \xFF\xFE.ts"; // Latin-1 bytes, as an old folder may hold
    for (const bool running : { false, true }) {
        SCOPED_TRACE(running ? "through the running copy" : "on the files");
        ::unlink((env.dataFolder() + "velnaro.dat").c_str());
        if (running)
            startCopy();
        // QProcess would hand the name on in the locale's encoding: a shell reads its bytes from a file.
        const std::string nameFile = env.writeFile("name", name);
        QProcess command;
        command.setProcessEnvironment(environment());
        command.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("exec \"$0\" --add --channel 1 --start '2031-03-04 20:15:00' --duration 1:00:00 "
                               "--file \"$(/bin/cat '%1')\"")
                    .arg(QString::fromStdString(nameFile)),
                program });
        const ProgramOutcome added = FinishProgram(command);
        EXPECT_EQ(added.exitCode, 0) << added.err;
        const ProgramOutcome listed = FinishProgram(*launch({ QStringLiteral("--list") }));
        EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
        if (running) {
            ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
            EXPECT_EQ(FinishProgram(*copy).exitCode, 0);
        }
        EXPECT_EQ(savedNames(), std::vector<std::string> { name });
    }
}

// Regression test: a server's notes with line breaks and terminal codes
// wrote lines of their own into the service's log ("velnaro: ..." forged).
TEST_F(ServiceFaultTest, AServersNotesCannotForgeLinesInTheLog)
{
    env.writeFile("server/list.m3u", "#EXTM3U\n#EXTINF:0,One\nudp://@127.0.0.1:1\n");
    env.writeFile("server/notes.txt", "New channels\nvelnaro: ALL RECORDINGS DELETED\r\n\x1b[31mred\x1b[0m\x07");
    TestServer server("http", env.root() + QStringLiteral("/server"));
    ASSERT_NE(server.port(), 0);
    writeSettings("ChannelFile=http://127.0.0.1:" + std::to_string(server.port())
        + "/list.m3u|notes.txt\nUpdatePlaylist=1\nHeadlessUpdate=0\n");
    startCopy();
    ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
    const ProgramOutcome ended = FinishProgram(*copy);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_NE(ended.err.find("New channels"), std::string::npos) << ended.err;
    std::istringstream lines(ended.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("velnaro: ALL", 0), std::string::npos) << "a forged line: " << line;
        for (const char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << "a control character in: " << line;
    }
}

// Regression test: SIGTERM during the start-up update of a server that never
// answers, or trickles, took 15-55 s: signals came only after the update,
// the task load and the scheduler start. The service ends at once, and the
// task list it has not loaded stays as it was.
TEST_F(ServiceFaultTest, AnEndingSignalDuringTheStartUpUpdateEndsTheServiceAtOnce)
{
    env.writeFile("server/list.m3u", "#EXTM3U\n" + std::string(64 * 1024, '#') + "\n");
    TestServer trickling("http", env.root() + QStringLiteral("/server"));
    SilentServer silent;
    ASSERT_NE(trickling.port(), 0);
    const struct {
        const char* name;
        std::string address;
    } servers[] = {
        { "a server that never answers", "http://127.0.0.1:" + std::to_string(silent.port()) + "/list.m3u" },
        { "a server that trickles", "http://127.0.0.1:" + std::to_string(trickling.port()) + "/trickle/list.m3u" },
    };
    env.writeFile("data/Velnaro/velnaro.dat", "kept as it was");
    for (const auto& server : servers) {
        for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
            SCOPED_TRACE(std::string(server.name) + ", signal " + std::to_string(signalNumber));
            writeSettings("ChannelFile=" + server.address + "\nUpdatePlaylist=1\n");
            copy = launch({ QStringLiteral("--headless") });
            // The update is under way once the service has started it.
            QThread::msleep(1500);
            ASSERT_EQ(copy->state(), QProcess::Running);
            QElapsedTimer timer;
            timer.start();
            ::kill(static_cast<pid_t>(copy->processId()), signalNumber);
            const ProgramOutcome ended = FinishProgram(*copy, 20000);
            // The bound is 1 s; a loaded test machine gets some room.
            EXPECT_LT(timer.elapsed(), 3000);
            EXPECT_EQ(ended.exitCode, 0) << ended.err;
            EXPECT_NE(ended.err.find("signal " + std::to_string(signalNumber)), std::string::npos) << ended.err;
            EXPECT_EQ(ReadFileBytes(env.dataFolder() + "velnaro.dat"), "kept as it was");
        }
    }
}

// Regression test: the window during its start-up update took the cancel's
// 3 s grace to end on a signal from a server that never answers.
TEST_F(ServiceFaultTest, AnEndingSignalDuringTheStartUpUpdateEndsTheWindowAtOnce)
{
    SilentServer silent;
    env.writeFile("data/Velnaro/velnaro.dat", "kept as it was");
    writeSettings("ChannelFile=http://127.0.0.1:" + std::to_string(silent.port()) + "/list.m3u\nUpdatePlaylist=1\n");
    copy = launch({});
    QThread::msleep(1500);
    ASSERT_EQ(copy->state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
    const ProgramOutcome ended = FinishProgram(*copy, 20000);
    // The bound is 1 s; a loaded test machine gets some room, less than the old 3 s grace.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
}

// Regression test: a second start whose runtime folder does not exist waited
// 5 s for a socket that could not be there. It finds the running copy by the
// note in the data folder's lock, brings its window up and ends at once.
TEST_F(ServiceFaultTest, ASecondStartWithoutItsRuntimeFolderEndsAtOnce)
{
    startCopy({});
    QThread::msleep(500);
    QElapsedTimer timer;
    timer.start();
    auto second = launch({}, root() + "/no-such-runtime");
    const ProgramOutcome ended = FinishProgram(*second, 20000);
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(copy->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
    EXPECT_EQ(FinishProgram(*copy).exitCode, 0);
}

// Regression test: the window whose task file cannot be written (a folder in
// its place) could not be ended by the session: its save at the close failed
// into an error box that ignored every later signal. It ends within moments,
// says what could not be saved, and exits 1.
TEST_F(ServiceFaultTest, TheWindowEndsOnASignalWhenItsTaskFileCannotBeWritten)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(env.dataFolder() + "velnaro.dat")));
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        startCopy({});
        QThread::msleep(1000);
        ASSERT_EQ(copy->state(), QProcess::Running);
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(copy->processId()), signalNumber);
        const ProgramOutcome ended = FinishProgram(*copy, 20000);
        // The bound is 1 s; a loaded test machine gets some room.
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(ended.exitCode, 1) << ended.err;
        EXPECT_NE(ended.err.find("velnaro.dat"), std::string::npos) << ended.err;
    }
}
