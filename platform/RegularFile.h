#pragma once

#include <cstdint>
#include <string>

// Opening a file that Velnaro reads (the task file, the channel list, the
// settings) without ever blocking on it: a FIFO, a device or a socket in its
// place (also through a symbolic link) is refused at once, as unreadable,
// instead of hanging the program or reading endless bytes from /dev/zero.

struct RegularFile {
    enum class State {
        Opened, // fd is a regular file, open for reading (blocking reads)
        Missing, // nothing by that name
        NotRegular, // something else than a regular file: a foreign file
        Unopenable, // exists but cannot be opened (error says why)
    };
    State state = State::Missing;
    int fd = -1; // the caller closes it
    int error = 0; // errno value for Unopenable and Missing
};

RegularFile OpenRegularFile(const std::string& path);

// Reads the regular file into bytes, at most its first maxBytes; false when
// it is not one or a read fails (*error: the errno value then, where known).
bool ReadRegularFile(const std::string& path, std::string& bytes, RegularFile::State* state = nullptr,
    size_t maxBytes = SIZE_MAX, int* error = nullptr);
