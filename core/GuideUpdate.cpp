/*
 * Builds the guide store from the guide addresses, or keeps the present one when nothing has
 * changed. UpdateGuide takes a per-user lock, fetches the sources, and then runs a pipeline of
 * three threads: one inflates the files into blocks, the calling thread parses them through
 * Collector, and one writes batches of programmes to the store. Two bounded queues join the
 * stages, carry the end of the data forward and carry a stop in both directions. The store is
 * committed only after both threads are joined and no error or cancellation is found.
 */
#include "core/GuideUpdate.h"

#include "core/GuideInflate.h"
#include "core/GuideListChannels.h"
#include "core/GuideMatch.h"
#include "core/GuideStore.h"
#include "core/GuideTime.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// A bounded queue between two threads; close() ends both sides.
template <typename T> class Queue {
public:
    explicit Queue(size_t capacity)
        : m_capacity(capacity)
    {
    }
    // Waits while the queue is full, which holds a fast producer back. False means that the queue
    // was closed and the item is gone, so the producer should stop.
    bool push(T item)
    {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_one();
        return true;
    }
    bool pop(T& item)
    {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return m_closed || !m_items.empty(); });
        // Empty after the wait can only mean closed. Items queued before close() are still handed
        // out first.
        if (m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return true;
    }
    // No more items: pop() drains what is there, then says false.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }
    // Stops both sides at once, dropping what is queued.
    void abort()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_items.clear();
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notEmpty, m_notFull;
    std::deque<T> m_items;
    size_t m_capacity;
    bool m_closed = false;
};

struct Block {
    std::string bytes;
    bool endOfDocument = false;
};

constexpr size_t blockBytes = 1 << 20;
constexpr size_t batchSize = 2048;
// An inflated guide bigger than this is refused: the largest real ones are about 2 GB.
constexpr uint64_t maxDocumentBytes = 32ULL << 30;

