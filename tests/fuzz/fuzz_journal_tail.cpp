// Fuzz target: the journal read from its end. For any bytes, the lines it
// gives, newest first, are exactly the file's non-blank lines in reverse
// order (a CR before the line break dropped), and each line's offset points
// at its text in the file.
#include "core/JournalTail.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Blank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// The one file the runs write, removed at the end.
char journalPath[] = "/tmp/fuzz_journal_tail_XXXXXX";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const int fd = ::mkstemp(journalPath);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { ::unlink(journalPath); });
        return std::string(journalPath);
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::vector<std::pair<int64_t, std::string>> expected;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(begin, end - begin);
        if (!Blank(line)) {
            if (line.back() == '\r')
                line.pop_back();
            expected.emplace_back(static_cast<int64_t>(begin), line);
        }
        begin = end + 1;
    }
    JournalTail tail(path);
    JournalLine line;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        Require(tail.previous(line));
        Require(line.file == 0);
        Require(line.offset == it->first);
        Require(line.text == it->second);
        Require(bytes.compare(static_cast<size_t>(line.offset), line.text.size(), line.text) == 0);
    }
    Require(!tail.previous(line));
    Require(tail.atBeginning());
    return 0;
}
