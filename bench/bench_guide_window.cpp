// The guide window's benchmark, offscreen (or, with QT_QPA_PLATFORM=xcb, on
// the X server DISPLAY names, with its window manager): a store of 2,000 channels × 7
// days (about 500,000 programmes with descriptions, made with the store's
// own writer and kept under build/bench-guide-window while its programmes
// are current), 200 tasks on the task table for the marks, then:
//   - the window's first paint (made, opened, the table drawn), after a
//     stand-in main window, at the first opening and again when reopened;
//   - a jump to another day and hour;
//   - search as you type: the store's query, and the window's whole
//     SearchNow (query, list filled, marks) for each prefix of a word.
// Targets: first paint ≤ 150 ms, search ≤ 50 ms a keystroke.
#include "GuideGenerator.h"
#include "PrivateFolders.h"

#include "core/ChannelList.h"
#include "core/Clock.h"
#include "core/GuideStore.h"
#include "core/GuideStoreWriter.h"
#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "ui/GuideShared.h"
#include "ui/GuideWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString root = QStringLiteral(VELNARO_BINARY_DIR "/bench-guide-window");
constexpr int channels = 2000;
constexpr int days = 7;

// Programmes of 15 to 65 minutes from six hours ago, with titles of series and a few sentences each.
bool buildStore(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    std::string error;
    // A store of another format is built again, as a refresh would.
    if (info.exists() && info.lastModified().secsTo(QDateTime::currentDateTime()) < 12 * 3600
        && GuideStore::open(path, error))
        return true;
    std::printf("building the store (%d channels x %d days)...\n", channels, days);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    GuideStoreWriter writer;
    if (!writer.begin(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const int64_t from = (now / 3600 - 6) * 3600;
    guidegen::Random random(21);
    const auto& pools = guidegen::wordPools();
    std::vector<ChannelMatch> matches;
    int64_t count = 0;
    for (int channel = 1; channel <= channels; ++channel) {
        ChannelMatch match;
        match.list.row = channel;
        match.list.name = guidegen::channelName(channel);
        match.list.tvgId = guidegen::channelId(channel);
        match.rule = MatchRule::TvgIdExact;
        match.guideId = match.list.tvgId;
        match.guideName = match.list.name;
        matches.push_back(match);
        const auto& words = pools[static_cast<size_t>(channel) % pools.size()];
        for (int64_t start = from; start < from + days * 86400;) {
            StoredProgramme p;
            p.guideId = match.guideId;
            p.start = start;
            p.stop = start + static_cast<int64_t>(15 + random.below(6) * 10) * 60;
            p.title = guidegen::sentence(random, words, 1 + random.below(3));
            p.subTitle = random.below(2) ? guidegen::sentence(random, words, 3) : std::string();
            p.description = guidegen::sentence(random, words, 40);
            p.categories = "Series\nDrama";
            p.episode = "S0" + std::to_string(1 + random.below(5)) + "E" + std::to_string(1 + random.below(20));
            if (!writer.add(p)) {
                std::fprintf(stderr, "%s\n", writer.error().c_str());
                return false;
            }
            ++count;
            start = p.stop;
        }
    }
    GuideBuildSummary summary;
    if (!writer.commit(matches, now, summary)) {
        std::fprintf(stderr, "%s\n", writer.error().c_str());
        return false;
    }
    std::printf("built %lld programmes in %.1f s\n", static_cast<long long>(count), timer.elapsed() / 1000.0);
    return true;
}

// Painted once the table's viewport has been drawn.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

double firstPaint(bool fresh)
{
    if (fresh)
        delete GuideWindow();
    QElapsedTimer timer;
    timer.start();
    TGuideWindow* window = GuideWindow();
    PaintWatch watch;
    window->Table()->viewport()->installEventFilter(&watch);
    window->Open();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // The paint itself ran within the last processEvents.
    const double ms = timer.nsecsElapsed() / 1e6;
    window->Table()->viewport()->removeEventFilter(&watch);
    window->close();
    QApplication::processEvents();
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(root);
    UsePrivateFolders(root);
    ::setenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QDir().mkpath(QString::fromStdString(GuideCacheFolder()));
    if (!buildStore(GuideStorePath()))
        return 1;

    // The list's channels (the list holds at most MaxChannels; the store and the window all 2,000), and
    // 200 tasks for the marks.
    ChannelCount = std::min(channels, MaxChannels);
    for (int channel = 1; channel <= ChannelCount; ++channel)
        ChannelTable[static_cast<size_t>(channel)] = { guidegen::channelName(channel), "udp://@239.0.0.1:1234" };
    const QDateTime now = QDateTime::currentDateTime();
    TaskCount = 200;
    for (int row = 1; row <= TaskCount; ++row) {
        TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
        task = TTaskRecord {};
        task.FileName.assign("task " + std::to_string(row));
        task.FileType = 1;
        task.Channel = 1 + (row * 7) % 20;
        task.AudioTrack = 1;
        task.StartTime = ToOleDate(now.addSecs(row * 1800));
        task.EndTime = ToOleDate(now.addSecs(row * 1800 + 3600));
    }

    // In Velnaro the main window is up before the guide window opens: a
    // window with a table stands in for it, so that Qt's own start-up (style,
    // fonts) is not counted as the guide window's.
    {
        QTableView standIn;
        standIn.show();
        QApplication::processEvents();
        standIn.grab();
    }
    const double cold = firstPaint(false);
    std::vector<double> reopened, fresh;
    for (int i = 0; i < 5; ++i)
        reopened.push_back(firstPaint(false));
    for (int i = 0; i < 5; ++i)
        fresh.push_back(firstPaint(true));
    std::printf("first paint, first opening (store not yet open): %.1f ms (target <= 150)\n", cold);
    std::printf("first paint, window made anew (median of 5): %.1f ms\n", median(fresh));
    std::printf("first paint, reopened (median of 5): %.1f ms\n", median(reopened));

    QElapsedTimer timer;
    {
        // What of it is the store's: opened anew, and the one query of the table.
        timer.start();
        std::string error;
        const std::unique_ptr<GuideStore> own = GuideStore::open(GuideStorePath(), error);
        const double opened = timer.nsecsElapsed() / 1e6;
        timer.start();
        const size_t rows = own ? own->nowAndNextEverywhere(QDateTime::currentSecsSinceEpoch()).size() : 0;
        std::printf("of which the store: open %.1f ms, now and next of %zu channels %.1f ms\n", opened, rows,
            timer.nsecsElapsed() / 1e6);
    }
    TGuideWindow* window = GuideWindow();
    window->Open();
    QApplication::processEvents();
    std::vector<double> jumps;
    for (int day = 1; day <= 6; ++day) {
        timer.start();
        window->ShowMoment(day, 20);
        QApplication::processEvents();
        jumps.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("jump to a day and an hour, drawn (median of 6): %.1f ms\n", median(jumps));

    // Search as you type: a word of the series' titles, letter by letter.
    GuideStore* store = SharedGuideStore();
    auto* box = window->findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    // The user clicks into the box: the store reads its title index then.
    timer.start();
    box->setFocus();
    QApplication::processEvents();
    std::printf("focus into the search box (the title index read): %.1f ms\n", timer.nsecsElapsed() / 1e6);
    double worstQuery = 0, worstWindow = 0;
    for (const QString& word : { QStringLiteral("detective"), QStringLiteral("мир"), QStringLiteral("zzqx") }) {
        std::printf("search \"%s\", per keystroke (query / window):", qPrintable(word));
        for (int length = 1; length <= word.size(); ++length) {
            const std::string typed = word.left(length).toStdString();
            timer.start();
            const size_t found = store->searchTitles(typed, QDateTime::currentSecsSinceEpoch(), 300).size();
            const double query = timer.nsecsElapsed() / 1e6;
            const QSignalBlocker quiet(box);
            box->setText(word.left(length));
            timer.start();
            window->SearchNow();
            QApplication::processEvents();
            const double whole = timer.nsecsElapsed() / 1e6;
            worstQuery = std::max(worstQuery, query);
            worstWindow = std::max(worstWindow, whole);
            std::printf(" %.1f/%.1f (%zu)", query, whole, found);
        }
        std::printf("\n");
    }
    std::printf(
        "search as you type, worst keystroke: query %.1f ms, window %.1f ms (target <= 50)\n", worstQuery, worstWindow);
    delete GuideWindow();
    return 0;
}
