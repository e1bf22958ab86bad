// The channel-list update against real servers on 127.0.0.1: an HTTP server
// (Python's, with a few extra answers) and an anonymous FTP server (pyftpdlib).
// The question is answered by the test on the thread that runs the update's
// event loop, as the UI answers it.
#include "ChannelUpdateFixture.h"

TEST_F(ChannelUpdateTest, HttpSameStampAsksNothingAndWritesTheStampBack)
{
    TestServer server("http", serverRoot);
    ASSERT_NE(server.port(), 0);
    serve("tv.m3u", listV2);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;

    // Through ChannelFile: an explicit port without a member.
    runWorker(http(server.port(), "/tv.m3u"));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(PlaylistDate, oldStamp);
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
}

TEST_F(ChannelUpdateTest, HttpNewStampAsksOnTheUiThreadAndYesDownloads)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;

    runWorker(http(server.port(), "/tv.m3u"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "Information");
    EXPECT_EQ(questions[0].text, "Newer channel list is available.\r\nDo you wish to update?");
    EXPECT_TRUE(questions[0].onMainThread);
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);
    EXPECT_EQ(LastChannelUpdateProblem(), "");
    // Nothing of the download is left beside the copy.
    EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder())).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("velnaro.m3u") }));

    // The question comes in the language of the moment.
    GUILng = "HRV";
    ApplyLanguageSetting();
    serve("tv.m3u", listV1, newTime + 60);
    runUpdate(http(server.port(), "/tv.m3u"));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].caption, "Informacija");
}

TEST_F(ChannelUpdateTest, HttpNoKeepsTheOldCopyAndAsksAgainNextTime)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    answer = false;

    runUpdate(http(server.port(), "/tv.m3u"));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
    runUpdate(http(server.port(), "/tv.m3u"));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(localCopy(), listV1);
}

TEST_F(ChannelUpdateTest, DeletedLocalCopyAsksEvenForTheSameStamp)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2);
    PlaylistDate = oldStamp;
    answer = false;

    runUpdate(http(server.port(), "/tv.m3u"));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(localCopyExists());
    // A missing copy clears the stamp, and that is written.
    EXPECT_EQ(storedPlaylistDate(), "");

    answer = true;
    runUpdate(http(server.port(), "/tv.m3u"));
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
}

TEST_F(ChannelUpdateTest, HttpWithoutLastModifiedAsksEveryTime)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2);
    writeLocalCopy(listV1);
    PlaylistDate = "";

    runUpdate(http(server.port(), "/nolm/tv.m3u"));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(localCopy(), listV2);
    // No time known: the stamp stays empty and never counts as current.
    EXPECT_EQ(storedPlaylistDate(), "");
    runUpdate(http(server.port(), "/nolm/tv.m3u"));
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(ChannelUpdateTest, MissingFilesAndRefusedRedirectsDoNothing)
{
    TestServer server("http", serverRoot);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    // Nothing changes; the caller is given the cause to tell.
    const std::pair<std::string, std::string> cases[] = {
        { http(server.port(), "/missing.m3u"), "the server answered with HTTP error 404" },
        { http(server.port(), "/redirect/missing.m3u"), "the server answered with HTTP error 404" },
        // A redirect to FTP is not followed: only libcurl's words say why.
        { http(server.port(), "/redirect-ftp"), "the transfer failed (" },
        { "http://127.0.0.1:1/tv.m3u", "could not connect to the server" }, // nobody listens
    };
    for (const auto& [address, cause] : cases) {
        runUpdate(address);
        EXPECT_TRUE(questions.empty()) << address;
        EXPECT_EQ(localCopy(), listV1) << address;
        EXPECT_EQ(storedPlaylistDate(), "(none)") << address;
        EXPECT_EQ(
            LastChannelUpdateProblem().rfind("The channel list could not be updated from " + address + ": " + cause, 0),
            0u)
            << LastChannelUpdateProblem();
    }
}

