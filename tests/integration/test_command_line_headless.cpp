// velnaro --headless from a script's side: recording with the fake player on
// a machine without any display, its notices, one copy per user with the
// window, the channel list update's question answered by a setting, and the
// task list saved on every ending signal.
#include "ChannelServer.h"
#include "CommandLineFixture.h"

#include <QFile>

// Headless on a machine without any display server: no DISPLAY, no
// WAYLAND_DISPLAY, no Qt platform. A task records with the player, which gets
// no display either and runs with the dummy interface, and SIGTERM saves.
TEST_F(CommandLineTest, HeadlessRecordsWithoutADisplayAndSavesOnSigterm)
{
    ASSERT_EQ(run({ "--add", "--channel", "News One", "--start",
                      QDateTime::currentDateTime().addSecs(4).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      "--duration", "0:00:02", "--file", env.root() + "/rec.ts" })
                  .exitCode,
        0);
    // Bytes the program never writes: the header's tail is zeroed by a save.
    std::string bytes = ReadFileBytes(taskFile());
    bytes.replace(20, 4, "JUNK");
    env.writeFile("data/Velnaro/velnaro.dat", bytes);

    startCopy(Copy::Headless);
    ASSERT_TRUE(
        WaitFor([&] { return ReadFileBytes(playerLog().toStdString()).find("exit ") != std::string::npos; }, 20000))
        << "no recording started and ended";
    const std::string log = ReadFileBytes(playerLog().toStdString());
    EXPECT_NE(log.find("arg --intf=dummy\n"), std::string::npos) << log;
    EXPECT_NE(log.find("arg udp://@127.0.0.1:1234\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("env DISPLAY="), std::string::npos) << log;
    EXPECT_EQ(log.find("env WAYLAND_DISPLAY="), std::string::npos) << log;
    EXPECT_NE(log.find("term "), std::string::npos) << "the player was not asked to stop at the end";
    // The recording is judged and written to the journal once its player has ended.
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFileBytes(env.dataFolder() + "recordings.jsonl").find("\"outcome\"") != std::string::npos; },
        10000));

    const ProgramOutcome ended = stopCopy();
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.err.find("qt.qpa"), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("Rec"), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("Done"), std::string::npos) << ended.err;
    // Regression test: "1 tasks".
    EXPECT_NE(ended.err.find("velnaro: runs headless; tasks: 1, channels: "), std::string::npos) << ended.err;
    const std::string saved = ReadFileBytes(taskFile());
    ASSERT_EQ(saved.size(), 2 * recordSize);
    EXPECT_EQ(saved.substr(20, 4), std::string(4, '\0')) << "SIGTERM did not save the task list";
}

// Regression test: a notice in the headless log carried the program's name a second time
// ("velnaro: Velnaro: rec: ... Trying again.").
TEST_F(CommandLineTest, HeadlessNoticesSayTheirTaskOnce)
{
    ASSERT_EQ(run({ "--add", "--channel", "News One", "--start",
                      QDateTime::currentDateTime().addSecs(3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      "--duration", "0:00:30", "--file", env.root() + "/rec.ts" })
                  .exitCode,
        0);
    QProcessEnvironment ending = environment();
    ending.insert(QStringLiteral("VELNARO_FAKE_PLAYER_EXIT_AFTER_MS"), QStringLiteral("300"));
    running = launch({ QStringLiteral("--headless") }, ending);
    // The player ends by itself and is started again: the notice says so.
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string log = ReadFileBytes(playerLog().toStdString());
            return log.find("started", log.find("started") + 1) != std::string::npos;
        },
        20000))
        << "the player was not started again";
    const ProgramOutcome ended = stopCopy();
    EXPECT_NE(ended.err.find("velnaro: rec: "), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("Trying again."), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("Velnaro: "), std::string::npos) << ended.err;
}

// Window and headless are one copy per user: a headless start while the
// window runs ends at once, and a second start of the window is answered by
// the headless copy that it runs headless.
TEST_F(CommandLineTest, HeadlessAndWindowNeverRunTogether)
{
    startCopy(Copy::Headless);
    auto window = launch({}, environment(true));
    const ProgramOutcome second = FinishProgram(*window);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.err.find("runs headless"), std::string::npos) << second.err;
    stopCopy();

    startCopy(Copy::Window);
    const ProgramOutcome headless = FinishProgram(*launch({ "--headless" }, environment()));
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_NE(headless.err.find("already runs"), std::string::npos) << headless.err;
    EXPECT_EQ(run({ "--list" }).exitCode, 0);
}

// Without anyone to ask, the update of a remote channel list at start-up is
// answered by the setting HeadlessUpdate: 1 (or nothing set) fetches the
// newer list, 0 keeps the one there is. Question and answer go to stderr.
TEST_F(CommandLineTest, HeadlessAnswersTheUpdateQuestionBySetting)
{
    env.writeFile("server/list.m3u", "#EXTM3U\n#EXTINF:0,One\nudp://@127.0.0.1:1\n#EXTINF:0,Two\nudp://@127.0.0.1:2\n");
    TestServer server("http", env.root() + QStringLiteral("/server"));
    ASSERT_NE(server.port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/list.m3u";
    const std::string localCopy = env.dataFolder() + "velnaro.m3u";
    const struct {
        const char* setting;
        bool fetched;
    } cases[] = { { "HeadlessUpdate=0\n", false }, { "", true }, { "HeadlessUpdate=1\n", true } };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.setting);
        QFile::remove(QString::fromStdString(localCopy));
        env.writeFile("config/Velnaro/Velnaro.conf",
            "[General]\nVLCLocation=" + fakePlayer.toStdString() + "\nChannelFile=" + address + "\nUpdatePlaylist=1\n"
                + item.setting);
        startCopy(Copy::Headless);
        const ProgramOutcome ended = stopCopy();
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_NE(ended.err.find(item.fetched ? "HeadlessUpdate=1" : "HeadlessUpdate=0"), std::string::npos)
            << ended.err;
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(localCopy)), item.fetched);
        EXPECT_NE(ended.err.find(item.fetched ? "channels: 2" : "channels: 0"), std::string::npos) << ended.err;
    }
}

// Ctrl+C and the end of the session (SIGINT, SIGHUP) save and end as SIGTERM does.
TEST_F(CommandLineTest, HeadlessSavesOnEveryEndingSignal)
{
    ASSERT_EQ(run({ "--add", "--channel", "1", "--start", "2031-03-04 20:15", "--duration", "1:00", "--file", "a.ts" })
                  .exitCode,
        0);
    for (const int signalNumber : { SIGINT, SIGHUP, SIGTERM }) {
        SCOPED_TRACE(signalNumber);
        std::string bytes = ReadFileBytes(taskFile());
        bytes.replace(20, 4, "JUNK");
        env.writeFile("data/Velnaro/velnaro.dat", bytes);
        startCopy(Copy::Headless);
        const ProgramOutcome ended = stopCopy(signalNumber);
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        const std::string saved = ReadFileBytes(taskFile());
        ASSERT_EQ(saved.size(), 2 * recordSize);
        EXPECT_EQ(saved.substr(20, 4), std::string(4, '\0'));
        EXPECT_EQ(saved.substr(recordSize), bytes.substr(recordSize));
    }
}
