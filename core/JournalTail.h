#pragma once

// The recordings journal read from its end: its lines newest first, the
// current file (recordings.jsonl) back to its first line and then the rotated
// one (recordings.jsonl.1), block by block, so that the newest recordings are
// there without reading the rest. Each line keeps where it stands, so that
// one line can be taken out of its file again (sched/RecordingHistory.h).
// Lines appended to the current file after it was opened are read on demand.

#include <cstdint>
#include <string>
#include <vector>

struct JournalLine {
    int file = 0; // 0: the current file, 1: the rotated one
    int64_t offset = 0; // of its first byte in that file
    std::string text; // without its line break
};

class JournalTail {
public:
    // journalPath: the current file; the rotated one is journalPath + ".1".
    explicit JournalTail(std::string journalPath);
    ~JournalTail();
    JournalTail(const JournalTail&) = delete;
    JournalTail& operator=(const JournalTail&) = delete;

    // The next older line (blank lines skipped); false after the first line
    // of the rotated file.
    bool previous(JournalLine& line);
    bool atBeginning() const;

    // The lines appended to the current file since it was opened (or since
    // the last call), oldest first. False when the file was replaced or cut
    // meanwhile (rotated, rewritten): then nothing is known of what changed
    // and the caller reads it anew.
    bool appended(std::vector<JournalLine>& lines);

    const std::string& path() const { return m_path; }
    std::string filePath(int file) const { return file == 0 ? m_path : m_path + ".1"; }

    // A line longer than this is no journal line: it is skipped whole.
    static constexpr size_t MaxLineBytes = 1024 * 1024;

private:
    struct Part {
        int fd = -1;
        int64_t start = 0; // bytes before this are not read yet
        int64_t end = 0; // the size when opened (the current file: up to where appended() has read)
        uint64_t inode = 0;
        std::string carry; // bytes [start, start + carry.size()) not yet given out
        bool tooLong = false; // the carry is the end of an over-long line
        bool opened = false;
    };
    void open(int file);
    bool readBlock(Part& part);

    std::string m_path;
    Part m_parts[2];
    int m_file = 0; // the part being read
};
