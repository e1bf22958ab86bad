// Guide sources on real servers and real failures: an HTTP guide fetched
// once and then asked only whether it changed, matched again from the
// cache, servers that trickle or never answer, a kill and a full disk in
// the middle of an update.
#include "ChannelServer.h"
#include "GuideFixture.h"
#include "SilentServer.h"
#include "SmallTmpfs.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>

namespace {

using namespace std::chrono;

std::string smallGuide(const std::string& title)
{
    return GuideXml(GuideChannelXml("a", "A") + GuideProgrammeXml("a", "20270101120000", "20270101130000", title));
}

std::vector<std::string> titlesOf(GuideWorld& world)
{
    std::vector<std::string> out;
    const auto store = world.store();
    if (!store)
        return out;
    for (const GuideEntry& entry :
        store->onChannelBetween(1, *ParseXmltvTime("20270101000000"), *ParseXmltvTime("20270102000000")))
        out.push_back(entry.title);
    return out;
}

// A guide of some megabytes, so that an update takes a while.
std::string bigGuide(int programmes)
{
    std::string body = GuideChannelXml("a", "A");
    const std::string description(2000, 'd');
    for (int i = 0; i < programmes; ++i) {
        const int64_t start = *ParseXmltvTime("20270101000000") + i * 60;
        body += "<programme start=\"" + XmltvTime(start) + "\" channel=\"a\"><title>P" + std::to_string(i)
            + "</title><desc>" + description + "</desc></programme>\n";
    }
    return GuideXml(body);
}

} // namespace

class GuideSourcesTest : public ::testing::Test {
protected:
    void SetUp() override { world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@239.0.0.1:1\n"); }
    GuideWorld world;
};

// Fetched once; the second time the server is asked whether it changed and
// answers 304; a plain download is kept compressed; a changed list is matched
// again from that copy with the server gone.
TEST_F(GuideSourcesTest, HttpGuideIsFetchedOnceAndKeptCompressed)
{
    QDir().mkpath(QString::fromStdString(world.path("www")));
    world.write("www/guide", smallGuide("Over HTTP"));
    {
        TestServer server("http", QString::fromStdString(world.path("www")));
        ASSERT_GT(server.port(), 0);
        world.options.guideAddresses = "http://127.0.0.1:" + std::to_string(server.port()) + "/guide";
        const GuideUpdateResult first = world.update();
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_FALSE(first.unchanged);
        EXPECT_EQ(titlesOf(world), std::vector<std::string> { "Over HTTP" });
        const QStringList cached = QDir(QString::fromStdString(world.path("cache"))).entryList({ "guide-source-*.gz" });
        ASSERT_EQ(cached.size(), 1);
        const std::string bytes = ReadFileBytes(world.path("cache/") + cached.front().toStdString());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);

        const GuideUpdateResult second = world.update();
        ASSERT_TRUE(second.ok) << second.error;
        EXPECT_TRUE(second.unchanged);
        EXPECT_TRUE(second.problems.empty());
    }
    // The server is gone: a new list is matched from the copy.
    world.list("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@239.0.0.1:1\n#EXTINF:-1 tvg-id=\"A\",Again\nudp://@2:1\n");
    world.options.fetch.download = false;
    const GuideUpdateResult rematched = world.update();
    ASSERT_TRUE(rematched.ok) << rematched.error;
    EXPECT_EQ(rematched.summary.matchedChannels, 2);
}

