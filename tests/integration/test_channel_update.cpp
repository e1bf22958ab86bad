// The channel-list update against real servers on 127.0.0.1: an HTTP server
// (Python's, with a few extra answers) and an anonymous FTP server (pyftpdlib).
// The question is answered by the test on the thread that runs the update's
// event loop, as the UI answers it.
#include "ChannelServer.h"
#include "SilentServer.h"
#include "SmallTmpfs.h"
#include "TestEnvironment.h"
#include "ZipFixture.h"

#include "core/ChannelList.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"
#include "platform/HttpFtpTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utime.h>

#include <memory>

namespace {

// 2008-03-05 14:07:09 UTC and a later time, as file times on the server.
constexpr int64_t oldTime = 1204726029;
constexpr int64_t newTime = 1704067200; // 2024-01-01 00:00:00
const std::string oldStamp = "2008-03-05 14:07:09";
const std::string newStamp = "2024-01-01 00:00:00";

struct Question {
    std::string caption;
    std::string text;
    bool onMainThread = false;
};

class ChannelUpdateTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        serverRoot = env.root() + QStringLiteral("/server");
        QDir().mkpath(serverRoot);
        localPath = env.dataFolder() + "velnaro.m3u";
        QDir().mkpath(QString::fromStdString(env.dataFolder()));
        ChannelListPath = localPath;
        GUILng = "ENU";
        ApplyLanguageSetting();
        SetUpdateQuestion([this](const std::string& caption, const std::string& text) {
            questions.push_back({ caption, text, QThread::currentThread() == qApp->thread() });
            return answer;
        });
    }
    void TearDown() override { SetUpdateQuestion(nullptr); }

    // A file on the server with the given modification time.
    void serve(const std::string& name, const std::string& content, int64_t modified = oldTime)
    {
        const QString path = serverRoot + QLatin1Char('/') + QString::fromStdString(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        file.close();
        setModified(path, modified);
    }
    void serveZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
        int64_t modified = oldTime)
    {
        const QString path = serverRoot + QLatin1Char('/') + QString::fromStdString(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(WriteZipArchive(path.toStdString(), entries));
        setModified(path, modified);
    }
    static void setModified(const QString& path, int64_t modified)
    {
        utimbuf times { static_cast<time_t>(modified), static_cast<time_t>(modified) };
        ASSERT_EQ(::utime(path.toLocal8Bit().constData(), &times), 0);
    }

    void writeLocalCopy(const std::string& content) { env.writeFile("data/Velnaro/velnaro.m3u", content); }
    std::string localCopy() const { return ReadFileBytes(localPath); }
    bool localCopyExists() const { return QFileInfo::exists(QString::fromStdString(localPath)); }

    // PlaylistDate as stored, or "(none)" when it was never written.
    static std::string storedPlaylistDate()
    {
        QSettings store(QString::fromStdString(SettingsFilePath()), QSettings::NativeFormat);
        const QVariant value = store.value(QStringLiteral("PlaylistDate"));
        return value.isValid() ? value.toString().toStdString() : std::string("(none)");
    }

    // Runs the worker as start-up and the settings dialog do.
    void runWorker(const std::string& channelFile)
    {
        ChannelFile = channelFile;
        ASSERT_TRUE(RunChannelUpdate());
    }
    // The update itself on the worker thread, with the parts given directly.
    void runUpdate(const std::string& address, const std::string& member = "", const std::string& notes = "")
    {
        ASSERT_TRUE(RunChannelUpdate([&] {
            ZipMemberName = member;
            NotesFileName = notes;
            UpdateChannelList(address, localPath);
        }));
    }

    std::string http(int port, const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::string ftp(int port, const std::string& path) const
    {
        return "ftp://127.0.0.1:" + std::to_string(port) + path;
    }

    QString serverRoot;
    std::string localPath;
    bool answer = true;
    std::vector<Question> questions;
};

// Runs the event loop until no update worker runs (one left finishing in the
// background after a bound or a Cancel).
bool WaitUntilNoUpdateRuns(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (ChannelUpdateRunning() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !ChannelUpdateRunning();
}

const std::string listV1 = "#EXTM3U\n#EXTINF:0,TV 1\nudp://239.1.1.1:1234\n";
const std::string listV2 = "#EXTM3U\n#EXTINF:0,TV 2\nudp://239.1.1.2:1234\n";

} // namespace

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
