#pragma once

// A bare Unix-socket peer for the control socket's tests: connects and reads
// without the program's client, so a test can misbehave on purpose.

#include <QByteArray>
#include <QString>

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A connected descriptor, or -1.
inline int connectTo(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What is left to read before the peer closes, or that followed by
// "<still open>" after timeoutMs without a byte.
inline std::string readUntilClosed(int fd, int timeoutMs)
{
    std::string received;
    char chunk[65536];
    for (;;) {
        pollfd waiting { fd, POLLIN, 0 };
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return received + "<still open>";
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return received;
        received.append(chunk, static_cast<size_t>(n));
    }
}