TEST_F(ChannelUpdateTest, HttpRedirectToAnExistingFileCountsAsExisting)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    writeLocalCopy(listV1);
    EXPECT_TRUE(UrlExists(http(server.port(), "/redirect/tv.m3u")));
    runUpdate(http(server.port(), "/redirect/tv.m3u"));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);
}

TEST_F(ChannelUpdateTest, NotesPresentMissingAndOversized)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    serve("news.txt", "Two new channels.\nOne gone.");
    // Windows-1250 notes, as older servers have them: "Novi kanali: č š ž".
    serve("cp1250.txt", "Novi kanali: \xE8 \x9A \x9E");
    serve("big.txt", std::string(100 * 1024, 'b'));
    answer = false;

    runUpdate(http(server.port(), "/tv.m3u"), "", "news.txt");
    runUpdate(http(server.port(), "/tv.m3u"), "", "missing.txt");
    runUpdate(http(server.port(), "/tv.m3u"), "", "cp1250.txt");
    runUpdate(http(server.port(), "/tv.m3u"), "", "big.txt");
    ASSERT_EQ(questions.size(), 4u);
    const std::string prompt = "Newer channel list is available.\r\nDo you wish to update?";
    EXPECT_EQ(questions[0].text, prompt + "\r\n\r\nTwo new channels.\nOne gone.");
    EXPECT_EQ(questions[1].text, prompt);
    EXPECT_EQ(questions[2].text, prompt + "\r\n\r\nNovi kanali: \xC4\x8D \xC5\xA1 \xC5\xBE");
    EXPECT_EQ(questions[3].text, prompt + "\r\n\r\n" + std::string(MaxNotesBytes, 'b'));
}

TEST_F(ChannelUpdateTest, ZipWithTheMemberWithoutItAndEscaping)
{
    TestServer server("http", serverRoot);
    serveZip(
        "tv.zip", { { "tv.m3u", listV2 }, { "velnaro.dat", "not a task file" }, { "../escape.m3u", "evil" } }, newTime);
    const std::string archive = ReadFileBytes((serverRoot + QStringLiteral("/tv.zip")).toStdString());
    const std::string taskFile = env.writeFile("data/Velnaro/velnaro.dat", "tasks");

    // With the member: the member becomes the local copy.
    runWorker(http(server.port(), "/tv.zip:tv.m3u"));
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);

    // A member named like another file of the data folder touches only the copy.
    PlaylistDate.clear();
    runWorker(http(server.port(), "/tv.zip:velnaro.dat"));
    EXPECT_EQ(localCopy(), "not a task file");
    EXPECT_EQ(ReadFileBytes(taskFile), "tasks");

    // Named to escape the folder: nothing lands outside, the copy stays.
    PlaylistDate.clear();
    runWorker(http(server.port(), "/tv.zip:../escape.m3u"));
    EXPECT_EQ(localCopy(), "not a task file");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.dataHome() + "/escape.m3u")));
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ QStringLiteral("velnaro.dat"), QStringLiteral("velnaro.m3u") }));
}

TEST_F(ChannelUpdateTest, BrokenDownloadKeepsTheOldCopyAndStamp)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", std::string(20000, '#'), newTime);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;

    // The server announces the length, sends half and hangs up.
    UpdateChannelList(http(server.port(), "/truncated/tv.m3u"), localPath);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(LastChannelUpdateProblem(),
        "The channel list could not be updated from " + http(server.port(), "/truncated/tv.m3u")
            + ": the server broke off the connection");
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(PlaylistDate, oldStamp);
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
    EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder())).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("velnaro.m3u") }));
}

TEST_F(ChannelUpdateTest, ByteLimitHoldsForChunkedReplies)
{
    TestServer server("http", serverRoot);
    uint64_t received = 0;
    const ByteSink count = [&](const char*, size_t size) {
        received += size;
        return true;
    };
    EXPECT_TRUE(DownloadUrl(http(server.port(), "/chunked/50000"), count, 50000).ok);
    EXPECT_EQ(received, 50000u);
    received = 0;
    const TransferResult over = DownloadUrl(http(server.port(), "/chunked/50001"), count, 50000);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.failure, TransferFailure::TooLarge);
    EXPECT_LE(received, 50000u);
    received = 0;
    EXPECT_TRUE(DownloadUrl(http(server.port(), "/chunked/90000"), count, 1000, OverLimit::Truncate).ok);
    EXPECT_EQ(received, 1000u);
}

