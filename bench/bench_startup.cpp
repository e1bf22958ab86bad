// Start-up and idle benchmark: Velnaro beside a minimal Qt tray program (the
// anchor, bench/anchor/minimal_tray.cpp), both measured in the same rounds:
//  - start -> first paint (offscreen; the programs report their first paint,
//    CLOCK_MONOTONIC, to the file named by VELNARO_REPORT_SHOWN),
//  - start -> main window mapped (Xvfb; this program watches the root window
//    for the MapNotify),
//  - idle PSS, RSS and threads once started hidden ("/MIN"),
//  - Velnaro with 999 tasks against 20 tasks,
//  - Velnaro with a 50 MB channel list against a 100-channel one: peak RSS,
//    first paint, and the bytes the process read (rchar).
// Both start without CAP_WAKE_ALARM, as a desktop session user does, on a
// private session bus of the benchmark's own (as a desktop session has one:
// without it, each start would launch a bus of its own through dbus-launch,
// tens of milliseconds that vary from run to run), and as a returning user:
// the wake notice of the first start is already seen (it is shown once).
// The two programs take turns: which goes first alternates from round to
// round, and the map is measured three times a round; idle, both run at once.
// Targets: PSS <= 1.3x anchor, mapped <= 1.2x, first paint <= 1.5x, 999 tasks
// <= 1.1x 20 tasks, 50 MB list <= +2 MiB peak and <= 1 ms a MB read; judged
// on the ratio of the medians, with the median of each round's own ratio
// printed beside them (steadier where the machine's load drifts).
//
// bench_startup [ROUNDS (default 9)] [VELNARO (default build/velnaro)] [ANCHOR (default the minimal program)]
// bench_startup --profile FOLDER TASKS   writes the profile a run uses (for perf and the like)

#include "PrivateServers.h"

#include "core/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Every measurement is one start of one program: a fresh temporary profile is written, the program
// is spawned with an environment pointing there, observed in one of three modes and stopped again.
// Figures that a mode does not take stay at -1, and the series that collect them drop negative
// values. A round makes eight such starts one after another, and the medians and ratios are
// printed after the last round. Two globals are shared: the big list's bytes, filled before the
// rounds begin, and the X server pointer, which stays null when there is no server and so leaves
// the mapping figures out.
extern char** environ;

