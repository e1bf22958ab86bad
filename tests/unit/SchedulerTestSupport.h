/*
 * Runs the event loop in short slices while a test waits, so that events queued for this thread
 * are still delivered, and turns the fake player's log into one record per start. The log is
 * parsed afresh on each call, so a WaitUntil condition can read it again and again until an exit
 * time shows up. The view and the power service stand behind the scheduler's interfaces and keep
 * what they are told in public members for the test to inspect. Their stamps come from the wall
 * clock, while waits are measured on the steady clock.
 */
#pragma once

// Shared by the scheduler's tests and benchmark: the fake player's log, a
// view that remembers what the scheduler showed, a power service that
// remembers what it was asked, and waiting while the event loop runs.

#include "components/AppRun.h"
#include "core/TaskFile.h"
#include "platform/PowerService.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Steady time does not jump when the system clock is set, so a deadline built on it holds. Its
// zero point is arbitrary: only differences mean anything.
inline int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const int64_t deadline = MonotonicMs() + timeoutMs;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (MonotonicMs() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns at once when nothing is pending; without this pause the loop would
        // spin on the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the event loop for a while.
inline void RunEventsFor(int ms)
{
    // The condition never holds, so the wait lasts its full time and its false result carries no
    // news.
    WaitUntil([] { return false; }, ms);
}

// One start of the fake player, from its log.
struct FakePlayerRun {
    long pid = 0;
    int64_t startNs = 0;
    int64_t termNs = 0; // 0: never asked to stop
    int64_t exitNs = 0; // 0: not ended (yet)
    std::vector<std::string> args;
    std::vector<std::string> env;

    bool hasArg(const std::string& text) const
    {
        for (const auto& a : args)
            if (a == text)
                return true;
        return false;
    }
    bool argContains(const std::string& text) const
    {
        for (const auto& a : args)
            if (a.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool hasEnvName(const std::string& name) const
    {
        // The match must begin at position 0 and include the "=", so "PATH" finds "PATH=/bin" but
        // neither "PATHS=x" nor "MYPATH=x".
        for (const auto& e : env)
            if (e.rfind(name + "=", 0) == 0)
                return true;
        return false;
    }
};

inline std::vector<FakePlayerRun> ReadFakePlayerLog(const std::string& path)
{
    std::vector<FakePlayerRun> runs;
    // Holds indexes, not pointers, since the vector may move its elements as it grows. A process
    // id seen again points to its newest run.
    std::map<long, size_t> byPid;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    FakePlayerRun* current = nullptr;
    while (!file.atEnd()) {
        std::string line = file.readLine().toStdString();
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const auto blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        // Only the first blank splits the line, so an argument keeps its own: "arg a b" gives "a
        // b".
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (word == "start") {
            FakePlayerRun run;
            run.pid = std::stol(rest);
            // With "start 4711 9000", rest is "4711 9000": stol stops at the blank and yields
            // 4711, and the text after it yields 9000.
            run.startNs = std::stoll(rest.substr(rest.find(' ') + 1));
            byPid[run.pid] = runs.size();
            runs.push_back(run);
            // Taken anew after each push_back, which may have invalidated the earlier pointer.
            current = &runs.back();
        } else if (word == "arg" && current) {
            current->args.push_back(rest);
        } else if (word == "env" && current) {
            current->env.push_back(rest);
        } else if (word == "started") {
            // Closes the block of arg and env lines; any that follow are ignored until the next
            // start.
            current = nullptr;
        } else if (word == "term" || word == "exit") {
            const long pid = std::stol(rest);
            const int64_t ns = std::stoll(rest.substr(rest.find(' ') + 1));
            auto found = byPid.find(pid);
            if (found == byPid.end())
                continue;
            FakePlayerRun& run = runs[found->second];
            if (word == "term") {
                // The first request to stop counts; later ones leave its time alone.
                if (run.termNs == 0)
                    run.termNs = ns;
            } else {
                run.exitNs = ns;
            }
        }
    }
    return runs;
}

// What the scheduler showed in the window.
class RecordingView : public SchedulerView {
public:
    struct Status {
        int row;
        std::string text;
        int64_t realtimeNs;
    };
    std::vector<Status> statuses;
    std::vector<std::string> captions;
    std::vector<std::string> messages;
    std::map<int, std::string> tooltips; // the last tooltip of each row
    std::vector<std::string> notices; // desktop notifications

    void ShowTaskTooltip(int row, const std::string& text) override { tooltips[row] = text; }
    void NotifyUser(const std::string& title, const std::string& message) override
    {
        notices.push_back(title + ": " + message);
    }

    void ShowTaskStatus(int row, const std::string& text) override
    {
        timespec t {};
        clock_gettime(CLOCK_REALTIME, &t);
        // Widened to 64 bits before multiplying; 2 s and 5 ns become 2000000005.
        statuses.push_back({ row, text, static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec });
    }
    void ShowRecordCaption(const std::string& caption) override { captions.push_back(caption); }
    void TellUser(const std::string& message) override { messages.push_back(message); }

    // The texts shown in one row, in order.
    std::vector<std::string> rowTexts(int row) const
    {
        std::vector<std::string> texts;
        for (const auto& s : statuses)
            if (s.row == row)
                texts.push_back(s.text);
        return texts;
    }
};

// What the power service was asked, and the state of things at that moment.
class RecordingPower : public PowerService {
public:
    struct Call {
        std::string method;
        int64_t realtimeNs;
        bool taskFileExists;
        int32_t nextTask;
        bool wakePending;
        bool recording;
    };
    std::vector<Call> calls;
    bool refuse = false;

    bool Suspend(PowerRefusal* refusal) override { return record("Suspend", refusal); }
    bool Hibernate(PowerRefusal* refusal) override { return record("Hibernate", refusal); }
    bool PowerOff(PowerRefusal* refusal) override { return record("PowerOff", refusal); }
    bool Reboot(PowerRefusal* refusal) override { return record("Reboot", refusal); }

private:
    bool record(const char* method, PowerRefusal* refusal)
    {
        timespec t {};
        clock_gettime(CLOCK_REALTIME, &t);
        // Noted before the refusal is decided, so refused calls are listed too, with the
        // scheduler's state as it was during the call.
        calls.push_back({ method, static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec,
            QFile::exists(QString::fromStdString(TaskFilePath())), NextTask, WakePending(), Recording });
        if (refuse && refusal)
            *refusal = { PowerFailure::Other, "Access denied" };
        return !refuse;
    }
};
