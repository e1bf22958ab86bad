#include "sched/GuideRefresh.h"

#include "core/ChannelSource.h"
#include "core/Clock.h"
#include "core/GuideStore.h"
#include "core/GuideUpdateSetup.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/GuideRuleTasks.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>

#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

GuideRefresh* current = nullptr;

// The refresh is work in the background: the lowest disk class and a nice processor priority.
void lowerThisThreadsPriority()
{
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 10);
    constexpr int ioprioClassIdle = 3, ioprioClassShift = 13, ioprioWhoProcess = 1;
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, static_cast<int>(thread), ioprioClassIdle << ioprioClassShift);
}

int64_t now()
{
    return Clock::currentDateTime().toSecsSinceEpoch();
}

} // namespace

GuideRefresh* CurrentGuideRefresh()
{
    return current;
}

GuideRefresh::GuideRefresh(QObject* parent)
    : QObject(parent)
{
    current = this;
    // A look each minute: the store's age and the channel list. Cheap, and
    // right after a resume from suspend as well.
    m_timer.setInterval(60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &GuideRefresh::check);
}

GuideRefresh::~GuideRefresh()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    if (current == this)
        current = nullptr;
}

bool GuideRefresh::StoreIsStale(const std::string& storePath, int64_t at)
{
    std::string error;
    const std::unique_ptr<GuideStore> store = GuideStore::open(storePath, error);
    if (!store)
        return true;
    const std::string folder = storePath.substr(0, storePath.rfind('/'));
    const int64_t checked = std::max<int64_t>(std::atoll(store->meta("built").c_str()), LastGuideCheck(folder));
    return at - checked >= IntervalSeconds || at < checked;
}

std::string GuideRefresh::listIdentity() const
{
    struct stat info { };
    const std::string path = SettledChannelListPath();
    if (::stat(path.c_str(), &info) != 0)
        return path;
    return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
        + std::to_string(info.st_mtim.tv_nsec);
}

// The store file as built: a build renames a new file over it.
std::string GuideRefresh::storeIdentity() const
{
    struct stat info { };
    if (::stat(GuideStorePath().c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
        + std::to_string(info.st_mtim.tv_nsec);
}

void GuideRefresh::start()
{
    m_listSeen = listIdentity();
    m_timer.start();
    QTimer::singleShot(0, this, &GuideRefresh::check);
}

void GuideRefresh::check()
{
    if (m_running)
        return;
    GuideUpdateOptions options = GuideUpdateFromSettings(now());
    const std::string list = listIdentity();
    // A store this copy did not build (the last run's, or one a command's
    // --guide-update built): its tasks follow it and the rules make theirs.
    if (const std::string store = storeIdentity(); !store.empty() && store != m_storeSeen) {
        m_storeSeen = store;
        m_rules.start();
    }
    if (StoreIsStale(options.storePath, options.now) && options.now >= m_retryAfter) {
        // Nothing to read from: no guide is asked for.
        if (GuideUrl.empty() && LoadGuideListInfo(options.listPath).guideAddresses.empty())
            return;
        run(options);
    } else if (list != m_listSeen) {
        // A new channel list: matched again from the last download.
        options.fetch.download = false;
        options.force = true;
        run(options);
    }
}

bool GuideRefresh::updateNow(const std::string& addresses)
{
    if (m_running)
        return false;
    GuideUpdateOptions options = GuideUpdateFromSettings(now(), addresses);
    options.force = true;
    run(options);
    return true;
}

void GuideRefresh::run(GuideUpdateOptions options)
{
    if (m_worker.joinable())
        m_worker.join();
    m_running = true;
    m_cancel = false;
    m_listSeen = listIdentity();
    m_status = QString::fromStdString(Text("guide.status.starting"));
    emit statusChanged(m_status);
    QPointer<GuideRefresh> self(this);
    options.cancel = &m_cancel;
    options.progress = [this, self](const GuideProgress& progress) {
        {
            // At most a few lines a second reach the window.
            std::lock_guard lock(m_progressMutex);
            const int64_t ms = QDateTime::currentMSecsSinceEpoch();
            if (progress.stage != GuideProgress::Stage::Storing && ms - m_lastProgressMs < 250)
                return;
            m_lastProgressMs = ms;
        }
        const QString text = QString::fromStdString(GuideProgressLine(progress));
        QMetaObject::invokeMethod(
            this,
            [self, text] {
                if (self && self->m_running) {
                    self->m_status = text;
                    emit self->statusChanged(text);
                }
            },
            Qt::QueuedConnection);
    };
    m_worker = std::thread([this, self, options] {
        lowerThisThreadsPriority();
        const GuideUpdateResult result = UpdateGuide(options);
        QMetaObject::invokeMethod(
            this,
            [self, result] {
                if (self)
                    self->done(result);
            },
            Qt::QueuedConnection);
    });
}

void GuideRefresh::done(const GuideUpdateResult& result)
{
    m_running = false;
    if (m_worker.joinable())
        m_worker.join();
    if (result.cancelled)
        return;
    m_retryAfter = result.ok ? 0 : now() + 3600;
    m_status
        = QString::fromStdString(result.ok ? GuideSummaryLine(result) : Text("guide.update.failed", { result.error }));
    emit statusChanged(m_status);
    // The guide's tasks follow it, and the rules make theirs.
    if (result.ok) {
        m_storeSeen = storeIdentity();
        m_rules.start();
    }
    emit finished(result.ok);
}
