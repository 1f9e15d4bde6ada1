#pragma once

// One call of a function that the checks of a destination and of the file that replaces it make, failed
// on purpose: this executable defines statx, faccessat, fgetxattr and fchownat here, getxattr and fstat
// (PermissionFaults), fstatat (RenameNotKeptTest), and open and openat (LibraryFaults) beside its other
// faults, and each asks failsNow() first. OpenOfProc and OpenOfFile stand for the opens that ask about a
// file without making or holding one (neither O_PATH, O_CREAT, O_TMPFILE nor O_DIRECTORY): of a file
// of /proc, and of any other (the old file, for reading or writing).

namespace checkFaults {

enum class Call { Statx, Getxattr, Fgetxattr, Faccessat, Fstat, Fstatat, Fchownat, OpenOfProc, OpenOfFile };

// Makes the `nth` call (from 1) of `call` fail with `error` while it lives.
class FailingNthCall {
public:
    FailingNthCall(Call call, int nth, int error);
    ~FailingNthCall();
    FailingNthCall(const FailingNthCall&) = delete;
    FailingNthCall& operator=(const FailingNthCall&) = delete;
    // Whether the call was made that many times, and so failed.
    bool failed() const;
};

// Makes every open of a file whose absolute path begins with `prefix` fail with `error` while it lives,
// as where that part of the tree is not there at all.
class FailingOpensUnder {
public:
    FailingOpensUnder(const char* prefix, int error);
    ~FailingOpensUnder();
    FailingOpensUnder(const FailingOpensUnder&) = delete;
    FailingOpensUnder& operator=(const FailingOpensUnder&) = delete;
};

// Whether this call of `call` is the one to fail; sets errno where it is.
bool failsNow(Call call) noexcept;
// Whether this open of `path` (relative to a folder where `relative`) with `flags` is the one to fail.
bool openFailsNow(const char* path, int flags, bool relative) noexcept;

}  // namespace checkFaults
