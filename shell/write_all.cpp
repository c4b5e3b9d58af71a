// SPDX-License-Identifier: Zlib
#include "write_all.h"

#ifndef _WIN32
#include <poll.h>
#endif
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
#ifdef _WIN32
        // Windows' C library has no non-blocking descriptors: a full pipe
        // waits in write itself, so every failure here is a real one.
        return false;
#else
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Full for now. poll wakes on room, and on an error or a reader gone,
        // which the next write then reports.
        pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, -1) < 0 && errno != EINTR) return false;
#endif
    }
    return true;
}