TEST_F(ChannelUpdateTest, FtpStampFromMdtm)
{
    TestServer server("ftp", serverRoot);
    ASSERT_NE(server.port(), 0);
    serve("tv.m3u", listV2);
    writeLocalCopy(listV1);
    const std::string address = ftp(server.port(), "/tv.m3u");
    ZipMemberName.clear();
    NotesFileName.clear();

    const RemoteFileInfo info = QueryRemoteFile(address);
    EXPECT_TRUE(info.exists);
    ASSERT_TRUE(info.modified.has_value());
    EXPECT_EQ(*info.modified, oldTime);

    // The same stamp: nothing asked, the stamp written back.
    PlaylistDate = oldStamp;
    UpdateChannelList(address, localPath);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
    EXPECT_EQ(localCopy(), listV1);

    // A new one: asked, No keeps the copy, Yes fetches it.
    serve("tv.m3u", listV2, newTime);
    answer = false;
    UpdateChannelList(address, localPath);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(localCopy(), listV1);
    answer = true;
    UpdateChannelList(address, localPath);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);
}

TEST_F(ChannelUpdateTest, FtpMissingFileDoesNothing)
{
    TestServer server("ftp", serverRoot);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    EXPECT_FALSE(UrlExists(ftp(server.port(), "/missing.m3u")));
    UpdateChannelList(ftp(server.port(), "/missing.m3u"), localPath);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(LastChannelUpdateProblem(),
        "The channel list could not be updated from " + ftp(server.port(), "/missing.m3u")
            + ": the file does not exist on the server");
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(storedPlaylistDate(), "(none)");
}

TEST_F(ChannelUpdateTest, FtpExplicitPortWithMemberAndNotes)
{
    TestServer server("ftp", serverRoot);
    serveZip("lists/tv.zip", { { "tv.m3u", listV2 } }, newTime);
    serve("lists/news.txt", "FTP notes");
    writeLocalCopy(listV1);

    runWorker(ftp(server.port(), "/lists/tv.zip:tv.m3u|news.txt"));
    EXPECT_EQ(ZipMemberName, "tv.m3u");
    EXPECT_EQ(NotesFileName, "news.txt");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, UpdatePromptText + "\r\n\r\nFTP notes");
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);
}

// Regression test: extracting the member onto a full data folder replaced a
// good list with an empty file and stored the new stamp. On a real small
// disk, a zipped and a plain list that do not fit the room left, and a
// zipped one that does: only a complete list ever replaces the copy.
TEST_F(ChannelUpdateTest, AFullDataFolderKeepsTheOldCopyAndStamp)
{
    std::string bigList = "#EXTM3U\n";
    for (int i = 0; bigList.size() < 60000; ++i)
        bigList += "#EXTINF:0,TV " + std::to_string(i) + "\nudp://239.1.1.1:1234\n";
    serveZip("big.zip", { { "tv.m3u", bigList } }, newTime);
    serveZip("small.zip", { { "tv.m3u", listV2 } }, newTime);
    serve("big.m3u", bigList, newTime);
    TestServer server("http", serverRoot);

    struct Case {
        std::string address;
        std::string member;
        bool fits;
    };
    const Case cases[] = {
        { "/big.zip", "tv.m3u", false },
        { "/big.m3u", "", false },
        { "/small.zip", "tv.m3u", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SmallTmpfs disk(env.dataFolder(), 64 * 1024);
        if (!disk.available())
            GTEST_SKIP() << disk.reason();
        writeLocalCopy(listV1);
        PlaylistDate = oldStamp;
        SavePlaylistDate();
        disk.fillLeaving(16 * 1024);
        runWorker(http(server.port(), c.address) + (c.member.empty() ? "" : ":" + c.member));
        if (c.fits) {
            EXPECT_EQ(localCopy(), listV2);
            EXPECT_EQ(storedPlaylistDate(), newStamp);
        } else {
            EXPECT_TRUE(localCopy() == listV1) << localCopy().size() << " bytes in the copy";
            EXPECT_EQ(PlaylistDate, oldStamp);
            EXPECT_EQ(storedPlaylistDate(), oldStamp);
        }
        EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder()))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .filter(QStringLiteral("velnaro")),
            QStringList({ QStringLiteral("velnaro.m3u") }));
    }
}

