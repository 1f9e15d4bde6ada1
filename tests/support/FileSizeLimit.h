#pragma once

// A limit on the size of every file the process writes, for the scope of one object: a write that
// would go beyond it fails with EFBIG, as one on a full disk fails with ENOSPC, so tests can make any
// write fail, the last one of a small file included. The signal the kernel sends with it is ignored
// meanwhile, so the failure reaches the code under test as an error.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
    sighandler_t previous_ = SIG_DFL;
};
