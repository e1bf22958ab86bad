/* The anchor of the command benchmark: a plain C client doing the socket
 * exchange of a command and nothing else. It connects to the control
 * socket, checks that the peer is this user, sends the request line, reads
 * the answer line and writes it to standard output.
 *
 * anchor-command-client SOCKET REQUEST-LINE */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (strlen(argv[1]) >= sizeof address.sun_path)
        return 2;
    strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof address) != 0)
        return 1;
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != geteuid())
        return 1;
    const size_t length = strlen(argv[2]);
    char line[65536 + 2];
    if (length + 1 > sizeof line)
        return 2;
    memcpy(line, argv[2], length);
    line[length] = '\n';
    for (size_t sent = 0; sent < length + 1;) {
        const ssize_t n = send(fd, line + sent, length + 1 - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return 1;
        sent += (size_t)n;
    }
    static char answer[1 << 20];
    size_t got = 0;
    for (;;) {
        struct pollfd waiting = { fd, POLLIN, 0 };
        if (poll(&waiting, 1, 60000) <= 0)
            return 1;
        const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
        if (n <= 0)
            return 1;
        const char* end = memchr(answer + got, '\n', (size_t)n);
        got += (size_t)n;
        if (end) {
            fwrite(answer, 1, (size_t)(end - answer) + 1, stdout);
            close(fd);
            return answer[0] == '{' ? 0 : 1;
        }
        if (got == sizeof answer)
            return 1;
    }
}