// Regression test: a server that trickles just above the stall rate held
// start-up for 300 s. A bounded update (60 s at start-up; a short bound here)
// ends at its bound, keeps the old copy and its stamp, and asks nothing more.
TEST_F(ChannelUpdateTest, ABoundedUpdateEndsAtItsBound)
{
    serve("tv.m3u", std::string(60000, '#'), newTime);
    TestServer server("http", serverRoot);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    SavePlaylistDate();
    ChannelFile = http(server.port(), "/trickle/tv.m3u");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(RunChannelUpdate({}, 3));
    EXPECT_LT(timer.elapsed(), 3000 + 5000);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(PlaylistDate, oldStamp);
    // A worker left finishing in the background changes nothing later.
    QThread::msleep(2500);
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(storedPlaylistDate(), oldStamp);
    EXPECT_TRUE(WaitUntilNoUpdateRuns(20000));
}

// Cancel (the settings dialog's button) ends a running update the same way.
TEST_F(ChannelUpdateTest, CancelEndsARunningUpdate)
{
    serve("tv.m3u", std::string(60000, '#'), newTime);
    TestServer server("http", serverRoot);
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    ChannelFile = http(server.port(), "/trickle/tv.m3u");
    QTimer::singleShot(1500, [] { RequestChannelUpdateCancel(); });
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(RunChannelUpdate());
    EXPECT_LT(timer.elapsed(), 1500 + 5000);
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(PlaylistDate, oldStamp);
    EXPECT_TRUE(WaitUntilNoUpdateRuns(20000));
}

TEST_F(ChannelUpdateTest, SilentServersEndWithinTheTimeOut)
{
    SilentServer silent;
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    for (const std::string& address : { http(silent.port(), "/tv.zip:tv.m3u"), ftp(silent.port(), "/tv.zip:tv.m3u") }) {
        QElapsedTimer timer;
        timer.start();
        runWorker(address);
        const qint64 seconds = timer.elapsed() / 1000;
        EXPECT_LE(seconds, StallTimeoutSeconds + 10) << address;
        EXPECT_TRUE(questions.empty()) << address;
        EXPECT_EQ(localCopy(), listV1) << address;
    }
}

TEST_F(ChannelUpdateTest, ADeadServerIsNamedInTheUsersLanguage)
{
    const SilentServer refusing(SilentServer::Listening::No);
    const std::string list = http(refusing.port(), "/tv.m3u");
    writeLocalCopy(listV1);
    GUILng = "SLV";
    ApplyLanguageSetting();
    // As start-up and the settings dialog run it.
    runWorker(list);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(localCopy(), listV1);
    EXPECT_EQ(LastChannelUpdateProblem(),
        "Seznama kanalov ni bilo mogoče posodobiti z naslova " + list
            + ": povezava s strežnikom ni uspela (na tem naslovu in vratih se nič ne odziva)");
}

TEST_F(ChannelUpdateTest, NoSecondWorkerWhileOneRuns)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    bool sawRunning = false;
    bool nestedStarted = true;
    // While the worker waits for the answer the event loop runs: a second
    // start from there (a second OK) must be refused.
    SetUpdateQuestion([&](const std::string&, const std::string&) {
        sawRunning = ChannelUpdateRunning();
        nestedStarted = RunChannelUpdate();
        return false;
    });
    runUpdate(http(server.port(), "/tv.m3u"));
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(nestedStarted);
    EXPECT_FALSE(ChannelUpdateRunning());
}