// A server that sends a trickle, or nothing at all, is given up on within the
// bounds; the last good guide stays.
TEST_F(GuideSourcesTest, TricklingAndSilentServersAreBounded)
{
    world.options.guideAddresses = world.write("local.xml", smallGuide("Good"));
    ASSERT_TRUE(world.update().ok);
    QDir().mkpath(QString::fromStdString(world.path("www")));
    world.write("www/guide.xml", bigGuide(200));
    TestServer server("http", QString::fromStdString(world.path("www")));
    SilentServer silent;
    ASSERT_GT(server.port(), 0);
    world.options.fetch.stallSeconds = 2;
    world.options.fetch.totalSeconds = 3;
    world.options.force = true;
    const std::string addresses[] = { "http://127.0.0.1:" + std::to_string(server.port()) + "/trickle/guide.xml",
        "http://127.0.0.1:" + std::to_string(silent.port()) + "/guide.xml" };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        world.options.guideAddresses = address;
        const auto start = steady_clock::now();
        const GuideUpdateResult result = world.update();
        EXPECT_LT(steady_clock::now() - start, seconds(8));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(titlesOf(world), std::vector<std::string> { "Good" });
    }
}

// A kill in the middle of an update leaves the old guide whole; the next
// update clears what the killed one left behind.
TEST_F(GuideSourcesTest, AKillDuringAnUpdateLeavesTheOldGuide)
{
    TestEnvironment env;
    ::setenv("XDG_CACHE_HOME", world.path("xdg-cache").c_str(), 1);
    const std::string cache = world.path("xdg-cache/Velnaro");
    const std::string big = world.write("big.xml", bigGuide(60000));
    env.writeFile("config/Velnaro/Velnaro.conf",
        "[General]\nChannelFile=" + world.path("tv.m3u") + "\nGuideUrl=" + world.write("small.xml", smallGuide("Old"))
            + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(world.path("xdg-cache")));
    auto velnaro = [&](const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(VELNARO_BINARY_DIR "/velnaro"), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    };
    auto first = velnaro({ "--guide-update" });
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();

    env.writeFile(
        "config/Velnaro/Velnaro.conf", "[General]\nChannelFile=" + world.path("tv.m3u") + "\nGuideUrl=" + big + "\n");
    auto second = velnaro({ "--guide-update" });
    // Killed once its new store is being written.
    const auto deadline = steady_clock::now() + seconds(20);
    while (QDir(QString::fromStdString(cache)).entryList({ "guide.db.new-*" }).isEmpty()
        && steady_clock::now() < deadline && second->state() == QProcess::Running)
        QThread::msleep(2);
    ASSERT_EQ(second->state(), QProcess::Running) << "the update ended before it could be killed";
    ::kill(static_cast<pid_t>(second->processId()), SIGKILL);
    second->waitForFinished(5000);

    auto shown = velnaro({ "--guide", "--from", "2027-01-01 00:00:00", "--hours", "48" });
    ASSERT_TRUE(shown->waitForFinished(10000));
    EXPECT_EQ(shown->exitCode(), 0);
    EXPECT_NE(shown->readAllStandardOutput().toStdString().find("\tOld"), std::string::npos);
    EXPECT_FALSE(QDir(QString::fromStdString(cache)).entryList({ "guide.db.new-*" }).isEmpty());
    auto third = velnaro({ "--guide-update" });
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(QString::fromStdString(cache)).entryList({ "guide.db.new-*" }).isEmpty());
    ::unsetenv("XDG_CACHE_HOME");
}

// A full disk in the middle of an update: it fails with the cause, the old
// guide stays usable and nothing of the new one is left.
TEST_F(GuideSourcesTest, AFullDiskDuringAnUpdateLeavesTheOldGuide)
{
    const std::string folder = world.path("small-disk");
    QDir().mkpath(QString::fromStdString(folder));
    SmallTmpfs disk(folder, 4 * 1024 * 1024);
    if (!disk.available())
        GTEST_SKIP() << disk.reason();
    world.options.cacheFolder = folder;
    world.options.storePath = folder + "/guide.db";
    world.options.guideAddresses = world.write("small.xml", smallGuide("Old"));
    ASSERT_TRUE(world.update().ok);
    disk.fillLeaving(512 * 1024);
    world.options.guideAddresses = world.write("big.xml", bigGuide(5000));
    const GuideUpdateResult result = world.update();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(titlesOf(world), std::vector<std::string> { "Old" });
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList({ "guide.db.new-*" }).isEmpty());
}