bool cancelled(const std::atomic<bool>* cancel)
{
    // Relaxed order is enough, because the flag announces nothing but itself; no other data is
    // read on the strength of it.
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The per-user lock that lets one update run at a time.
class UpdateLock {
public:
    UpdateLock(const std::string& folder, const std::atomic<bool>* cancel)
    {
        m_fd = ::open((folder + "/guide.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Tries without blocking and sleeps between tries, so that a cancel is noticed within
        // about 100 ms while another update holds the lock.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (cancelled(cancel)) {
                ::close(m_fd);
                // Keeps the destructor from closing the same descriptor a second time.
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_held = m_fd >= 0;
    }
    ~UpdateLock()
    {
        // Closing the descriptor also gives up the lock, and the system does the same when a
        // process dies, so the lock file itself can stay.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// What identifies the list's part in a build: the channels and their attributes.
std::string listFingerprint(const GuideListInfo& list)
{
    // FNV-1a over 64 bits. The value is stored as text with each build and compared at the next
    // update, so a change to this function or its field order makes existing stores look outdated
    // once.
    uint64_t hash = 14695981039346656037ULL;
    auto mix = [&](const std::string& text) {
        for (char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        // Ends each text with a byte that UTF-8 does not use; without it "ab" then "c" would hash
        // like "a" then "bc".
        hash ^= 0xFF;
        hash *= 1099511628211ULL;
    };
    for (const GuideListChannel& channel : list.channels) {
        mix(channel.name);
        mix(channel.tvgId);
        mix(channel.tvgName);
        mix(std::to_string(channel.shiftSeconds));
    }
    return std::to_string(hash);
}

// The parser's side: guide events to stored programmes.
class Collector : public GuideSink {
public:
    Collector(GuideMatcher& matcher, Queue<std::vector<StoredProgramme>>& out, int64_t cutoff)
        : m_matcher(matcher)
        , m_out(out)
        , m_cutoff(cutoff)
    {
        m_batch.reserve(batchSize);
    }
    void channel(const GuideChannel& channel) override { m_matcher.addGuideChannel(channel); }
    // Lets the reader ask about a channel before it has a whole programme; programme() applies the
    // same test again.
    bool wants(const std::string& channel) override { return !m_matcher.wantedShifts(channel).empty(); }
    void programme(GuideProgramme& programme) override
    {
        const std::vector<int>& shifts = m_matcher.wantedShifts(programme.channel);
        if (shifts.empty())
            return;
        const std::optional<int64_t> start = ParseXmltvTime(programme.start);
        // A stop of 0 stands for none given, and an unreadable one leaves this empty; both are
        // stored as 0. The tests below use the times before any shift, and a programme without a
        // known stop is not measured against the cutoff.
        const std::optional<int64_t> stop
            = programme.stop.empty() ? std::optional<int64_t>(0) : ParseXmltvTime(programme.stop);
        // A stop that cannot be read is a missing one; a start is needed.
        if (!start || (stop && *stop != 0 && *stop <= *start) || (stop && *stop != 0 && *stop < m_cutoff)) {
            ++dropped;
            return;
        }
        if (programme.title.empty())
            programme.title = "?";
        for (size_t i = 0; i < shifts.size(); ++i) {
            // The last one takes the texts; any before it copy them.
            const bool last = i + 1 == shifts.size();
            // Moving early would leave the later copies with empty texts. With shifts 0 and 3600
            // the first pass copies the title and the second moves it.
            auto take = [last](std::string& text) { return last ? std::move(text) : text; };
            StoredProgramme stored;
            stored.guideId = programme.channel;
            stored.shiftSeconds = shifts[i];
            // Start and stop move by the same amount, so the length stays: 18:00 to 18:30 with a
            // shift of 3600 becomes 19:00 to 19:30.
            stored.start = *start + shifts[i];
            stored.stop = stop && *stop ? *stop + shifts[i] : 0;
            for (const std::string& category : programme.categories)
                stored.categories.append(stored.categories.empty() ? "" : "\n").append(category);
            stored.title = take(programme.title);
            stored.subTitle = take(programme.subTitle);
            stored.description = take(programme.description);
            stored.episode = take(programme.episode);
            stored.episodeNumbers = take(programme.episodeNumbers);
            stored.airing = programme.airing;
            m_batch.push_back(std::move(stored));
        }
        // Asked after all shifts of a programme are in, so a batch can be slightly larger than
        // batchSize.
        if (m_batch.size() >= batchSize)
            flush();
    }
    void flush()
    {
        if (m_batch.empty())
            return;
        // The result is not needed: if the storing side has failed, the batch is dropped here and
        // the aborted block queue ends the parsing loop.
        m_out.push(std::move(m_batch));
        m_batch = {};
        m_batch.reserve(batchSize);
    }
    uint64_t dropped = 0;

private:
    GuideMatcher& m_matcher;
    Queue<std::vector<StoredProgramme>>& m_out;
    int64_t m_cutoff;
    std::vector<StoredProgramme> m_batch;
};

void addCounts(GuideReadCounts& total, const GuideReadCounts& one)
{
    total.channels += one.channels;
    total.programmes += one.programmes;
    total.unreadableTags += one.unreadableTags;
    total.refusedEntities += one.refusedEntities;
    total.cutFields += one.cutFields;
    total.recodedFields += one.recodedFields;
    total.incompleteProgrammes += one.incompleteProgrammes;
    total.unwantedProgrammes += one.unwantedProgrammes;
}

// Reads the files one after another into blocks of the inflated document.
void readFiles(
    const std::vector<GuideSourceFile>& files, Queue<Block>& out, const GuideUpdateOptions& options, std::string& error)
{
    // Runs on its own thread. The error text is written only here and read by UpdateGuide after
    // the join, so it needs no lock.
    std::vector<char> buffer(blockBytes);
    for (const GuideSourceFile& file : files) {
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = file.address + ": cannot be read";
            out.close();
            return;
        }
        // The size is found by seeking to the end, and serves only as the total for progress.
        const off_t total = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        Block block;
        block.bytes.reserve(blockBytes);
        GuideInflater inflater(
            [&](const char* data, size_t size) {
                block.bytes.append(data, size);
                // Sends the block on 256 KiB before its reserved size, so that the next piece from
                // the inflater will usually fit without a new allocation.
                if (block.bytes.size() >= blockBytes - 256 * 1024) {
                    // A refused push means the other side has stopped; the false goes back to the
                    // inflater as the sign to stop too.
                    if (!out.push(std::move(block)))
                        return false;
                    block = {};
                    block.bytes.reserve(blockBytes);
                }
                return !cancelled(options.cancel);
            },
            maxDocumentBytes);
        uint64_t done = 0;
        uint64_t reported = 0;
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Zero bytes is the end of the file, where the inflater says whether its data was
                // complete; a negative count is a read error.
                ok = n == 0 && inflater.finish();
                break;
            }
            done += static_cast<uint64_t>(n);
            if (!inflater.feed(buffer.data(), static_cast<size_t>(n))) {
                ok = false;
                break;
            }
            // Reports about every 8 MiB read from disk. Both figures count bytes of the file, not
            // of the inflated document, so they can be compared.
            if (options.progress && done - reported >= (8u << 20)) {
                reported = done;
                options.progress({ GuideProgress::Stage::Reading, file.address, done, static_cast<uint64_t>(total) });
            }
        }
        ::close(fd);
        if (cancelled(options.cancel)) {
            out.close();
            return;
        }
        // A broken or cut-off file still gives what was read of it.
        if (!ok && inflater.error() != "stopped" && error.empty() && inflater.outputBytes() == 0)
            error = file.address + ": " + inflater.error();
        // Set even when the file broke off or gave nothing, so that the parser finishes this
        // document and starts the next file with a fresh reader.
        block.endOfDocument = true;
        // No close() is needed on this way out, as push() refuses only when the queue is closed
        // already.
        if (!out.push(std::move(block)))
            return;
    }
    out.close();
}

} // namespace

GuideUpdateResult UpdateGuide(const GuideUpdateOptions& options)
{
    GuideUpdateResult result;
    QDir().mkpath(QString::fromStdString(options.cacheFolder));
    // Held until the function returns, and declared before the threads' data, so the whole build
    // and the final bookkeeping happen under it.
    const UpdateLock lock(options.cacheFolder, options.cancel);
    if (!lock.held()) {
        result.cancelled = cancelled(options.cancel);
        result.error = result.cancelled ? "cancelled" : "the cache folder " + options.cacheFolder + " cannot be used";
        return result;
    }
    // Must come after the lock is held, because until then another update could still be writing
    // its build.
    RemoveAbandonedGuideBuilds(options.storePath);

    const GuideListInfo list = options.list ? *options.list : LoadGuideListInfo(options.listPath);
    const std::string addressText = options.guideAddresses.empty() ? list.guideAddresses : options.guideAddresses;
    const std::vector<std::string> addresses = SplitGuideAddresses(addressText);
    if (addresses.empty()) {
        result.error = "no guide address: neither the guide setting nor the channel list names one";
        return result;
    }

    GuideFetchOptions fetch = options.fetch;
    fetch.cancel = options.cancel;
    // A progress function that the caller set in the fetch options comes first; this one only
    // fills the gap.
    if (options.progress && !fetch.progress)
        fetch.progress = [&](const std::string& address, uint64_t done, uint64_t total) {
            options.progress({ GuideProgress::Stage::Fetching, address, done, total });
        };
    const GuideFetchResult fetched = FetchGuideSources(addresses, options.cacheFolder, fetch);
    result.problems = fetched.problems;
    if (fetched.cancelled) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    // Sources that failed are listed as problems, but one readable file is enough to go on.
    if (fetched.files.empty()) {
        result.error = fetched.problems.empty() ? "no guide could be read" : fetched.problems.front();
        return result;
    }

    // Nothing new to read and the store was built from the same list: keep it.
    const std::string fingerprint = listFingerprint(list);
    bool anyChanged = false;
    for (const GuideSourceFile& file : fetched.files)
        anyChanged = anyChanged || file.changed;
    if (!options.force && !anyChanged) {
        // Stays local on purpose of the flow below: a store that cannot be opened is no failure
        // here, it just leads to a new build.
        std::string error;
        if (auto store = GuideStore::open(options.storePath, error)) {
            const int64_t built = std::atoll(store->meta("built").c_str());
            // The store is kept only if the list and the addresses are the same and it is less
            // than a day old. A "built" value that is no number reads as 0, which counts as too
            // old.
            if (store->meta("list") == fingerprint && store->meta("sources") == addressText
                && options.now - built < 86400) {
                result.ok = result.unchanged = true;
                // No build runs on this path, so the counts and the unmatched names are taken from
                // the stored channels.
                for (const GuideChannelRow& channel : store->listChannels()) {
                    ++result.summary.listChannels;
                    if (channel.matchedBy.empty())
                        result.unmatched.push_back(channel.name);
                    else
                        ++result.summary.matchedChannels;
                }
                result.summary.programmes = std::atoll(store->meta("programmes").c_str());
                const GuideSpan span = store->span();
                result.summary.first = span.first;
                result.summary.last = span.last;
                RememberGuideChecked(options.cacheFolder, options.now);
                return result;
            }
        }
    }

    GuideStoreWriter writer;
    if (!writer.begin(options.storePath, result.error))
        return result;
    GuideMatcher matcher(list.channels);
    // The capacities limit memory: about six blocks of 1 MiB and four batches of about 2048
    // programmes wait at most, whatever the size of the guide.
    Queue<Block> blocks(6);
    Queue<std::vector<StoredProgramme>> batches(4);
    std::string readError;
    std::thread reading([&] { readFiles(fetched.files, blocks, options, readError); });
    std::string storeError;
    std::thread storing([&] {
        std::vector<StoredProgramme> batch;
        // Until the join, programmes are added to the writer only on this thread. If that fails,
        // both queues are aborted, so that the parser's pop() and the reading thread's push()
        // return instead of waiting for ever.
        while (batches.pop(batch))
            for (const StoredProgramme& programme : batch)
                if (!writer.add(programme)) {
                    storeError = writer.error();
                    batches.abort();
                    blocks.abort();
                    return;
                }
    });

    // Programmes with a known stop more than a day before now are dropped.
    Collector collector(matcher, batches, options.now - 86400);
    auto reader = std::make_unique<GuideReader>(collector);
    Block block;
    while (blocks.pop(block)) {
        if (cancelled(options.cancel))
            break;
        reader->feed(block.bytes.data(), block.bytes.size());
        if (block.endOfDocument) {
            reader->finish();
            addCounts(result.counts, reader->counts());
            // Each document gets its own reader, so unfinished tags in a broken file cannot spill
            // into the next; the counts are added up before the old one goes.
            reader = std::make_unique<GuideReader>(collector);
        }
    }
    // Sends the last, partly filled batch. It has to come before batches.close(), after which
    // push() would refuse it.
    collector.flush();
    if (cancelled(options.cancel)) {
        blocks.abort();
        batches.abort();
    }
    // The loop may have ended early with the reading thread waiting in push(), and this wakes it.
    // The batches are closed rather than aborted, so the storing thread still writes what is
    // queued. Both must happen before the joins, or these could wait for ever.
    blocks.abort();
    batches.close();
    reading.join();
    storing.join();
    result.droppedProgrammes = collector.dropped;

    // Asked again because the cancel may have come while the threads were finishing; up to here
    // the build can still be abandoned.
    if (cancelled(options.cancel)) {
        writer.abandon();
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    if (!storeError.empty() || !readError.empty()) {
        writer.abandon();
        // A store failure is named first, since it is what stopped the other stages.
        result.error = !storeError.empty() ? storeError : readError;
        return result;
    }
    if (options.progress)
        options.progress({ GuideProgress::Stage::Storing, {}, 0, 0 });
    // These two values are what the next update compares to decide whether it can keep this store.
    writer.setMeta("list", fingerprint);
    writer.setMeta("sources", addressText);
    const std::vector<ChannelMatch> matches = matcher.result();
    if (!writer.commit(matches, options.now, result.summary)) {
        result.error = writer.error();
        return result;
    }
    // Noted only after the commit, so that a failed build does not mark its files as read.
    RememberGuideSourcesRead(fetched.files, options.cacheFolder);
    RememberGuideChecked(options.cacheFolder, options.now);
    for (const ChannelMatch& match : matches)
        if (match.rule == MatchRule::None)
            result.unmatched.push_back(match.list.name);
    result.ok = true;
    return result;
}

void RememberGuideChecked(const std::string& cacheFolder, int64_t now)
{
    // QSaveFile writes beside the target and replaces it on commit, so a reader sees the old time
    // or the new one, not half a number. If it cannot be opened, the old time stays.
    QSaveFile file(QString::fromStdString(cacheFolder + "/guide-checked"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(static_cast<qlonglong>(now)));
        file.commit();
    }
}

int64_t LastGuideCheck(const std::string& cacheFolder)
{
    QFile file(QString::fromStdString(cacheFolder + "/guide-checked"));
    // Gives 0 when the file is missing or holds no number, which reads as a check long ago; 32
    // bytes are ample for a 64-bit number.
    return file.open(QIODevice::ReadOnly) ? file.read(32).trimmed().toLongLong() : 0;
}

std::string GuideSummaryLine(const GuideUpdateResult& result)
{
    // The order of the values is fixed by the text's placeholders: matched channels, channels in
    // the list, programmes.
    return Text("guide.summary",
        { std::to_string(result.summary.matchedChannels), std::to_string(result.summary.listChannels),
            std::to_string(result.summary.programmes) });
}
