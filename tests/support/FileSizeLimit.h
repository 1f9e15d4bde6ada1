#pragma once

// A limit on the size of every file the process writes, for the scope of one object: a write that
// would go beyond it fails with EFBIG, as one on a full disk fails with ENOSPC, so tests can make any
// write fail, the last one of a small file included. The signal the kernel sends with it ends no test:
// the test main sets the process up as the program's main() does, which lets such a write simply fail.

#include <gtest/gtest.h>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
};
