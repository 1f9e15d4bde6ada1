#pragma once

// The settings of the whole process, made first thing in main(), before any Qt object exists or
// anything is written: the allocator tuned for long documents, and a write beyond the file-size limit
// (`ulimit -f`) failing with "File too large" like any other failed write instead of ending the
// program. The test main makes them too, so that the tests meet what the program meets.
//
// Nothing of them reaches the processes the program starts, such as the browser: no environment
// variable is set, and the signal is caught rather than ignored, since an ignored signal stays ignored
// in a program started from this one, where a caught one goes back to its default.
void setUpProcess();
