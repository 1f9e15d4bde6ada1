/*
 * Takes the place of the C library's renameat, which it finds with dlsym, and calls the two hooks
 * around it on the renaming thread.
 */
#include "tests/faults/RenameHooks.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>

namespace renameHooks {

std::function<void(int, const char*)> before;
std::function<int(int, const char*)> after;

}  // namespace renameHooks

extern "C" int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) noexcept {
    static const auto next =
        reinterpret_cast<int (*)(int, const char*, int, const char*)>(::dlsym(RTLD_NEXT, "renameat"));
    if (renameHooks::before) {
        // Emptied before it runs, so a rename made inside this hook does not start it again; a
        // moved-from std::function need not be empty, hence the nullptr.
        const auto run = std::move(renameHooks::before);
        renameHooks::before = nullptr;
        const int saved = errno;
        run(oldFolder, oldName);
        errno = saved;
    }
    const int renamed = next(oldFolder, oldName, newFolder, newName);
    // A rename the hook makes itself runs no hook.
    static thread_local bool inHook = false;
    if (renamed != 0 || !renameHooks::after || inHook) return renamed;
    inHook = true;
    // Unlike above, errno stays as the hook leaves it: a hook that returns -1 also gives the
    // caller its cause.
    const int answer = renameHooks::after(newFolder, newName);
    inHook = false;
    return answer;
}
