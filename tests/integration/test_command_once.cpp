// A command given to a running copy is carried out once at most: the copy is
// killed after it saved the command's change and before it answered (the
// test build's hook VELNARO_TEST_END_BEFORE_ANSWER), and the client must not
// carry the command out again on the files. It says that the command may
// have been carried out and exits 1. A command that only reads is given
// again instead, on the files.
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TestTasks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");

class CommandOnceTest : public ProgramTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        env.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + env.root().toStdString()
                + "/list.m3u\n");
        const QDateTime start = QDateTime::currentDateTime().addDays(30);
        std::vector<TTaskRecord> tasks;
        for (const char* name : { "/video/A.ts", "/video/B.ts", "/video/C.ts", "/video/D.ts" })
            tasks.push_back(TestTaskLasting(name, start, 3600));
        SaveTasksToFile(tasks);
    }

    void TearDown() override
    {
        if (copy && copy->state() != QProcess::NotRunning) {
            copy->kill();
            copy->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment(bool endBeforeAnswer) const
    {
        QProcessEnvironment environment = ProgramEnvironment(env, true);
        environment.insert(QStringLiteral("PATH"), env.root() + QStringLiteral("/no-programs"));
        if (endBeforeAnswer)
            environment.insert(QStringLiteral("VELNARO_TEST_END_BEFORE_ANSWER"), QStringLiteral("1"));
        return environment;
    }

    ProgramOutcome run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(false));
        process.start(program, arguments);
        return FinishProgram(process);
    }

    // The copy under test (window when the parameter says so), which ends
    // itself between carrying a request out and answering it.
    void startCopy()
    {
        copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment(true));
        copy->start(program, GetParam() ? QStringList {} : QStringList { QStringLiteral("--headless") });
        ASSERT_TRUE(copy->waitForStarted(10000));
        const QString socket = QString::fromStdString(env.runtimeDir() + "/Velnaro/control.sock");
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); }, 20000)) << "the copy does not listen";
        // The window answers "still starting" until its tasks are loaded.
        QThread::msleep(GetParam() ? 1500 : 200);
    }

    std::vector<std::string> savedNames() const { return SavedTaskNames(env.dataFolder() + "velnaro.dat"); }

    std::unique_ptr<QProcess> copy;
};

using Names = std::vector<std::string>;

} // namespace

// Regression test: "--remove 1" against a copy killed after its save removed
// two tasks (A B C D became C D), and an add could be added twice.
TEST_P(CommandOnceTest, ACommandTheCopyMayHaveCarriedOutIsNotCarriedOutAgain)
{
    startCopy();
    const ProgramOutcome removed = run({ "--remove", "1" });
    EXPECT_EQ(removed.exitCode, 1) << removed.err;
    EXPECT_NE(removed.err.find("may have been carried out"), std::string::npos) << removed.err;
    ASSERT_TRUE(copy->waitForFinished(10000));
    EXPECT_EQ(savedNames(), (Names { "/video/B.ts", "/video/C.ts", "/video/D.ts" }));

    startCopy();
    const ProgramOutcome added = run({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration",
        "1:00:00", "--file", "/video/E.ts" });
    EXPECT_EQ(added.exitCode, 1) << added.err;
    EXPECT_NE(added.err.find("may have been carried out"), std::string::npos) << added.err;
    ASSERT_TRUE(copy->waitForFinished(10000));
    EXPECT_EQ(savedNames(), (Names { "/video/B.ts", "/video/C.ts", "/video/D.ts", "/video/E.ts" }));

    // Reading twice does no harm: --list is given again, to the files.
    startCopy();
    const ProgramOutcome listed = run({ "--list" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("E.ts"), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Copies, CommandOnceTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "window" : "headless"; });
