/*
 * Reads a file pair backwards, line by line, and separately follows what is appended to the first
 * file. previous() cuts the last line off a part's carry, and calls readBlock() to put an earlier
 * block in front when the carry holds no line break. The second file is opened only once the first
 * is used up. appended() works forward from the part's end and leaves start and carry alone, so
 * the two directions can be mixed. Both read by offset, without a shared file position.
 */
#include "core/JournalTail.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t BlockBytes = 64 * 1024;

// True for an empty text too, which drops the empty piece after a file's last line break.
bool isBlank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// pread until done (a read may be short).
bool readAt(int fd, char* data, int64_t size, int64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ends before the size asked for, so it shrank: a failure, not a short
        // read.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

} // namespace

JournalTail::JournalTail(std::string journalPath)
    : m_path(std::move(journalPath))
{
    open(0);
}

JournalTail::~JournalTail()
{
    for (Part& part : m_parts)
        if (part.fd >= 0)
            ::close(part.fd);
}

void JournalTail::open(int file)
{
    Part& part = m_parts[file];
    // Set before the attempt: a file that cannot be opened keeps fd -1, reads as empty and is not
    // tried again by previous().
    part.opened = true;
    // Never blocks: anything but a regular file reads as no journal.
    const RegularFile opened = OpenRegularFile(filePath(file));
    if (opened.state != RegularFile::State::Opened)
        return;
    struct stat status { };
    if (::fstat(opened.fd, &status) != 0) {
        ::close(opened.fd);
        return;
    }
    part.fd = opened.fd;
    part.end = status.st_size;
    part.start = status.st_size;
    part.inode = status.st_ino;
}

bool JournalTail::readBlock(Part& part)
{
    if (part.fd < 0 || part.start == 0)
        return false;
    // A file of 150000 bytes is read from 84464, then from 18928, then from 0.
    const int64_t from = std::max<int64_t>(0, part.start - BlockBytes);
    std::string block(static_cast<size_t>(part.start - from), '\0');
    if (!readAt(part.fd, block.data(), static_cast<int64_t>(block.size()), from)) {
        // A failed read uses the part up, so previous() goes on to the next file.
        part.start = 0;
        part.carry.clear();
        return false;
    }
    part.start = from;
    if (part.carry.size() > MaxLineBytes) {
        // The line is too long to be one of ours: drop what is known of it.
        part.carry.clear();
        part.tooLong = true;
    }
    // Keeps the carry starting at the file's byte number start, which line offsets rely on, and
    // joins a line that the block boundary had cut.
    part.carry.insert(0, block);
    return true;
}

bool JournalTail::previous(JournalLine& line)
{
    while (m_file < 2) {
        Part& part = m_parts[m_file];
        if (!part.opened)
            open(m_file);
        for (;;) {
            const size_t lineBreak = part.carry.rfind('\n');
            // A line is whole once the break before it is known or the file's first byte is
            // reached. With start 0 and carry "a\nbc", this gives "bc" at offset 2, then "a" at
            // offset 0.
            if (lineBreak != std::string::npos || (part.start == 0 && !part.carry.empty())) {
                const size_t begin = lineBreak == std::string::npos ? 0 : lineBreak + 1;
                const bool tooLong = part.tooLong;
                part.tooLong = false;
                line.file = m_file;
                line.offset = part.start + static_cast<int64_t>(begin);
                line.text.assign(part.carry, begin, std::string::npos);
                part.carry.resize(lineBreak == std::string::npos ? 0 : lineBreak);
                if (!tooLong && !isBlank(line.text)) {
                    if (!line.text.empty() && line.text.back() == '\r')
                        line.text.pop_back();
                    return true;
                }
                continue;
            }
            if (!readBlock(part))
                break;
        }
        ++m_file;
    }
    return false;
}

bool JournalTail::atBeginning() const
{
    return m_file >= 2;
}

bool JournalTail::appended(std::vector<JournalLine>& lines)
{
    lines.clear();
    Part& part = m_parts[0];
    struct stat status { };
    const bool exists = ::stat(m_path.c_str(), &status) == 0;
    if (part.fd < 0)
        return !exists; // still no journal: nothing new; one now: read it anew
    // The path is compared with the file held open: another inode means it was replaced, a smaller
    // size that it was cut.
    if (!exists || static_cast<uint64_t>(status.st_ino) != part.inode || status.st_size < part.end)
        return false;
    struct stat open { };
    if (::fstat(part.fd, &open) != 0 || open.st_size <= part.end)
        return true;
    const int64_t size = std::min<int64_t>(open.st_size - part.end, 64 * static_cast<int64_t>(MaxLineBytes));
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!readAt(part.fd, bytes.data(), size, part.end))
        return false;
    // Only whole lines: a line being written is read with the next call.
    const size_t last = bytes.rfind('\n');
    // The end stays put, so the same bytes are read again with the next call.
    if (last == std::string::npos)
        return true;
    size_t begin = 0;
    while (begin <= last) {
        const size_t lineBreak = bytes.find('\n', begin);
        std::string text = bytes.substr(begin, lineBreak - begin);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (!isBlank(text))
            lines.push_back({ 0, part.end + static_cast<int64_t>(begin), std::move(text) });
        begin = lineBreak + 1;
    }
    // With end 100 and bytes "ab\ncd\nef", the lines stand at 100 and 103 and end becomes 106,
    // where "ef" begins.
    part.end += static_cast<int64_t>(last + 1);
    return true;
}
