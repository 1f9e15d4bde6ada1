/*
 * Fails chosen system calls on purpose by defining them in the executable ahead of the C
 * library's. A guard object sets the shared atomics below; each wrapper asks failsNow() first,
 * then either returns -1 with errno set or passes the call on. The state is one per process, so
 * two guards of the same kind must not overlap.
 */
#include "tests/faults/CheckFaults.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace checkFaults {

namespace {

std::atomic<bool> armed{false};
std::atomic<Call> failing{Call::Statx};
std::atomic<int> remaining{0};
std::atomic<int> failingError{0};
std::atomic<bool> didFail{false};
std::atomic<const char*> failingPrefix{nullptr};
std::atomic<int> prefixError{0};

}  // namespace

FailingNthCall::FailingNthCall(Call call, int nth, int error) {
    didFail = false;
    failing = call;
    failingError = error;
    remaining = nth;
    // Set last, so that a call on another thread is not counted against half-set values.
    armed = true;
}

FailingNthCall::~FailingNthCall() {
    armed = false;
}

bool FailingNthCall::failed() const {
    return didFail;
}

FailingOpensUnder::FailingOpensUnder(const char* prefix, int error) {
    prefixError = error;
    // Keeps the pointer, not a copy: the text must outlive this object.
    failingPrefix = prefix;
}

FailingOpensUnder::~FailingOpensUnder() {
    failingPrefix = nullptr;
}

bool failsNow(Call call) noexcept {
    // Only calls of the chosen kind count down: with nth 3, remaining goes 2, 1, 0 and the third
    // fails. Disarming then lets later ones through.
    if (!armed || failing != call || --remaining != 0) return false;
    armed = false;
    didFail = true;
    errno = failingError;
    return true;
}

bool openFailsNow(const char* path, int flags, bool relative) noexcept {
    if ((flags & (O_PATH | O_CREAT | O_TMPFILE | O_DIRECTORY)) != 0) return false;
    // Comes before the count, so an open refused here does not use up one of the nth.
    if (const char* prefix = failingPrefix;
        prefix != nullptr && !relative && std::strncmp(path, prefix, std::strlen(prefix)) == 0) {
        errno = prefixError;
        return true;
    }
    const bool ofProc = !relative && std::strncmp(path, "/proc/", 6) == 0;
    return failsNow(ofProc ? Call::OpenOfProc : Call::OpenOfFile);
}

}  // namespace checkFaults

using checkFaults::Call;
using checkFaults::failsNow;

namespace {

template <class Function>
Function real(const char* name) {
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info) noexcept {
    static const auto next = real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return failsNow(Call::Statx) ? -1 : next(folder, path, flags, mask, info);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) noexcept {
    static const auto next = real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
    return failsNow(Call::Fgetxattr) ? -1 : next(fd, name, value, size);
}

int faccessat(int folder, const char* path, int mode, int flags) noexcept {
    static const auto next = real<int (*)(int, const char*, int, int)>("faccessat");
    return failsNow(Call::Faccessat) ? -1 : next(folder, path, mode, flags);
}

int fchownat(int folder, const char* path, uid_t owner, gid_t group, int flags) noexcept {
    static const auto next = real<int (*)(int, const char*, uid_t, gid_t, int)>("fchownat");
    return failsNow(Call::Fchownat) ? -1 : next(folder, path, owner, group, flags);
}

}  // extern "C"
