#pragma once

// Keeps the programme guide current while Velnaro runs (window or headless):
// an update at start-up when the store is older than 12 hours, again every
// 12 hours, on demand (the settings dialog's button), and a new match from
// the last download, without fetching, when the channel list changes. Each
// update runs on a worker thread at low processor and disk priority, so the
// window never waits and a recording is not disturbed; the destructor
// cancels a running update and waits for it (at most about a second).

#include "core/GuideUpdate.h"
#include "sched/GuideRuleRunner.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class GuideRefresh : public QObject {
    Q_OBJECT

public:
    explicit GuideRefresh(QObject* parent = nullptr);
    ~GuideRefresh() override;

    // Starts the watch; the first check comes at once.
    void start();
    // An update now with these addresses (empty: the setting, else the list's
    // header), built even when nothing changed. False when one already runs.
    bool updateNow(const std::string& addresses);
    bool running() const { return m_running; }
    // The minute's look: an update when the store is old, a new match when
    // the channel list changed (public for tests).
    void check();
    // The rules applied after each update (and to a store this copy did not build).
    GuideRuleRunner& rules() { return m_rules; }
    // The last line of progress or of the outcome, in the user's language.
    QString statusText() const { return m_status; }

    // Whether the store is older than the refresh interval (or missing), at now.
    static bool StoreIsStale(const std::string& storePath, int64_t now);

    static constexpr int64_t IntervalSeconds = 12 * 3600;

signals:
    void statusChanged(const QString& text);
    void finished(bool ok);

private:
    void run(GuideUpdateOptions options);
    void done(const GuideUpdateResult& result);
    std::string listIdentity() const;
    std::string storeIdentity() const;

    QTimer m_timer;
    GuideRuleRunner m_rules;
    std::thread m_worker;
    std::atomic<bool> m_cancel { false };
    bool m_running = false;
    std::string m_listSeen; // the channel list the last update matched
    std::string m_storeSeen; // the store the rules last ran on ("" before the first look)
    QString m_status;
    std::mutex m_progressMutex;
    int64_t m_lastProgressMs = 0;
    int64_t m_retryAfter = 0; // after a failed update the next try waits an hour
};

// The running copy's guide refresh, or nullptr (commands, tests).
GuideRefresh* CurrentGuideRefresh();
