#pragma once

// One call of a function that the checks of a destination and of the file that replaces it make, failed
// on purpose: this executable defines statx and faccessat here, getxattr and fstat (PermissionFaults)
// and fstatat (RenameNotKeptTest) beside its other faults, and each asks failsNow() first.

namespace checkFaults {

enum class Call { Statx, Getxattr, Faccessat, Fstat, Fstatat };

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

// Whether this call of `call` is the one to fail; sets errno where it is.
bool failsNow(Call call) noexcept;

}  // namespace checkFaults
