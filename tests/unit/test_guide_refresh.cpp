// The running copy's guide refresh: at start-up when the store is old, not
// when it is fresh, a new match when the channel list changes, and a close
// in the middle of an update that ends it at once.
#include "GuideFixture.h"
#include "MockClock.h"
#include "TestEnvironment.h"

#include "core/Settings.h"
#include "sched/GuideRefresh.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Runs the event loop until the refresh reports its end, or the time is up.
bool waitForFinish(GuideRefresh& refresh, int timeoutMs = 20000)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&refresh, &GuideRefresh::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return finished;
}

// Lets queued events run for a while.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class GuideRefreshTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ::setenv("XDG_CACHE_HOME", (env.root() + "/cache").toLocal8Bit().constData(), 1);
        guide = env.writeFile("guide.xml",
            GuideXml(GuideChannelXml("a", "A") + GuideChannelXml("b", "Bee")
                + GuideProgrammeXml("a", "20270101120000", "20270101130000", "On A")
                + GuideProgrammeXml("b", "20270101120000", "20270101130000", "On B")));
        ChannelFile
            = env.writeFile("tv.m3u", "#EXTM3U x-tvg-url=\"" + guide + "\"\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n");
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    std::string guide;
    MockClock clock { QDateTime::fromSecsSinceEpoch(*ParseXmltvTime("20270101110000")) };
};

TEST_F(GuideRefreshTest, StartUpUpdatesAnOldStoreOnly)
{
    EXPECT_TRUE(GuideRefresh::StoreIsStale(GuideStorePath(), *ParseXmltvTime("20270101110000")));
    {
        GuideRefresh refresh;
        EXPECT_EQ(CurrentGuideRefresh(), &refresh);
        refresh.start();
        ASSERT_TRUE(waitForFinish(refresh));
        EXPECT_NE(refresh.statusText().toStdString().find("1 of 1 channels matched"), std::string::npos)
            << refresh.statusText().toStdString();
    }
    EXPECT_EQ(CurrentGuideRefresh(), nullptr);
    EXPECT_FALSE(GuideRefresh::StoreIsStale(GuideStorePath(), *ParseXmltvTime("20270101220000")));
    EXPECT_TRUE(GuideRefresh::StoreIsStale(GuideStorePath(), *ParseXmltvTime("20270101230000")));

    // Fresh: a new start leaves it be.
    GuideRefresh refresh;
    refresh.start();
    spin(300);
    EXPECT_FALSE(refresh.running());
    EXPECT_TRUE(refresh.statusText().isEmpty());
    // Twelve hours on, the minute's look updates it.
    clock.set(QDateTime::fromSecsSinceEpoch(*ParseXmltvTime("20270102000000")));
    refresh.check();
    EXPECT_TRUE(refresh.running());
    ASSERT_TRUE(waitForFinish(refresh));
    EXPECT_FALSE(GuideRefresh::StoreIsStale(GuideStorePath(), *ParseXmltvTime("20270102000000")));
}

TEST_F(GuideRefreshTest, AChangedListIsMatchedAgain)
{
    GuideRefresh refresh;
    refresh.start();
    ASSERT_TRUE(waitForFinish(refresh));
    // A new list: the minute's look matches it again.
    env.writeFile("tv.m3u",
        "#EXTM3U x-tvg-url=\"" + guide + "\"\n#EXTINF:-1 tvg-id=\"a\",A\nudp://@1:1\n#EXTINF:-1,BEE\nudp://@2:1\n");
    refresh.check();
    EXPECT_TRUE(refresh.running());
    EXPECT_FALSE(refresh.updateNow({})); // one at a time
    ASSERT_TRUE(waitForFinish(refresh));
    std::string error;
    const auto store = GuideStore::open(GuideStorePath(), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(
        store->onChannelBetween(2, *ParseXmltvTime("20270101000000"), *ParseXmltvTime("20270102000000")).size(), 1u);
}

// Closing in the middle of an update ends it at once and keeps no half-built
// store: here the update waits for another one (the lock is held) when the
// window closes.
TEST_F(GuideRefreshTest, ClosingCancelsARunningUpdate)
{
    QDir().mkpath(env.root() + "/cache/Velnaro");
    const int held
        = ::open((env.root() + "/cache/Velnaro/guide.lock").toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        GuideRefresh refresh;
        refresh.start();
        spin(300);
        EXPECT_TRUE(refresh.running());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ::close(held);
    EXPECT_TRUE(QDir(env.root() + "/cache/Velnaro").entryList({ "guide.db*" }).isEmpty());
}
