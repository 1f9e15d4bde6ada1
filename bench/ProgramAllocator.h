#pragma once

#include "platform/memory/Allocator.h"

#include <cstdio>

// The allocator set up as the program's main() sets it, called first thing in every benchmark main. A
// run whose allocator refused the settings says so, since its figures are then those of the defaults.
inline void tuneAllocatorAsTheProgramDoes() {
    if (!tuneAllocator())
        std::fputs("The allocator refused the program's settings; timed with its defaults.\n", stderr);
}
