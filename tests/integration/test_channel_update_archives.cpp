// The channel-list update and the archives and links it meets, against the
// real servers on 127.0.0.1: an archive that cannot give its member keeps the
// list and its stamp and says why; a linked local copy is updated at its
// target.
#include "ChannelUpdateFixture.h"

// Regression test: an archive that cannot give the member (a bomb, damaged
// data, a cut archive, a plain file, a member that is not there or named
// unsafely) was read as "no such member" and the archive itself became the
// channel list, with the new stamp, so the update was never offered again.
// Only an address without a member takes the file as it is.
TEST_F(ChannelUpdateTest, AnArchiveThatCannotGiveTheMemberKeepsTheListAndStamp)
{
    TestServer httpServer("http", serverRoot);
    TestServer ftpServer("ftp", serverRoot);
    serveZip("good.zip", { { "tv.m3u", listV2 } }, newTime);
    serveZip("bomb.zip", { { "tv.m3u", std::string(8 << 20, '#') } }, newTime);
    serveZip("damaged.zip", { { "tv.m3u", std::string(4000, 'x') + listV2 } }, newTime);
    {
        const QString path = serverRoot + QStringLiteral("/damaged.zip");
        std::string bytes = ReadFileBytes(path.toStdString());
        for (size_t i = 30 + 6 + 2; i < 30 + 6 + 8; ++i) // inside the packed data
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        serve("damaged.zip", bytes, newTime);
        const std::string good = ReadFileBytes((serverRoot + QStringLiteral("/good.zip")).toStdString());
        serve("cut.zip", good.substr(0, good.size() - 30), newTime);
    }
    serve("plain.zip", listV2, newTime);

    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        { "/bomb.zip:tv.m3u", "tv.m3u unpacks to more than 200 times its packed size, which no channel list does" },
        { "/damaged.zip:tv.m3u", "the archive is damaged and tv.m3u cannot be unpacked" },
        { "/cut.zip:tv.m3u", "the file is not a ZIP archive" },
        { "/plain.zip:tv.m3u", "the file is not a ZIP archive" },
        { "/good.zip:other.m3u", "the archive holds no file named other.m3u" },
        { "/good.zip:../tv.m3u", "../tv.m3u is not the name of a file inside an archive" },
        { "/good.zip:/tv.m3u", "/tv.m3u is not the name of a file inside an archive" },
    };
    for (const bool overFtp : { false, true }) {
        for (const Case& c : cases) {
            const std::string address = overFtp ? ftp(ftpServer.port(), c.path) : http(httpServer.port(), c.path);
            writeLocalCopy(listV1);
            PlaylistDate = oldStamp;
            SavePlaylistDate();
            questions.clear();
            runWorker(address);
            const std::string listAddress = address.substr(0, address.rfind(':'));
            EXPECT_EQ(questions.size(), 1u) << address;
            EXPECT_EQ(localCopy(), listV1) << address;
            EXPECT_EQ(PlaylistDate, oldStamp) << address;
            EXPECT_EQ(storedPlaylistDate(), oldStamp) << address;
            const std::string told = "The channel list fetched from " + listAddress + " was not used: " + c.reason
                + ". The channel list stays as it was";
            EXPECT_EQ(LastChannelUpdateRefusal(), told) << address;
            EXPECT_EQ(LastChannelUpdateProblem(), told) << address;
            LoadChannelList(localPath);
            EXPECT_EQ(ChannelCount, 1) << address;
            EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder()))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({ QStringLiteral("velnaro.m3u") }))
                << address;
        }
    }

    // The same archive with the member named: it is taken.
    runWorker(http(httpServer.port(), "/good.zip:tv.m3u"));
    EXPECT_EQ(localCopy(), listV2);
    EXPECT_EQ(storedPlaylistDate(), newStamp);
    EXPECT_EQ(LastChannelUpdateRefusal(), "");
    // And a plain list without a member is taken as it is.
    writeLocalCopy(listV1);
    PlaylistDate = oldStamp;
    runWorker(http(httpServer.port(), "/plain.zip"));
    EXPECT_EQ(localCopy(), listV2);
}

// The reason in the user's language.
TEST_F(ChannelUpdateTest, AnUnusableArchiveIsToldInTheUsersLanguage)
{
    TestServer server("http", serverRoot);
    serveZip("good.zip", { { "tv.m3u", listV2 } }, newTime);
    writeLocalCopy(listV1);
    const std::pair<const char*, std::string> languages[] = {
        { "SLV", "ni bil uporabljen: arhiv ne vsebuje datoteke z imenom kanali.m3u" },
        { "HRV", "nije upotrijebljen: arhiva ne sadrži datoteku s imenom kanali.m3u" },
    };
    for (const auto& [language, expected] : languages) {
        GUILng = language;
        ApplyLanguageSetting();
        PlaylistDate = oldStamp;
        runWorker(http(server.port(), "/good.zip:kanali.m3u"));
        EXPECT_NE(LastChannelUpdateRefusal().find(expected), std::string::npos) << LastChannelUpdateRefusal();
        EXPECT_EQ(localCopy(), listV1);
    }
}

// Regression test: a local copy that is a link into another folder (a list
// kept in a synced folder) became a regular file at the first update, and
// the link's target kept the old list.
TEST_F(ChannelUpdateTest, ALinkedLocalCopyIsUpdatedAtItsTarget)
{
    TestServer server("http", serverRoot);
    serve("tv.m3u", listV2, newTime);
    serveZip("tv.zip", { { "tv.m3u", listV2 + "#EXTINF:0,TV 3\nudp://239.1.1.3:1234\n" } }, newTime);
    const std::string synced = env.writeFile("synced/lists/velnaro.m3u", listV1);
    ASSERT_EQ(::symlink("../../synced/lists/velnaro.m3u", localPath.c_str()), 0);

    runWorker(http(server.port(), "/tv.m3u"));
    EXPECT_EQ(ReadFileBytes(synced), listV2);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(localPath)).isSymLink());
    EXPECT_EQ(localCopy(), listV2);

    PlaylistDate.clear();
    runWorker(http(server.port(), "/tv.zip:tv.m3u"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(localPath)).isSymLink());
    LoadChannelList(localPath);
    EXPECT_EQ(ChannelCount, 2);
    // Nothing left behind in either folder.
    EXPECT_EQ(QDir(QString::fromStdString(env.dataFolder()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
        QStringList({ QStringLiteral("velnaro.m3u") }));
    EXPECT_EQ(QDir(env.root() + QStringLiteral("/synced/lists"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ QStringLiteral("velnaro.m3u") }));
}