namespace {

// Makes the folders first, since QFile does not create them. The path must hold a slash; an
// existing file is overwritten.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The last two numbers of the address come from i: channel 260 gets 1 and 10. They repeat only
// after 62500 channels.
QByteArray channelList(int channels)
{
    QByteArray list = "#EXTM3U\n";
    for (int i = 1; i <= channels; ++i)
        list += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"News\",Channel "
            + QByteArray::number(i) + "\nudp://@239.0." + QByteArray::number(i / 250 % 250) + "."
            + QByteArray::number(i % 250) + ":1234\n";
    return list;
}

// A list of 50 MB whose 999th channel stands in its first 125 KB or so.
QByteArray bigChannelList()
{
    QByteArray list = channelList(1200);
    // The 200 spare bytes take the last entry, which may run past the limit by some 50 bytes, so
    // the array never has to grow and copy itself.
    list.reserve(50 * 1024 * 1024 + 200);
    int i = 1200;
    while (list.size() < 50 * 1024 * 1024) {
        ++i;
        // The remainder keeps the port below 60000, as i climbs past a million here while a port
        // has 16 bits.
        list += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nudp://@239.1.1.1:" + QByteArray::number(i % 60000)
            + "\n";
    }
    return list;
}

struct Profile {
    int tasks = 20;
    bool bigList = false;
};

QByteArray bigListBytes;
// What the first start wrote for its wake notice (data/Velnaro/wake-notice),
// copied into every profile: each run is a returning user's start.
QByteArray wakeNoticeSeen;
std::string sessionBusAddress;

void prepareProfile(const QString& root, const Profile& profile)
{
    writeFile(root + QStringLiteral("/list.m3u"), profile.bigList ? bigListBytes : channelList(100));
    writeFile(root + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=" + root.toUtf8() + "/list.m3u\nGUILng=SLV\n");
    QByteArray tasks(308, '\0');
    tasks[0] = 9;
    tasks.replace(1, 9, "VELNARO15");
    for (int i = 1; i <= profile.tasks; ++i) {
        TTaskRecord task = EmptyTaskRecord();
        task.FileName.assign("/home/user/Videos/Recording " + std::to_string(i) + ".ts");
        task.FileType = 2;
        task.Channel = i % 100 + 1;
        task.AudioTrack = 1;
        task.StartTime = 80000.0 + i; // in the future, so the scheduler arms a wake
        task.EndTime = 80000.0 + i + 0.05;
        tasks.append(reinterpret_cast<const char*>(&task), sizeof task);
    }
    writeFile(root + QStringLiteral("/data/Velnaro/velnaro.dat"), tasks);
    if (!wakeNoticeSeen.isEmpty())
        writeFile(root + QStringLiteral("/data/Velnaro/wake-notice"), wakeNoticeSeen);
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(
        root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A "Field:   value kB" figure of a /proc file, in kB (or the plain number).
long procField(pid_t pid, const char* file, const QByteArray& field)
{
    // The file is gone once the process has been reaped, so this must be called before stop. A
    // file that cannot be opened, or a field that is not there, gives -1.
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon belongs to the match: without it "Pss" would also fit "Pss_Anon". From "Pss:
    // 1234 kB" the first word after the colon gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Joins the names with commas, from which runOnce counts the threads. A thread that ends between
// the listing and the opening of its file is left out.
std::string threadNames(pid_t pid)
{
    std::string names;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        if (!names.empty())
            names += ',';
        names += comm.readAll().trimmed().toStdString();
    }
    return names;
}

struct Run {
    double shownMs = -1;
    double mappedMs = -1;
    double pssMb = -1;
    double rssMb = -1;
    double ussMb = -1;
    double peakMb = -1;
    double readMb = -1;
    int threads = -1;
    std::string threadList;
};

enum class Mode { Paint, Map };

pid_t spawn(const std::string& program, bool hidden, const QString& root, const std::string& platform,
    const std::string& display)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("XDG_", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0
            || text.rfind("WAYLAND_DISPLAY=", 0) == 0 || text.rfind("VELNARO_REPORT_SHOWN=", 0) == 0
            || text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
            continue;
        variables.push_back(text);
    }
    variables.push_back("QT_QPA_PLATFORM=" + platform);
    if (!display.empty())
        variables.push_back("DISPLAY=" + display);
    variables.push_back("XDG_CONFIG_HOME=" + (root + QStringLiteral("/config")).toStdString());
    variables.push_back("XDG_DATA_HOME=" + (root + QStringLiteral("/data")).toStdString());
    variables.push_back("XDG_RUNTIME_DIR=" + (root + QStringLiteral("/runtime")).toStdString());
    variables.push_back("VELNARO_REPORT_SHOWN=" + (root + QStringLiteral("/shown")).toStdString());
    if (!sessionBusAddress.empty())
        variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBusAddress);
    // No logind: the same for both programs, and nothing outside is touched.
    variables.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent");
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string argument0 = program;
    std::string minimized = "/MIN";
    char* argv[] = { argument0.data(), hidden ? minimized.data() : nullptr, nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(failed));
        return -1;
    }
    return pid;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

#ifdef VELNARO_HAVE_XCB
XServer* xserver = nullptr;
#endif

Run runOnce(const std::string& program, const Profile& profile, Mode mode)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    prepareProfile(root, profile);
    Run result;
    const QString reportPath = root + QStringLiteral("/shown");
    std::string display;
#ifdef VELNARO_HAVE_XCB
    if (mode == Mode::Map) {
        if (!xserver)
            return result;
        xserver->drain();
        display = xserver->display;
    }
#endif
    const long long started = MonotonicNs();
    const pid_t pid = spawn(program, false, root, mode == Mode::Map ? "xcb" : "offscreen", display);
    if (pid < 0)
        return result;
    if (mode == Mode::Map) {
#ifdef VELNARO_HAVE_XCB
        const long long mapped = xserver->waitForMap(10000);
        if (mapped > 0)
            result.mappedMs = static_cast<double>(mapped - started) / 1e6;
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else if (mode == Mode::Paint) {
        // The figure is the program's own time stamp: polling does not enter it.
        long long shownAt = 0;
        for (int i = 0; i < 10000 && shownAt == 0; ++i) {
            QFile report(reportPath);
            if (report.open(QIODevice::ReadOnly)) {
                const QByteArray line = report.readLine().trimmed();
                if (line.startsWith("shown "))
                    shownAt = line.mid(6).toLongLong();
            }
            if (shownAt == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (shownAt != 0)
            result.shownMs = static_cast<double>(shownAt - started) / 1e6;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        result.peakMb = static_cast<double>(procField(pid, "status", "VmHWM")) / 1024.0;
        result.readMb = static_cast<double>(procField(pid, "io", "rchar")) / (1024.0 * 1024.0);
    }
    stop(pid);
    return result;
}

// The memory of an idle copy: start-up is long over and the event loop waits.
void readIdle(pid_t pid, const std::string& program, Run& result)
{
    result.pssMb = static_cast<double>(procField(pid, "smaps_rollup", "Pss")) / 1024.0;
    result.rssMb = static_cast<double>(procField(pid, "smaps_rollup", "Rss")) / 1024.0;
    // The pages it wrote (heap, data): unlike PSS (and a clean page that no other process maps
    // at the moment), the same whatever else runs beside it with the same libraries.
    result.ussMb = static_cast<double>(procField(pid, "smaps_rollup", "Private_Dirty")) / 1024.0;
    // For a look at which mappings hold the pages: BENCH_STARTUP_SMAPS=FOLDER
    // keeps each idle run's /proc/PID/smaps there.
    if (const char* folder = std::getenv("BENCH_STARTUP_SMAPS"); folder && *folder) {
        static int run = 0;
        const QString name
            = QStringLiteral("%1/%2-%3.smaps")
                  .arg(QString::fromLocal8Bit(folder), QFileInfo(QString::fromStdString(program)).fileName())
                  .arg(++run);
        // Read, not copied: a /proc file tells no size.
        QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
        if (smaps.open(QIODevice::ReadOnly))
            writeFile(name, smaps.readAll());
    }
    result.threadList = threadNames(pid);
    result.threads = static_cast<int>(std::count(result.threadList.begin(), result.threadList.end(), ',')) + 1;
}

// Both programs idle at the same time, started hidden ("/MIN") one after the
// other and read at the same moment: a page of a library that both map, or
// that another process maps meanwhile, is shared alike for both.
std::pair<Run, Run> runIdlePair(const std::string& anchor, const std::string& velnaro, const Profile& profile)
{
    QTemporaryDir anchorDir, velnaroDir;
    prepareProfile(anchorDir.path(), profile);
    prepareProfile(velnaroDir.path(), profile);
    std::pair<Run, Run> result;
    const pid_t anchorPid = spawn(anchor, true, anchorDir.path(), "offscreen", {});
    const pid_t velnaroPid = spawn(velnaro, true, velnaroDir.path(), "offscreen", {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    if (anchorPid > 0 && velnaroPid > 0) {
        readIdle(anchorPid, anchor, result.first);
        readIdle(velnaroPid, velnaro, result.second);
    }
    if (anchorPid > 0)
        stop(anchorPid);
    if (velnaroPid > 0)
        stop(velnaroPid);
    return result;
}

struct Series {
    std::vector<double> values;
    void add(double v)
    {
        if (v >= 0)
            values.push_back(v);
    }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? -1 : v[v.size() / 2];
    }
    double spread() const
    {
        return values.empty()
            ? 0
            : *std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end());
    }
    // The value below which a share of the values lie (0.25: the lower quartile).
    double quantile(double share) const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? -1 : v[static_cast<size_t>(share * static_cast<double>(v.size() - 1) + 0.5)];
    }
};

// The median of each pair's own ratio, with its quartiles and extremes.
void pairedLine(const char* what, const Series& ratios, double target)
{
    const double median = ratios.median();
    std::printf("  %-38s %.2f (quartiles %.2f-%.2f, all %.2f-%.2f, %zu pairs; target <= %.2f)%s\n", what, median,
        ratios.quantile(0.25), ratios.quantile(0.75), ratios.quantile(0), ratios.quantile(1), ratios.values.size(),
        target, median >= 0 && median <= target ? "" : "  MISSED");
}

// MISSED appears when the ratio is above the target and also when either side has no figure, which
// makes the ratio negative. 30 against 20 gives 1.50 and meets a target of 1.5.
void line(const char* what, const Series& value, const Series& anchor, const char* unit, double target)
{
    const double ratio = anchor.median() > 0 ? value.median() / anchor.median() : -1;
    std::printf("  %-38s %8.2f %s (spread %6.2f)   anchor %8.2f %s (spread %6.2f)   ratio %.2f (target <= %.2f)%s\n",
        what, value.median(), unit, value.spread(), anchor.median(), unit, anchor.spread(), ratio, target,
        ratio >= 0 && ratio <= target ? "" : "  MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 3 && std::strcmp(argv[1], "--profile") == 0) {
        prepareProfile(QString::fromLocal8Bit(argv[2]), Profile { std::atoi(argv[3]), false });
        return 0;
    }
    // Both programs start as in a desktop session, without CAP_WAKE_ALARM (no
    // Debian 12 session has it): root would otherwise get the alarm timer in
    // the process itself, and the start would skip the wake helper that every
    // user's start asks.
    if (::prctl(PR_CAPBSET_DROP, CAP_WAKE_ALARM, 0, 0, 0) == 0)
        std::printf("(started without CAP_WAKE_ALARM, as a session user)\n");
    // A freshly built program's pages wait in the page cache to be written
    // back, and until then count as written pages of every process that
    // maps them: write them now.
    ::sync();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string velnaro = argc > 2 ? argv[2] : VELNARO_BINARY_DIR "/velnaro";
    // Another build of Velnaro in the anchor's place measures what a change bought.
    const std::string anchor = argc > 3 ? argv[3] : VELNARO_BINARY_DIR "/anchor-minimal-tray";
    bigListBytes = bigChannelList();
    SessionBus bus;
    if (bus.start())
        sessionBusAddress = bus.address;
    else
        std::printf("(no dbus-daemon: each start launches a session bus of its own)\n");
#ifdef VELNARO_HAVE_XCB
    XServer server;
    if (server.start())
        xserver = &server;
    else
        std::printf("(no Xvfb: the mapped figure is left out)\n");
#endif

    const Profile small { 20, false };
    const Profile full { 999, false };
    const Profile big { 20, true };
    {
        // The first start, untimed: it tells the user once why the computer
        // cannot be woken, and warms the caches for both programs.
        QTemporaryDir dir;
        prepareProfile(dir.path(), small);
        const pid_t pid = spawn(velnaro, true, dir.path(), "offscreen", {});
        const QString notice = dir.path() + QStringLiteral("/data/Velnaro/wake-notice");
        for (int i = 0; i < 500 && !QFile::exists(notice); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop(pid);
        QFile seen(notice);
        if (seen.open(QIODevice::ReadOnly))
            wakeNoticeSeen = seen.readAll();
        runOnce(anchor, small, Mode::Paint);
    }
    std::printf("(a returning user's start: the first start's wake notice \"%s\" already seen)\n",
        wakeNoticeSeen.isEmpty() ? "(none)" : wakeNoticeSeen.constData());

    Series uss, ussAnchor, paint, paintAnchor, paint999, paintBig, mapped, mappedAnchor, pss, pssAnchor, rss, rssAnchor,
        peak, peakBig, read, readBig, pairedPss, pairedUss, pairedMapped, pairedPaint, pairedPaint999;
    std::string threads, threadsAnchor;
    int threadCount = 0, threadCountAnchor = 0;
    std::printf("%s beside %s, %d rounds\n", velnaro.c_str(), anchor.c_str(), rounds);
    // Each round's own ratios: the two runs of a pair are next to each other,
    // so a load that drifts over the whole run moves both alike.
    auto pair = [](Series& series, double value, double anchor) {
        if (value >= 0 && anchor > 0)
            series.add(value / anchor);
    };
    // Both of a pair, the anchor first in odd rounds and second in even ones.
    auto both = [](int round, const std::function<Run()>& ofAnchor, const std::function<Run()>& ofVelnaro) {
        if (round % 2 == 1) {
            Run a = ofAnchor();
            return std::make_pair(a, ofVelnaro());
        }
        Run v = ofVelnaro();
        return std::make_pair(ofAnchor(), v);
    };
    constexpr int mapsPerRound = 3;
    for (int round = 1; round <= rounds; ++round) {
        const auto [a, v] = both(
            round, [&] { return runOnce(anchor, small, Mode::Paint); },
            [&] { return runOnce(velnaro, small, Mode::Paint); });
        const Run v999 = runOnce(velnaro, full, Mode::Paint);
        const Run vBig = runOnce(velnaro, big, Mode::Paint);
        std::string maps;
        for (int i = 0; i < mapsPerRound; ++i) {
            const auto [ma, mv] = both(
                round + i, [&] { return runOnce(anchor, small, Mode::Map); },
                [&] { return runOnce(velnaro, small, Mode::Map); });
            mapped.add(mv.mappedMs);
            mappedAnchor.add(ma.mappedMs);
            pair(pairedMapped, mv.mappedMs, ma.mappedMs);
            char text[64];
            std::snprintf(text, sizeof text, "%s%.1f/%.1f", maps.empty() ? "" : ", ", mv.mappedMs, ma.mappedMs);
            maps += text;
        }
        const auto [ia, iv] = runIdlePair(anchor, velnaro, small);
        std::printf("  round %d: paint %.1f / anchor %.1f / 999 tasks %.1f / 50 MB list %.1f ms; mapped %s ms; "
                    "PSS %.2f / anchor %.2f MiB; written %.2f / %.2f MiB\n",
            round, v.shownMs, a.shownMs, v999.shownMs, vBig.shownMs, maps.c_str(), iv.pssMb, ia.pssMb, iv.ussMb,
            ia.ussMb);
        paint.add(v.shownMs);
        paintAnchor.add(a.shownMs);
        paint999.add(v999.shownMs);
        paintBig.add(vBig.shownMs);
        pss.add(iv.pssMb);
        pssAnchor.add(ia.pssMb);
        rss.add(iv.rssMb);
        rssAnchor.add(ia.rssMb);
        uss.add(iv.ussMb);
        ussAnchor.add(ia.ussMb);
        peak.add(v.peakMb);
        peakBig.add(vBig.peakMb);
        read.add(v.readMb);
        readBig.add(vBig.readMb);
        pair(pairedPss, iv.pssMb, ia.pssMb);
        pair(pairedUss, iv.ussMb, ia.ussMb);
        pair(pairedPaint, v.shownMs, a.shownMs);
        pair(pairedPaint999, v999.shownMs, v.shownMs);
        threads = iv.threadList;
        threadsAnchor = ia.threadList;
        threadCount = iv.threads;
        threadCountAnchor = ia.threads;
    }
    std::printf("medians over %d rounds (spread = max - min):\n", rounds);
    line("idle PSS, hidden, both at once", pss, pssAnchor, "MiB", 1.3);
    line("idle RSS, hidden", rss, rssAnchor, "MiB", 99);
    line("idle written pages (Private_Dirty)", uss, ussAnchor, "MiB", 99);
    line("start -> main window mapped (Xvfb)", mapped, mappedAnchor, "ms ", 1.2);
    line("start -> first paint (offscreen)", paint, paintAnchor, "ms ", 1.5);
    line("first paint, 999 tasks (anchor: 20)", paint999, paint, "ms ", 1.1);
    std::printf("paired, the median of each pair's own ratio:\n");
    pairedLine("idle PSS", pairedPss, 1.3);
    pairedLine("idle written pages", pairedUss, 99);
    pairedLine("start -> main window mapped", pairedMapped, 1.2);
    pairedLine("start -> first paint", pairedPaint, 1.5);
    pairedLine("999 against 20 tasks", pairedPaint999, 1.1);
    std::printf("  idle threads: velnaro %d (%s), anchor %d (%s)\n", threadCount, threads.c_str(), threadCountAnchor,
        threadsAnchor.c_str());
    const double extraReadMb = readBig.median() - read.median();
    std::printf("  50 MB channel list against 100 channels: peak RSS %+.2f MiB (%.2f against %.2f; target <= +2), "
                "first paint %+.2f ms (%.1f against %.1f), read %+.2f MB more (target <= 1 ms a MB read)\n",
        peakBig.median() - peak.median(), peakBig.median(), peak.median(), paintBig.median() - paint.median(),
        paintBig.median(), paint.median(), extraReadMb);
    return 0;
}
