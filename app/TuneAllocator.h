#pragma once

// Keeps glibc's allocator from handing memory back to the kernel only to fault it in again a moment
// later, which is where most of a long PDF report's time went: Qt's PDF engine takes two 16 MiB
// buffers for every page it finishes and frees them again. Called first thing in main(), before any
// Qt object exists, by the program, the test main and every benchmark main alike.
//
// Set in code rather than through MALLOC_* or GLIBC_TUNABLES variables: those would pass on to every
// process the program starts, such as the browser showing the user guide.
//
// Returns false when the allocator refused a setting (AddressSanitizer's allocator refuses them all);
// the process then simply runs with the allocator's own defaults, a little slower.
bool tuneAllocator();
