/*
 * Reopens a held file through its /proc link.
 */
#include "platform/files/FreshDescriptor.h"

#include <cstdio>

#include <fcntl.h>

int openAfresh(int fd, int flags) noexcept {
    // Needs at most 26 bytes: prefix 14, int 11, terminator 1.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, flags | O_CLOEXEC);
}
