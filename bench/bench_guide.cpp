// The programme guide's benchmark: generates a 1 GB XMLTV guide (2,000
// channels × 7 days) and a 200 MB one, gzipped, once (kept under
// build/bench-guide and reused while they are fresh), then in one run prints:
// gzip -dc's time on each, Velnaro's whole --guide-update from a local HTTP
// server (fetch, parse, match, store), its peak RSS, the store's size with
// and without descriptions, and the store's answer times.
//
//   bench_guide [--small]     --small: the 200 MB guide only
#include "GuideGenerator.h"
#include "PrivateFolders.h"
#include "core/GuideStore.h"
#include "core/GuideUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Guides, settings and stores live in the build tree, so a generated guide outlasts the run. The
// HTTP server is given this same folder to serve.
const QString root = QStringLiteral(VELNARO_BINARY_DIR "/bench-guide");

double seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// An exitCode of -1 means that the command did not end by a normal exit, for example because a
// signal killed it.
struct Run {
    double seconds = 0;
    long peakKb = 0;
    int exitCode = -1;
};

// Runs a command line through the shell; wall time and the child's peak RSS.
Run runShell(const std::string& command)
{
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves out the parent's exit handlers and the stdio
        // buffers copied by fork, which exit would flush a second time; 127 is the shell's own
        // code for a command it cannot find.
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this child alone, not of all children so far. The peak is the
    // largest of the shell and the processes it waited for, not their sum, and Linux gives it in
    // KiB.
    wait4(pid, &status, 0, &usage);
    run.seconds = seconds(start);
    run.peakKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A guide file, made when missing or older than two days (its programmes
// would have ended).
std::string guideFile(const char* name, int channels, int days)
{
    const std::string path = (root + "/" + QString::fromLatin1(name)).toStdString();
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() && info.lastModified().secsTo(QDateTime::currentDateTime()) < 2 * 86400)
        return path;
    std::printf("generating %s (%d channels x %d days)...\n", name, channels, days);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    // From the last full hour six hours ago: all of it is current.
    const int64_t from = (std::time(nullptr) / 3600 - 6) * 3600;
    // Written under a temporary name and renamed only when complete, so an interrupted run leaves
    // no partial guide for the freshness check to reuse. A size of 0 counts as failure. The start
    // hour is rounded down: at 14:25 UTC the guide begins at 08:00.
    const uint64_t plain = guidegen::writeGuide(path + ".tmp", channels, days, from);
    if (plain == 0 || std::rename((path + ".tmp").c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("  %.0f MB inflated in %.1f s\n", static_cast<double>(plain) / 1e6, seconds(start));
    return path;
}

// Megabytes here are decimal (1e6 bytes), and a file that cannot be read counts as 0.
double fileMb(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1e6 : 0;
}

// Inflates through a 1 MiB buffer, so the guide is never held in memory whole. This is counted
// anew because a reused guide was not generated in this run. gzread returns 0 at the end and a
// negative number on an error, and either ends the loop.
uint64_t inflatedBytes(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    int n;
    while ((n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
        total += static_cast<uint64_t>(n);
    gzclose(file);
    return total;
}

// The store's size without descriptions: a copy with them left out.
double sizeWithoutDescriptions(const std::string& store)
{
    const std::string copy = store + ".nodesc";
    // VACUUM INTO refuses a target that already has content, so a copy left by an interrupted run
    // must go first. Working on a copy keeps the descriptions in the measured store.
    std::remove(copy.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(store.c_str(), &db);
    sqlite3_exec(db, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    sqlite3_open(copy.c_str(), &db);
    // Setting the column to NULL only frees space inside the file; the second VACUUM rewrites it
    // so that its size drops.
    sqlite3_exec(db, "UPDATE programmes SET description = NULL; VACUUM;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const double size = fileMb(copy);
    std::remove(copy.c_str());
    return size;
}

// Hands f the round's index so that each round can ask something different. It needs at least one
// round; with 21 the result is element 10 of the sorted times.
template <typename F> double medianMs(int rounds, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(i);
        times.push_back(seconds(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Measured {
    double gzipSeconds = 0, updateSeconds = 0;
    long peakKb = 0;
};

// gzip -dc and the whole --guide-update of one guide, from a local HTTP server.
Measured measureUpdate(const std::string& gz, const char* label, int listChannels, int port)
{
    Measured m;
    // Twice each, the better time: the first run warms the page cache.
    const std::string gzipCommand = "gzip -dc '" + gz + "' > /dev/null";
    m.gzipSeconds = std::min(runShell(gzipCommand).seconds, runShell(gzipCommand).seconds);

    const QString world = root + QStringLiteral("/world-") + QString::fromLatin1(label);
    // Clears the settings and store of an earlier run. The label keeps the two guides' folders
    // apart, so measuring one does not remove the other's store.
    QDir(world).removeRecursively();
    UsePrivateFolders(world);
    QDir(world).mkpath(QStringLiteral("cache"));
    ::setenv("XDG_CACHE_HOME", (world + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
    // The server's top folder is the one holding the guides, so the bare file name is the whole
    // URL path.
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/"
        + QFileInfo(QString::fromStdString(gz)).fileName().toStdString();
    const QString listPath = world + QStringLiteral("/tv.m3u");
    QFile list(listPath);
    list.open(QIODevice::WriteOnly);
    // The command line carries no guide address: it goes into the channel list, and the settings
    // file written next names that list. Both are closed before velnaro starts, so their contents
    // are on disk by then.
    list.write(QByteArray::fromStdString(guidegen::channelList(url, listChannels)));
    list.close();
    QDir(world).mkpath(QStringLiteral("config/Velnaro"));
    QFile conf(world + QStringLiteral("/config/Velnaro/Velnaro.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("[General]\nChannelFile=" + listPath.toUtf8() + "\nGUILng=ENU\n");
    conf.close();
    const std::string velnaro = VELNARO_BINARY_DIR "/velnaro";
    Run best;
    for (int round = 0; round < 2; ++round) {
        // Without this the second round would find the first one's store and would not repeat the
        // whole work. The last round's store stays in place for main to size.
        QDir(world + QStringLiteral("/cache")).removeRecursively();
        const Run run = runShell(velnaro + " --guide-update 2>/dev/null");
        if (run.exitCode != 0) {
            std::fprintf(stderr, "velnaro --guide-update failed (%d)\n", run.exitCode);
            std::exit(1);
        }
        if (round == 0 || run.seconds < best.seconds)
            best = run;
        best.peakKb = std::max(best.peakKb, run.peakKb);
    }
    m.updateSeconds = best.seconds;
    m.peakKb = best.peakKb;
    return m;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool small = argc > 1 && std::string(argv[1]) == "--small";
    QDir().mkpath(root);
    // With --small the large guide is neither generated nor added to the cases below.
    const std::string big = small ? std::string() : guideFile("guide-1g.xml.gz", 2000, 7);
    const std::string mid = guideFile("guide-200m.xml.gz", 400, 7);

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(VELNARO_SOURCE_DIR "/tests/integration/channel_servers.py"), QStringLiteral("http"), root });
    server.waitForStarted();
    // Waits until a whole line has arrived, and gives up when 15 seconds pass without new output
    // or the server ends.
    while (!server.canReadLine() && server.waitForReadyRead(15000)) { }
    // Drops the line's first five characters and reads the rest as the port. toInt gives 0 for a
    // missing or unreadable number, which the next check catches.
    const int port = server.readLine().trimmed().mid(5).toInt();
    if (port <= 0) {
        std::fprintf(stderr, "the local HTTP server did not start\n");
        return 1;
    }

    struct Case {
        const char* label;
        std::string path;
        int listChannels;
        double target; // seconds; 0: the gzip -dc time
    };
    std::vector<Case> cases;
    // Order matters: the query part further down uses the first case, which is the 1 GB guide
    // unless --small was given.
    if (!small)
        cases.push_back({ "1g", big, 999, 0 });
    cases.push_back({ "200m", mid, 400, 1.0 });
    std::string lastStore;
    for (const Case& c : cases) {
        const uint64_t plain = inflatedBytes(c.path);
        const Measured m = measureUpdate(c.path, c.label, c.listChannels, port);
        // Must match the world folder and XDG_CACHE_HOME that measureUpdate sets up, or the sizes
        // below print as 0.
        const std::string store
            = (root + "/world-" + QString::fromLatin1(c.label) + "/cache/Velnaro/guide.db").toStdString();
        // The 200 MB guide has a fixed limit of one second, while the large one is held to this
        // machine's own gzip time.
        const double target = c.target > 0 ? c.target : m.gzipSeconds;
        std::printf("\n== %s guide: %.0f MB (%.0f MB gzipped), list of %d channels\n", c.label,
            static_cast<double>(plain) / 1e6, fileMb(c.path), c.listChannels);
        std::printf("gzip -dc > /dev/null          %6.2f s\n", m.gzipSeconds);
        std::printf("velnaro --guide-update (HTTP) %6.2f s   = %.2f x gzip -dc   target <= %.2f s: %s\n",
            m.updateSeconds, m.updateSeconds / m.gzipSeconds, target, m.updateSeconds <= target ? "met" : "MISSED");
        // Memory is counted in binary units, unlike the file sizes: the limit is 100 * 1024 =
        // 102400 KiB.
        std::printf("peak RSS                      %6.1f MB  target <= 100 MB: %s\n", m.peakKb / 1024.0,
            m.peakKb <= 100 * 1024 ? "met" : "MISSED");
        std::printf("store                         %6.1f MB (%.1f MB without descriptions)\n", fileMb(store),
            sizeWithoutDescriptions(store));
        lastStore = c.label == std::string("1g") || lastStore.empty() ? store : lastStore;
    }

    // The store's answers, on a store of every guide channel (2,000 for the
    // 1 GB guide: the list's 999-channel bound does not apply to the store).
    const Case& queried = cases.front();
    // This store is built inside this process from the guide's file path, without the HTTP server,
    // and apart from the stores measured above.
    GuideUpdateOptions update;
    update.storePath = (root + "/queries.db").toStdString();
    update.cacheFolder = (root + "/queries-cache").toStdString();
    update.guideAddresses = queried.path;
    update.now = std::time(nullptr);
    update.force = true;
    GuideListInfo everything;
    // Must equal the channel counts passed to guideFile above, so that the list names each channel
    // of the guide once, numbered from 1.
    const int guideChannels = small ? 400 : 2000;
    for (int c = 1; c <= guideChannels; ++c)
        everything.channels.push_back({ c, guidegen::channelName(c), guidegen::channelId(c), {}, 0 });
    update.list = everything;
    const auto built = std::chrono::steady_clock::now();
    const GuideUpdateResult result = UpdateGuide(update);
    if (!result.ok) {
        std::fprintf(stderr, "the query store could not be built: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("\n== queries on a store of %d channels, %lld programmes (built in-process in %.2f s)\n",
        result.summary.matchedChannels, static_cast<long long>(result.summary.programmes), seconds(built));
    std::string error;
    auto store = GuideStore::open(update.storePath, error);
    // The queries use the moment the store was built for, so every round asks about the same time.
    const int64_t now = update.now;
    size_t count = 0;
    const double nowMs = medianMs(21, [&](int) { count = store->nowAndNextEverywhere(now).size(); });
    std::printf("now and next, every channel    %7.3f ms (%zu channels)  target <= 20 ms: %s\n", nowMs, count,
        nowMs <= 20 ? "met" : "MISSED");
    // 37 shares no factor with 2000 or 400, so the steps visit channels 1, 38, 75 and so on
    // without repeating until all have had a turn. With 2000 channels the 1001 rounds hit 1001
    // different ones; with 400 each comes up two or three times. The printed count is the last
    // round's.
    const double dayMs = medianMs(
        1001, [&](int i) { count = store->onChannelBetween(1 + (i * 37) % guideChannels, now, now + 86400).size(); });
    std::printf("one channel x 24 h             %7.3f ms (%zu programmes)  target <= 1 ms: %s\n", dayMs, count,
        dayMs <= 1 ? "met" : "MISSED");
    const auto& words = guidegen::wordPools();
    const std::vector<std::string> queries
        = { words[0][3], words[0][7], words[1][2], words[2][4], "fri", "ci", "n", words[4][1], "xyzzy", "&" };
    // The target is judged on the slowest query's median, so one costly search cannot hide behind
    // quick ones.
    double worst = 0;
    for (const std::string& q : queries) {
        const double ms = medianMs(5, [&](int) { count = store->searchTitles(q, now, 1000).size(); });
        // Pads after the closing quote to align the times: "fri" gets 14 - 3 = 11 spaces. The
        // length is taken from a QString because UTF-8 bytes would overcount accented letters, and
        // the min stops the unsigned subtraction from wrapping on longer queries.
        std::printf("title search \"%s\"%*s %7.3f ms (%zu found, at most 1000)\n", q.c_str(),
            static_cast<int>(14 - std::min<size_t>(14, QString::fromStdString(q).size())), "", ms, count);
        worst = std::max(worst, ms);
    }
    std::printf(
        "title search over 7 days, worst %7.3f ms  target <= 20 ms: %s\n", worst, worst <= 20 ? "met" : "MISSED");
    // Closes the server's standard input and gives it 3 seconds to end by itself; QProcess's
    // destructor kills it if it is still running when main returns.
    server.closeWriteChannel();
    server.waitForFinished(3000);
    return 0;
}
