#pragma once

// This executable defines renameat itself, and runs what a test asks for at the rename of a file: the
// hook before it runs once, just before the C library's renameat; the one after runs after every
// rename that succeeded, for as long as it is set (but not for one it makes itself), and what it returns
// is renameat's answer.

#include <functional>

namespace renameHooks {

extern std::function<void(int folderFd, const char* name)> before;
extern std::function<int(int folderFd, const char* name)> after;

}  // namespace renameHooks
