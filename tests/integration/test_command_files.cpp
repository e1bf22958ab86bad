// The real program (build/velnaro) and the files it is given: a channel list
// that is not a readable file, a task file cut in its last record, a task
// file kept behind a symbolic link. Every command ends with its message and
// its exit code, a command that only reads writes nothing, and a save keeps
// the user's link.
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include "core/TaskFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");
constexpr size_t recordSize = 308;

struct Outcome {
    bool exited = false; // by itself, not by a signal (an abort)
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CommandFilesTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        listPath = env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News\nudp://@127.0.0.1:1234\n");
        writeSettings(listPath);
    }
    void TearDown() override
    {
        if (running) {
            ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
            running->waitForFinished(20000);
        }
    }

    void writeSettings(const std::string& channelFile) const
    {
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + channelFile + "\n");
    }

    QProcessEnvironment environment(bool window = false) const
    {
        QProcessEnvironment environment = ProgramEnvironment(env, window);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    Outcome run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(env.root());
        process.start(program, arguments);
        Outcome outcome;
        if (!process.waitForStarted(10000) || !process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the command did not end";
            return outcome;
        }
        outcome.exited = process.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = process.readAllStandardOutput().toStdString();
        outcome.err = process.readAllStandardError().toStdString();
        return outcome;
    }

    void startWindowCopy()
    {
        running = std::make_unique<QProcess>();
        running->setProcessEnvironment(environment(true));
        running->setWorkingDirectory(env.root());
        running->start(program, QStringList {});
        ASSERT_TRUE(running->waitForStarted(10000));
        const QString socket = QString::fromStdString(env.runtimeDir()) + QStringLiteral("/Velnaro/control.sock");
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(socket) && timer.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(socket)) << "the copy does not listen";
    }

    std::string taskFile() const { return env.dataFolder() + "velnaro.dat"; }

    // Every entry of the data folder, with its size, for "nothing was written".
    QStringList dataFolderState() const
    {
        QStringList state;
        const QDir folder(QString::fromStdString(env.dataFolder()));
        for (const QFileInfo& entry :
            folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            state << entry.fileName() + QLatin1Char(' ') + QString::number(entry.size()) + QLatin1Char(' ')
                    + entry.lastModified().toString(Qt::ISODateWithMs);
        return state;
    }

    static QStringList addArguments(const char* file)
    {
        return { QStringLiteral("--add"), QStringLiteral("--channel"), QStringLiteral("News"),
            QStringLiteral("--start"), QStringLiteral("2031-03-01 20:00:00"), QStringLiteral("--duration"),
            QStringLiteral("1:00:00"), QStringLiteral("--file"), QString::fromLatin1(file) };
    }

    std::string listPath;
    std::unique_ptr<QProcess> running;
};

TTaskRecord futureTask(const std::string& name)
{
    return TestTaskLasting(name, QDateTime(QDate(2031, 1, 1), QTime(20, 0)), 3600);
}

} // namespace

// Regression test: with ChannelFile naming a FIFO, /dev/zero, a folder, a
// file that cannot be opened or a name too long, every command aborted
// (exit 134, an uncaught exception) when no copy ran. Each now says that the
// list cannot be read and ends with its own exit code.
TEST_F(CommandFilesTest, EveryCommandEndsWithAMessageWhateverTheChannelFileIs)
{
    SaveTasksToFile({ futureTask("/video/a.ts") });
    const std::string fifo = env.root().toStdString() + "/list.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = env.root().toStdString() + "/list.d";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string loop = env.root().toStdString() + "/list.loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const std::string closed = env.writeFile("closed.m3u", "#EXTM3U\n");
    ::chmod(closed.c_str(), 0);
    struct Special {
        std::string path;
        std::string cause;
    };
    std::vector<Special> specials = {
        { fifo, "it is not a regular file" },
        { "/dev/zero", "it is not a regular file" },
        { folder, "Is a directory" },
        { loop, "Too many levels of symbolic links" },
        { env.root().toStdString() + "/" + std::string(300, 'n') + ".m3u", "File name too long" },
    };
    // Root opens any file whatever its mode.
    if (::geteuid() != 0)
        specials.push_back({ closed, "Permission denied" });

    struct Command {
        QStringList arguments;
        int exitCode;
    };
    const Command commands[] = {
        { { QStringLiteral("--list") }, 0 }, { { QStringLiteral("--check") }, 1 }, // the task's channel is in no list
        { { QStringLiteral("--history") }, 0 }, { addArguments("/video/b.ts"), 2 }, // no such channel
        { { QStringLiteral("--record"), QStringLiteral("1") }, 1 },
        { { QStringLiteral("--stop") }, 0 }, // nothing is being recorded
        { { QStringLiteral("--remove"), QStringLiteral("5") }, 2 }, // no such row
    };
    for (const Special& special : specials) {
        writeSettings(special.path);
        for (const Command& command : commands) {
            const std::string what = special.path.substr(0, 80) + " " + command.arguments.join(' ').toStdString();
            const Outcome outcome = run(command.arguments);
            ASSERT_TRUE(outcome.exited) << what << ": " << outcome.err;
            EXPECT_EQ(outcome.exitCode, command.exitCode) << what << ": " << outcome.err;
            EXPECT_NE(outcome.err.find("velnaro: The channel list " + special.path.substr(0, 40)), std::string::npos)
                << what << ": " << outcome.err;
            EXPECT_NE(outcome.err.find("cannot be read (" + special.cause + ")"), std::string::npos)
                << what << ": " << outcome.err;
        }
    }
    // The task survived every command.
    const Outcome listed = run({ QStringLiteral("--list") });
    EXPECT_NE(listed.out.find("a.ts"), std::string::npos) << listed.out;
}

