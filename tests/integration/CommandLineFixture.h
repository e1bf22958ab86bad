/*
 * Each test starts from a settings file and channel list written under its own root, so the
 * program under test works on that root's files. One-shot commands go through run(), which waits
 * for the process to finish, while a long-lived copy is held in running until stopCopy() ends it.
 * Both kinds are started by launch() in the root folder. Commands and copy share the settings and
 * data files, and the copy's control socket marks the moment it is ready.
 */
#pragma once

// What the tests of the command line share: the real program (build/velnaro)
// with the fake player and a two-channel list, started as a window copy
// (offscreen), a headless copy or not at all, and commands run against it.
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");
constexpr size_t recordSize = 308;

// With None, startCopy() leaves running null, so stopCopy() must not be called afterwards.
enum class Copy { None, Window, Headless };

inline std::string copyName(Copy copy)
{
    return copy == Copy::None ? "no running copy" : copy == Copy::Window ? "window copy" : "headless copy";
}

class CommandLineTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The second name starts with a two-byte UTF-8 letter, so a non-ASCII name passes through
        // listing and output. The escape ends before "port" because p is not a hex digit.
        env.writeFile("list.m3u",
            "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n#EXTINF:0,\xC5\xA0port\nudp://@127.0.0.1:1235\n");
        writeSettings();
    }

    void TearDown() override
    {
        // A test may already have stopped the copy itself, which leaves running null.
        if (running)
            stopCopy();
    }

    // The extra text follows the ChannelFile line, so its keys belong to [General] unless it opens
    // a section of its own.
    void writeSettings(const std::string& extra = {})
    {
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + env.root().toStdString()
                + "/list.m3u\n" + extra);
    }

    std::string taskFile() const { return env.dataFolder() + "velnaro.dat"; }
    QString playerLog() const { return env.root() + QStringLiteral("/player.log"); }
    QString socketPath() const
    {
        return QString::fromStdString(env.runtimeDir()) + QStringLiteral("/Velnaro/control.sock");
    }

    // The environment of a machine without any display: no DISPLAY, no
    // WAYLAND_DISPLAY, no Qt platform; the window copy alone gets offscreen.
    QProcessEnvironment environment(bool window = false) const
    {
        QProcessEnvironment environment = ProgramEnvironment(env, window);
        environment.insert(QStringLiteral("VELNARO_FAKE_PLAYER_LOG"), playerLog());
        // The fake player writes its output as a recorder would, and the outcome is judged from the
        // file's growth: no ffprobe on PATH, which would find the fake bytes unplayable.
        environment.insert(QStringLiteral("VELNARO_FAKE_PLAYER_WRITE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PATH"), env.root() + QStringLiteral("/no-programs"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    // A prefix wraps the program: { "a", "-b" } with { "--list" } starts a with the arguments -b,
    // the program's path and --list. A failed start is only recorded as a test failure, because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    std::unique_ptr<QProcess> launch(
        const QStringList& arguments, const QProcessEnvironment& environment, const QStringList& prefix = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(env.root());
        if (prefix.isEmpty()) {
            process->start(program, arguments);
        } else {
            process->start(prefix.first(), prefix.mid(1) + QStringList { program } + arguments);
        }
        EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        return process;
    }

    ProgramOutcome run(const QStringList& arguments, const QStringList& prefix = {}) const
    {
        auto process = launch(arguments, environment(), prefix);
        return FinishProgram(*process);
    }

    void startCopy(Copy copy)
    {
        if (copy == Copy::None)
            return;
        running = launch(copy == Copy::Window ? QStringList {} : QStringList { QStringLiteral("--headless") },
            environment(copy == Copy::Window));
        running->setProcessChannelMode(QProcess::SeparateChannels);
        // Waiting for the socket keeps a command from running before the copy can be reached. On a
        // timeout the assertion leaves only this function, and running stays set for TearDown() to
        // stop.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(socketPath()); }, 20000)) << "the copy does not listen";
    }

    // Needs a started copy. The reset after the process has finished tells TearDown() that nothing
    // is left to stop.
    ProgramOutcome stopCopy(int signalNumber = SIGTERM)
    {
        ::kill(static_cast<pid_t>(running->processId()), signalNumber);
        ProgramOutcome outcome = FinishProgram(*running);
        running.reset();
        return outcome;
    }

    std::vector<TTaskRecord> savedTasks() const { return SavedTasks(taskFile()); }

    std::vector<std::string> listedRows() const
    {
        const ProgramOutcome listed = run({ QStringLiteral("--list") });
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> rows;
        size_t begin = 0;
        while (begin < listed.out.size()) {
            // For "a\nb\n" the rows are "a" and "b": begin moves 0, 2, 4 and stops at the size, so
            // the final newline adds no empty row. Without it, find gives npos and substr takes
            // the rest.
            const size_t end = listed.out.find('\n', begin);
            rows.push_back(listed.out.substr(begin, end - begin));
            begin = end == std::string::npos ? listed.out.size() : end + 1;
        }
        return rows;
    }

    std::unique_ptr<QProcess> running;
};

// The text carries no zone, so it is read as local time.
inline TDateTime oleOf(const char* text)
{
    return ToOleDate(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// SetUp() starts no copy, so each test passes GetParam() to startCopy() itself, after any changes
// to the settings.
class EveryCopyTest : public CommandLineTest, public ::testing::WithParamInterface<Copy> { };

} // namespace
