#pragma once

// The descriptors the process holds and what each leads to, so that a test can see that an operation
// gave back every one it took, a deleted working file included ("/tmp/x (deleted)").

#include <QFile>

#include <map>
#include <string>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

inline std::map<int, std::string> openDescriptors() {
    std::map<int, std::string> open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return open;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == ::dirfd(folder)) continue;  // the listing's own
        char target[PATH_MAX] = {};
        const ssize_t size = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof target - 1);
        open[fd] = size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
    }
    ::closedir(folder);
    return open;
}
