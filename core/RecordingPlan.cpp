#include "core/RecordingPlan.h"

#include "core/StreamAddress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double secondsPerDay = 86400.0;

} // namespace

StartCheck WhyNotStart(
    const RecordingClaim& candidate, const std::vector<const RecordingClaim*>& running, int32_t limit)
{
    StartCheck check;
    for (size_t i = 0; i < running.size(); ++i)
        if (running[i]->channel == candidate.channel)
            check.by.push_back(i);
    if (!check.by.empty()) {
        check.block = StartBlock::Channel;
        return check;
    }
    if (static_cast<int64_t>(running.size()) >= std::max<int32_t>(limit, 1)) {
        check.block = StartBlock::Limit;
        for (size_t i = 0; i < running.size(); ++i)
            check.by.push_back(i);
        return check;
    }
    for (size_t i = 0; i < running.size(); ++i)
        if (UnicastKeysCollide(candidate.addressKey, running[i]->addressKey))
            check.by.push_back(i);
    if (!check.by.empty())
        check.block = StartBlock::Address;
    return check;
}

std::vector<PlannedRecording> PlanRecordings(const std::vector<PlanWindow>& windows, int32_t limit)
{
    const size_t count = windows.size();
    std::vector<PlannedRecording> plan(count);
    std::vector<TDateTime> ends(count); // a window's end, later where a window of its task continues it
    std::vector<size_t> arriving; // the windows with usable instants, in the order given
    std::vector<size_t> running; // indexes of the windows that record now
    for (size_t i = 0; i < count; ++i) {
        ends[i] = windows[i].end;
        plan[i].start = windows[i].start;
        // A damaged date (NaN, an infinity) has no instant to plan at: it records nothing and holds up nothing.
        if (!std::isfinite(windows[i].start) || !std::isfinite(windows[i].end))
            plan[i].fate = PlanFate::NotRecorded;
        else if (windows[i].running)
            running.push_back(i);
        else
            arriving.push_back(i);
    }
    std::vector<size_t> waiting; // in the order they are served
    auto sameTask = [&](const std::vector<size_t>& among, size_t window) -> const size_t* {
        for (const size_t& i : among)
            if (windows[i].claim.row == windows[window].claim.row)
                return &i;
        return nullptr;
    };
    size_t next = 0;
    while (next < arriving.size() || !waiting.empty()) {
        // The next instant: a window begins, or a recording ends.
        TDateTime now = next < arriving.size() ? windows[arriving[next]].start : std::numeric_limits<double>::max();
        for (size_t i : running)
            now = std::min(now, ends[i]);

        std::erase_if(running, [&](size_t i) { return ends[i] <= now; });
        for (; next < arriving.size() && windows[arriving[next]].start <= now; ++next) {
            const size_t window = arriving[next];
            // Another window of a task that records: that recording runs on through it.
            if (const size_t* same = sameTask(running, window)) {
                ends[*same] = std::max(ends[*same], windows[window].end);
                plan[window].continues = true;
                continue;
            }
            waiting.push_back(window);
        }

        std::vector<size_t> stillWaiting;
        for (size_t w : waiting) {
            PlannedRecording& p = plan[w];
            if (p.continues)
                continue; // taken into a window of its task that started before it in this round
            // One that waited past its end is not recorded; one that has not waited yet takes its turn.
            if (p.heldBy != StartBlock::None && ends[w] <= now) {
                p.fate = PlanFate::NotRecorded;
                continue;
            }
            std::vector<const RecordingClaim*> claims;
            for (size_t i : running)
                claims.push_back(&windows[i].claim);
            const StartCheck check = WhyNotStart(windows[w].claim, claims, limit);
            std::vector<size_t> by;
            for (size_t i : check.by)
                by.push_back(running[i]);
            switch (check.block) {
            case StartBlock::None:
                // A turn that comes too late into its window (only one that
                // waited is served after its start): no player is started, and
                // the place stays free; what held it up last is named.
                if (now - windows[w].start > LateStartLeastRestSeconds / secondsPerDay
                    && ends[w] - now < LateStartLeastRestSeconds / secondsPerDay) {
                    p.fate = PlanFate::NotRecorded;
                    continue;
                }
                p.start = now;
                p.fate = now > windows[w].start ? PlanFate::StartsLate : PlanFate::Records;
                running.push_back(w);
                // The later windows of its task that wait behind it are recorded in this one.
                for (size_t later : waiting)
                    if (later != w && !plan[later].continues && windows[later].claim.row == windows[w].claim.row
                        && plan[later].fate == PlanFate::Records) {
                        plan[later].continues = true;
                        ends[w] = std::max(ends[w], ends[later]);
                    }
                break;
            case StartBlock::Address:
                p.fate = PlanFate::Conflict;
                p.start = now;
                p.heldBy = StartBlock::Address;
                p.by = std::move(by);
                break;
            case StartBlock::Channel:
            case StartBlock::Limit:
                p.heldBy = check.block;
                p.by = std::move(by);
                stillWaiting.push_back(w);
                break;
            }
        }
        waiting = std::move(stillWaiting);
    }
    return plan;
}

int32_t MostAtOnce(const std::vector<PlanWindow>& windows)
{
    // +1 at each start, -1 at each end; at one instant the ends come first (a window is [start, end)).
    std::vector<std::pair<TDateTime, int>> edges;
    edges.reserve(windows.size() * 2);
    for (const PlanWindow& w : windows)
        if (std::isfinite(w.start) && std::isfinite(w.end) && w.end > w.start) {
            edges.push_back({ w.start, 1 });
            edges.push_back({ w.end, -1 });
        }
    std::sort(edges.begin(), edges.end());
    int32_t now = 0;
    int32_t most = 0;
    for (const auto& edge : edges)
        most = std::max(most, now += edge.second);
    return most;
}
