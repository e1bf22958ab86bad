/*
 * Drains a program's output pipe without blocking, cuts the bytes into lines for a filter and
 * works out when the next read is due. Attach takes over the read end, which stays owned here
 * until Close, the end of the output or a read error closes it. The caller alternates DelayMs and
 * Read: Read leaves behind its time, the reads still in hand and m_roomMs, and DelayMs turns these
 * into a wait. Both need times from one clock.
 */
#include "components/AppRunOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

ProgramOutput::~ProgramOutput()
{
    Close();
}

bool ProgramOutput::MakePipe(int& readFd, int& writeFd)
{
    int fds[2] = { -1, -1 };
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        readFd = writeFd = -1;
        return false;
    }
    // The child writes blocking; the room is a wish (the system may cap it).
    ::fcntl(fds[1], F_SETFL, 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, PipeBytes);
    readFd = fds[0];
    writeFd = fds[1];
    return true;
}

void ProgramOutput::Attach(int readFd, std::function<bool(std::string_view)> filter, int maxLines)
{
    Close();
    m_fd = readFd;
    // The size is asked back because the kernel may have granted less than PipeBytes; the pace
    // must rest on the real one.
    const int room = readFd >= 0 ? ::fcntl(readFd, F_GETPIPE_SZ) : -1;
    m_pipeBytes = room > 0 ? room : 65536;
    m_filter = std::move(filter);
    m_maxLines = maxLines;
}

void ProgramOutput::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_partialLine.clear();
    m_linesHanded = 0;
    m_readYet = false;
    m_readsInHand = ReadBurst;
    m_roomMs = 0;
}

bool ProgramOutput::Read(std::vector<std::string>& taken, int64_t nowMs)
{
    if (m_fd < 0)
        return false;
    const int64_t sinceMs = std::max<int64_t>(1, nowMs - m_lastReadMs);
    // Must run before m_lastReadMs moves, since the refill is counted from it. The floor of 0
    // covers a read that m_roomMs brought forward with less than one in hand.
    m_readsInHand = std::max(0.0, readsInHand(nowMs) - 1);
    m_readYet = true;
    m_lastReadMs = nowMs;
    size_t read = 0;
    // The next read before half the pipe could fill at the rate of this one.
    const auto keepRoom = [&] {
        // With a 262144-byte pipe and 8192 bytes read after 250 ms, half the pipe lasts 131072 *
        // 250 / 8192 = 4000 ms.
        m_roomMs = read == 0
            ? 0
            : std::max<int64_t>(1, static_cast<int64_t>(m_pipeBytes / 2) * sinceMs / static_cast<int64_t>(read));
    };
    char buffer[4096];
    while (read < ReadBoundBytes) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // Every writer has gone: the program has ended.
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        if (n < 0) {
            keepRoom();
            return false; // all read
        }
        read += static_cast<size_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                if (m_partialLine.size() < LongestLine)
                    m_partialLine += c;
                continue;
            }
            // Past m_maxLines the filter is no longer asked, but the bytes are still drained so
            // that the writer does not block.
            if (m_linesHanded < m_maxLines && m_filter && m_filter(m_partialLine)) {
                ++m_linesHanded;
                taken.push_back(m_partialLine);
            }
            m_partialLine.clear();
        }
    }
    // More waits: read on at once.
    m_roomMs = -1;
    return true;
}

double ProgramOutput::readsInHand(int64_t nowMs) const
{
    const double refilled = static_cast<double>(std::max<int64_t>(0, nowMs - m_lastReadMs)) / RefillMs;
    return std::min<double>(ReadBurst, m_readsInHand + refilled);
}

int ProgramOutput::DelayMs(int64_t nowMs) const
{
    if (!m_readYet)
        return 0;
    if (m_roomMs < 0)
        return 0; // a full read: more waits
    const int64_t gapWait = m_lastReadMs + MinGapMs - nowMs;
    const double inHand = readsInHand(nowMs);
    // With 0.25 in hand the wait is 0.75 * 6000 = 4500 ms; rounding up avoids waking just short of
    // a whole read.
    const int64_t rationWait = inHand >= 1 ? 0 : static_cast<int64_t>(std::ceil((1 - inHand) * RefillMs));
    int64_t wait = std::max(gapWait, rationWait);
    // A pipe that fills fast overrides both the gap and the ration.
    if (m_roomMs > 0)
        wait = std::min(wait, m_lastReadMs + m_roomMs - nowMs);
    return static_cast<int>(std::max<int64_t>(0, wait));
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
