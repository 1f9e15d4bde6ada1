#pragma once

// How this process asks glibc's allocator to hold its memory: kept in the heap while a document is
// being written, given back to the kernel once the document is done. Both are glibc's; elsewhere they
// do nothing.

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

// Gives the kernel back what the heap holds freed: the top of the heap that tuneAllocator() lets it
// keep, and the whole pages of freed blocks inside it. For the end of work that freed far more than
// the program holds between such work (a Word document of 100,000 materials leaves 33 MB freed); the
// next such work faults in what it writes again, once rather than on every page.
void releaseFreedMemory();
