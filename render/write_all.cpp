// SPDX-License-Identifier: Zlib
#include "write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n >= 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Full for now. poll wakes on room, and on an error or a reader gone,
        // which the next write then reports.
        pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, -1) < 0 && errno != EINTR) return false;
    }
    return true;
}
