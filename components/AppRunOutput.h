#pragma once

// The messages of a program that TAppRunner started (its stdout and stderr):
// the pipe they come through, cut into lines, the lines a filter takes, and
// the pace at which the watcher reads them.
//
// Every read is a wake-up of Velnaro's own, and a player on a channel that
// loses packets reports each loss (tens of lines a minute, each written on
// its own). So the reads are rationed: a read may come at once while reads
// are in hand, ReadBurst of them at most, and one more comes in hand every
// RefillMs; two reads are MinGapMs apart at least, so that what a program
// says in one breath (a player's start) is read in one or two. Each read
// takes everything that has come. A message after a quiet spell of RefillMs
// is read at once; one amid a stream of chatter waits RefillMs at most.
// A program must never wait on a full pipe (a player would lose its stream
// meanwhile): the pipe is asked to hold PipeBytes, and the next read comes
// before half of it could fill at the rate of the last.
// Not thread-safe: the runner holds its lock around every call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ProgramOutput {
public:
    static constexpr int ReadBurst = 4;
    static constexpr int RefillMs = 6000; // 10 reads a minute, talking without end
    static constexpr int MinGapMs = 250;
    static constexpr int PipeBytes = 256 * 1024;
    // Only the start of a longer line is kept.
    static constexpr size_t LongestLine = 1024;
    static constexpr size_t ReadBoundBytes = 64 * 1024;

    ProgramOutput() = default;
    ~ProgramOutput();
    ProgramOutput(const ProgramOutput&) = delete;
    ProgramOutput& operator=(const ProgramOutput&) = delete;

    // A new pipe for a program's messages: readFd (non-blocking,
    // close-on-exec) for Attach, writeFd (blocking: a full pipe waits for the
    // reader) for the child, which the caller closes once the child has it.
    // False when no pipe can be made (both -1).
    static bool MakePipe(int& readFd, int& writeFd);
    // Takes the read end of a new program's pipe, with the filter for its
    // lines and the most lines it may hand over; what the last program left
    // unread is dropped, and the pace starts afresh.
    void Attach(int readFd, std::function<bool(std::string_view)> filter, int maxLines);
    // Drops the pipe (a replaced program's last messages go with it).
    void Close();
    int Fd() const { return m_fd; }

    // Reads what has come (up to ReadBoundBytes); the whole lines the filter
    // takes are appended to taken. True when more may wait (the bound was
    // reached); false when all was read, and at the end of the output (every
    // writer gone: the pipe is then closed).
    bool Read(std::vector<std::string>& taken, int64_t nowMs);
    // How long the reader is to wait before its next read, from nowMs (0: now).
    int DelayMs(int64_t nowMs) const;

private:
    double readsInHand(int64_t nowMs) const;

    int m_fd = -1;
    std::function<bool(std::string_view)> m_filter;
    std::string m_partialLine;
    int m_linesHanded = 0;
    int m_maxLines = 0;
    int m_pipeBytes = 65536; // what the pipe holds
    bool m_readYet = false;
    int64_t m_lastReadMs = 0;
    double m_readsInHand = ReadBurst; // as of m_lastReadMs
    int64_t m_roomMs = 0; // how long after the last read half the pipe could fill; 0: no bound, -1: read on now
};

// Milliseconds of the steady clock (the pace's clock).
int64_t SteadyMs();
