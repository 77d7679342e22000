// Whole writes and copies between descriptors, going on after short reads and writes and after
// interruptions.
#ifndef GANTRY_UTILITIES_DESCRIPTORCOPY_H
#define GANTRY_UTILITIES_DESCRIPTORCOPY_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// False when a write fails (or writes nothing) before every byte is out.
inline bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Everything `in` has left, written to `out`; false when a read or a write fails.
inline bool CopyAll(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got == 0) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || !WriteAll(out, buffer, static_cast<size_t>(got))) return false;
    }
}

#endif
