// The control socket from a peer's side: a peer of another user is refused
// either way round, and peers that misbehave hold nothing up.
#include "CommandLineFixture.h"
#include "RawSocketPeer.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* testUser = "velnaro-test";

} // namespace

// The socket lives in a folder only its user can enter (0700) and is 0600
// itself; a peer of another user is refused either way round, and nothing changes.
TEST_F(CommandLineTest, APeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    const passwd* user = ::getpwnam(testUser);
    if (!user)
        GTEST_SKIP() << "no user " << testUser << " (scripts/prepare-test-user.sh)";
    const QStringList asTestUser
        = { "/usr/bin/setpriv", "--reuid", testUser, "--regid", testUser, "--init-groups", "--" };

    // The test user's client against root's copy: the folder keeps it out.
    ASSERT_EQ(run({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00", "--file",
                      "/video/a.ts" })
                  .exitCode,
        0);
    startCopy(Copy::Headless);
    struct stat folder { };
    struct stat socket { };
    ASSERT_EQ(::stat((env.runtimeDir() + "/Velnaro").c_str(), &folder), 0);
    ASSERT_EQ(::stat(socketPath().toStdString().c_str(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    // Let the test user reach the runtime folder itself, as a careless setup might.
    ::chmod(env.root().toStdString().c_str(), 0755);
    ::chmod(env.runtimeDir().c_str(), 0755);
    const std::string before = ReadFileBytes(taskFile());
    ProgramOutcome outcome = run({ "--remove", "1" }, asTestUser);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("another user"), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadFileBytes(taskFile()), before);
    EXPECT_EQ(listedRows().size(), 1u);
    stopCopy();

    // Root's client against the test user's copy: root passes any folder, so
    // here it is the socket's peer check that refuses.
    TestEnvironment userEnv;
    const QString home = userEnv.root();
    userEnv.writeFile("list.m3u", "#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n");
    userEnv.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + home.toStdString() + "/list.m3u\n");
    QProcess chown;
    chown.start(QStringLiteral("chown"), { "-R", QStringLiteral("%1:%1").arg(testUser), home });
    ASSERT_TRUE(chown.waitForFinished(10000));
    ::chmod(home.toStdString().c_str(), 0755);
    QProcessEnvironment userEnvironment = environment();
    userEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(userEnv.configHome()));
    userEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(userEnv.dataHome()));
    userEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(userEnv.runtimeDir()));
    userEnvironment.insert(QStringLiteral("HOME"), home);
    auto userCopy = launch({ "--headless" }, userEnvironment, asTestUser);
    const QString userSocket = QString::fromStdString(userEnv.runtimeDir()) + QStringLiteral("/Velnaro/control.sock");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(userSocket); }, 20000));
    auto rootClient = launch({ "--add", "--channel", "1", "--start", "2031-03-04 20:15:00", "--duration", "1:00:00",
                                 "--file", "/video/b.ts" },
        userEnvironment);
    outcome = FinishProgram(*rootClient);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("another user"), std::string::npos) << outcome.err;
    // The client checks its peer too; the copy's own check, by a raw request.
    const int raw = connectTo(userSocket);
    ASSERT_GE(raw, 0);
    const std::string request = "{\"v\":1,\"kind\":\"command\",\"args\":[\"--add\",\"--channel\",\"1\",\"--start\","
                                "\"2031-03-04 20:15\",\"--duration\",\"1:00\",\"--file\",\"/video/c.ts\"]}\n";
    ASSERT_EQ(::send(raw, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const std::string answer = readUntilClosed(raw, 10000);
    ::close(raw);
    EXPECT_NE(answer.find("\"exit\":1"), std::string::npos) << answer;
    EXPECT_NE(answer.find("another user"), std::string::npos) << answer;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(userEnv.dataFolder() + "velnaro.dat")))
        << "the refused command reached the files";
    ::kill(static_cast<pid_t>(userCopy->processId()), SIGTERM);
    EXPECT_EQ(FinishProgram(*userCopy).exitCode, 0);
}

// Peers that misbehave hold nothing up: one that connects and never speaks,
// one that sends more than a request may hold, and a request that is not
// the protocol's. The copy answers everyone else meanwhile, drops the silent
// one after its deadline, and carries out nothing of the others.
TEST_F(CommandLineTest, PeersThatMisbehaveHoldNothingUp)
{
    startCopy(Copy::Headless);
    const int silent = connectTo(socketPath());
    ASSERT_GE(silent, 0);
    const ProgramOutcome listed = run({ "--list" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(readUntilClosed(silent, 0), "<still open>") << "answered before the command line's --list";

    const int flood = connectTo(socketPath());
    ASSERT_GE(flood, 0);
    const std::string oversized(70 * 1024, 'x');
    [[maybe_unused]] const ssize_t sent = ::send(flood, oversized.data(), oversized.size(), MSG_NOSIGNAL);
    EXPECT_EQ(readUntilClosed(flood, 10000), "") << "an oversized request was answered";
    ::close(flood);

    for (const std::string& request :
        { std::string("not json\n"), std::string("{\"v\":1,\"kind\":\"command\",\"args\":[\"--headless\"]}\n"),
            std::string("{\"v\":1,\"kind\":\"command\",\"args\":[\"--add\",7]}\n") }) {
        const int fd = connectTo(socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        const std::string answer = readUntilClosed(fd, 10000);
        EXPECT_NE(answer.find("\"exit\":2"), std::string::npos) << request << " -> " << answer;
        ::close(fd);
    }

    // The silent peer is dropped after the request deadline (5 s).
    EXPECT_EQ(readUntilClosed(silent, 15000), "");
    ::close(silent);
    EXPECT_EQ(run({ "--list" }).exitCode, 0);
    EXPECT_EQ(stopCopy().exitCode, 0);
}
