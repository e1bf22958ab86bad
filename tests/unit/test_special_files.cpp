// Files Velnaro reads that are not regular files (a FIFO, a link to a
// device): nothing ever blocks on them. The settings take their defaults and
// the next save replaces the file (the odd one kept aside); the journal reads
// as empty and an entry that cannot be appended says so.
#include "TestEnvironment.h"

#include "core/GuideListChannels.h"
#include "core/GuideRule.h"
#include "core/GuideTaskLinks.h"
#include "core/GuideUpdate.h"
#include "core/Journal.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process; true when it ended by itself within the time.
bool endsWithin(int ms, const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    for (int waited = 0; waited < ms; waited += 20) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(20000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

} // namespace

// Regression test: a FIFO in place of the settings file hung start-up (as one
// in place of the task file did).
TEST(SpecialSettingsFile, NeverBlocksAndIsReplacedBySaving)
{
    const std::function<void(const std::string&)> makers[] = {
        [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
    };
    for (const auto& make : makers) {
        TestEnvironment env;
        const std::string path = SettingsFilePath();
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        make(path);
        EXPECT_TRUE(endsWithin(5000, [] {
            LoadSettings();
            if (!ChannelFile.empty() || SuspendMode != 0 || LastSettingsWarning().empty())
                ::_exit(1);
            ChannelFile = "/video/tv.m3u";
            SaveSettings();
        })) << "loading or saving blocked, or did not take the defaults";
        struct stat status { };
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        LoadSettings();
        EXPECT_EQ(ChannelFile, "/video/tv.m3u");
    }
}

// Regression test: a FIFO in place of the journal hung the start (reading it)
// and the end of every recording (appending to it).
TEST(SpecialJournalFile, NeverBlocks)
{
    TestEnvironment env;
    const std::string path = JournalPath();
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(endsWithin(5000, [] {
        if (!ReadJournal().empty())
            ::_exit(1);
        JournalEntry entry;
        entry.task = "news";
        entry.outcome = "done";
        std::string error;
        if (AppendJournalEntry(entry, &error) || error.empty())
            ::_exit(1);
    })) << "the journal blocked, or a failed append reported success";
}

// Regression test: a FIFO in place of the channel list hung the guide's
// refresh, which reads the list's guide address (and the settings dialog).
TEST(SpecialChannelList, GuideAddressNeverBlocks)
{
    TestEnvironment env;
    const std::string fifo = env.root().toStdString() + "/list.m3u";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = env.root().toStdString() + "/zero.m3u";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : { fifo, zero, env.root().toStdString() })
        EXPECT_TRUE(endsWithin(5000, [path] {
            const GuideListInfo info = LoadGuideListInfo(path);
            if (!info.guideAddresses.empty() || !info.channels.empty())
                ::_exit(1);
        })) << path;
}

// Regression test: a FIFO in place of the rules, the guide's task links or
// its last-check note hung the start (and --rules); each now reads as none,
// the rules saying why.
TEST(SpecialGuideFiles, NeverBlock)
{
    TestEnvironment env;
    const std::string root = env.root().toStdString();
    for (const char* name : { "rules.json", "guide-tasks.json", "guide-checked" })
        ASSERT_EQ(::mkfifo((root + "/" + name).c_str(), 0600), 0);
    EXPECT_TRUE(endsWithin(5000, [root] {
        std::vector<std::string> problems;
        if (!LoadRules(problems, root + "/rules.json").empty() || problems.size() != 1)
            ::_exit(1);
        if (!LoadGuideTaskLinks(root + "/guide-tasks.json").empty() || LastGuideCheck(root) != 0)
            ::_exit(1);
    })) << "a guide file blocked, or the rules did not say why they were not read";
}

// The list's guide address and channels, whatever its line ends; reading
// stops at the last channel a list can hold, whatever follows it.
TEST(GuideListInfo, ReadsHeaderAndChannelsWithAnyLineEnds)
{
    for (const std::string end : { "\n", "\r\n", "\r" }) {
        const std::string list = "#EXTM3U x-tvg-url=\"http://g/x.xml\" tvg-shift=\"+1\"" + end
            + "#EXTINF:-1 tvg-id=\"a.si\",Alpha" + end + end + "udp://@239.0.0.1:1234" + end
            + "#EXTINF:-1 tvg-shift=\"-2\",Beta" + end + "http://127.0.0.1/b" + end + "#EXTINF:-1,No address" + end;
        const GuideListInfo info = ReadGuideListInfo(list);
        EXPECT_EQ(info.guideAddresses, "http://g/x.xml");
        ASSERT_EQ(info.channels.size(), 2u);
        EXPECT_EQ(info.channels[0].name, "Alpha");
        EXPECT_EQ(info.channels[0].tvgId, "a.si");
        EXPECT_EQ(info.channels[0].shiftSeconds, 3600);
        EXPECT_EQ(info.channels[1].row, 2);
        EXPECT_EQ(info.channels[1].shiftSeconds, -7200);
    }
}
