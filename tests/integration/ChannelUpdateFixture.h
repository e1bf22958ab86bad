#pragma once

// The fixture of the channel-list update tests against real servers on
// 127.0.0.1: an HTTP server (Python's, with a few extra answers) and an
// anonymous FTP server (pyftpdlib). The question is answered by the test on
// the thread that runs the update's event loop, as the UI answers it.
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
inline bool WaitUntilNoUpdateRuns(int timeoutMs)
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