// Regression test: with a cut last record, each --list, --check or
// --history copied the task file to velnaro.dat.bad and shifted the kept
// copies: eleven runs deleted the only copy of an old task list. Commands
// that only read write nothing; the copy that saves keeps the file once.
TEST_F(CommandFilesTest, CommandsThatOnlyReadWriteNothing)
{
    SaveTasksToFile({ futureTask("/video/a.ts"), futureTask("/video/b.ts") });
    std::string bytes = ReadFileBytes(taskFile());
    bytes.resize(bytes.size() - 100); // the last record cut
    env.writeFile("data/Velnaro/velnaro.dat", bytes);
    env.writeFile("data/Velnaro/velnaro.dat.bad", "the only copy of an old task list");
    const QStringList before = dataFolderState();

    for (int run = 0; run < 11; ++run) {
        for (const QStringList& arguments : { QStringList { QStringLiteral("--list") },
                 QStringList { QStringLiteral("--check") }, QStringList { QStringLiteral("--history") } }) {
            const Outcome outcome = this->run(arguments);
            ASSERT_TRUE(outcome.exited);
            EXPECT_NE(outcome.err.find("ends in the middle of a task"), std::string::npos) << outcome.err;
        }
    }
    EXPECT_EQ(dataFolderState(), before);
    EXPECT_EQ(ReadFileBytes(taskFile()), bytes);

    // A command that saves keeps the file as it was, once.
    EXPECT_EQ(run(addArguments("/video/c.ts")).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(taskFile() + ".bad"), bytes);
    EXPECT_EQ(ReadFileBytes(taskFile() + ".bad.1"), "the only copy of an old task list");
    EXPECT_EQ(ReadFileBytes(taskFile()).size(), 3 * recordSize);
    EXPECT_EQ(run(addArguments("/video/d.ts")).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(taskFile() + ".bad.2")));
}

// Regression test: a velnaro.dat that is a link into another folder (a user
// keeping the list in a synced folder) became a regular file at the first
// save, and the link's target kept the old list. Saved without a copy
// running and by the window copy: the link stays and its target changes.
TEST_F(CommandFilesTest, ALinkedTaskFileIsSavedAtItsTarget)
{
    SaveTasksToFile({ futureTask("/video/a.ts") });
    const std::string synced = env.root().toStdString() + "/Sync/velnaro.dat";
    QDir().mkpath(env.root() + QStringLiteral("/Sync"));
    ASSERT_EQ(std::rename(taskFile().c_str(), synced.c_str()), 0);
    ASSERT_EQ(::symlink("../../Sync/velnaro.dat", taskFile().c_str()), 0);

    ASSERT_EQ(run(addArguments("/video/b.ts")).exitCode, 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(taskFile())).isSymLink());
    EXPECT_EQ(ReadFileBytes(synced).size(), 3 * recordSize);

    startWindowCopy();
    ASSERT_EQ(run(addArguments("/video/c.ts")).exitCode, 0);
    ASSERT_EQ(run({ QStringLiteral("--remove"), QStringLiteral("1") }).exitCode, 0);
    ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
    ASSERT_TRUE(running->waitForFinished(20000));
    running.reset();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(taskFile())).isSymLink());
    const std::string saved = ReadFileBytes(synced);
    ASSERT_EQ(saved.size(), 3 * recordSize);
    EXPECT_NE(saved.find("/video/b.ts"), std::string::npos);
    EXPECT_NE(saved.find("/video/c.ts"), std::string::npos);
    EXPECT_EQ(saved.find("/video/a.ts"), std::string::npos);
    // No temporary or kept file in either folder.
    EXPECT_EQ(
        QDir(env.root() + QStringLiteral("/Sync")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("velnaro.dat") });
}

// Regression test: --add took a file name with a line break, which then
// wrote extra lines into the list that joins a recording's parts.
TEST_F(CommandFilesTest, AddRefusesAFileNameWithALineBreak)
{
    for (const char* name : { "/video/a\nb.ts", "/video/a\rb.ts" }) {
        const Outcome outcome = run(addArguments(name));
        EXPECT_NE(outcome.exitCode, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("A file name cannot hold a line break"), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(taskFile())));
}
