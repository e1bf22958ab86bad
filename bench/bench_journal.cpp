// Prints what the recordings journal costs a start: the journal read into the
// recording history (what the window and the service do at every start) and
// the --history read, for a journal of 1 MiB beside its rotated 1 MiB, and
// for journals that grew far past their bound (100 MB). Each figure stands
// beside an anchor: the bare read of the same files' bytes with their lines
// counted by memchr. The target is 5 ms for the 1 MiB journal.
#include "PrivateFolders.h"

#include "core/Journal.h"
#include "sched/RecordingHistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

JournalEntry SampleEntry(int n)
{
    JournalEntry entry;
    entry.task = "News " + std::to_string(n % 40);
    entry.file = "/home/user/Videos/News " + std::to_string(n) + ".ts";
    entry.files = { entry.file };
    entry.channel = "TV Slovenija 1";
    entry.url = "udp://@239.1.1." + std::to_string(n % 250) + ":1234";
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(20, 0)).addSecs(3600LL * n);
    entry.scheduledStart = start;
    entry.scheduledEnd = start.addSecs(1800);
    entry.started = start;
    entry.ended = start.addSecs(1800);
    entry.bytes = 1234567890;
    entry.coveredSeconds = 1799.5;
    entry.outcome = n % 7 == 0 ? "short" : "done";
    entry.reason = n % 7 == 0 ? "12 s missing after 0:14" : "";
    return entry;
}

// A journal file of about `bytes`, lines as Velnaro writes them.
void WriteJournalFile(const std::string& path, size_t bytes, int first)
{
    if (bytes == 0) {
        QFile::remove(QString::fromStdString(path));
        return;
    }
    std::string text;
    for (int n = first; text.size() < bytes; ++n)
        text += FormatJournalEntry(SampleEntry(n)) + "\n";
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.data(), static_cast<qint64>(text.size()));
}

double MedianMs(int rounds, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t CountLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<char> buffer(64 * 1024);
    size_t lines = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buffer.data() + n - p)))); ++p)
            ++lines;
    ::close(fd);
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    UsePrivateFolders(dir.path());
    const std::string path = JournalPath();
    struct Case {
        const char* label;
        size_t currentBytes;
        size_t rotatedBytes;
        int rounds;
    } cases[] = {
        { "1 MiB, nothing rotated", 1 << 20, 0, 21 },
        { "1 MiB + 1 MiB rotated", 1 << 20, 1 << 20, 21 },
        { "100 MB + 1 MiB rotated", 100u << 20, 1 << 20, 5 },
        { "100 MB + 100 MB rotated", 100u << 20, 100u << 20, 3 },
    };
    // VELNARO_BENCH_CASES=1 runs only the first case (for a profiler).
    const int count = qEnvironmentVariableIntValue("VELNARO_BENCH_CASES");
    int done = 0;
    for (const Case& c : cases) {
        if (count > 0 && done++ == count)
            break;
        WriteJournalFile(path + ".1", c.rotatedBytes, 0);
        WriteJournalFile(path, c.currentBytes, 100000);
        size_t entries = 0;
        const double load = MedianMs(c.rounds, [] { LoadRecordingHistory(); });
        const double history = MedianMs(c.rounds, [&] { entries = ReadJournal().size(); });
        size_t lines = 0;
        const double anchor = MedianMs(c.rounds, [&] { lines = CountLines(path + ".1") + CountLines(path); });
        std::printf("%-26s %8zu lines  start-up history %9.3f ms  read %9.3f ms (%zu entries)"
                    "  (anchor, the bytes read and lines counted: %8.3f ms)\n",
            c.label, lines, load, history, entries, anchor);
    }
    return 0;
}
