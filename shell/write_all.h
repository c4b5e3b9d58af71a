// SPDX-License-Identifier: Zlib
// The programs' one way to write bytes to a descriptor: the renderer's
// pictures, digest lines and progress, the saver's settings file.
#pragma once

#include <cstddef>

// Writes all size bytes of data to fd, or gives false with errno saying why.
// A descriptor that the parent left non-blocking and that is full (EAGAIN,
// a pipe whose reader is slower than the render) is waited on with poll
// until it takes more, as a blocking one waits in write; only a real failure
// ends it: a reader gone (EPIPE, or SIGPIPE as ever), a full disk, a closed
// stream.
bool write_all(int fd, const void* data, std::size_t size);
