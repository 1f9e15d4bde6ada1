#pragma once

// The peak resident memory of this process, read from the kernel's own high-water mark (VmHWM in
// /proc/self/status): what the machine had to give the process at its fullest, allocator overhead,
// libraries and the SQLite page cache included.
//
// resetPeakResidentMemory() lowers the mark to what is resident now (Linux 4.0 and later), so that a
// benchmark reads the peak reached while it ran rather than one left by earlier work. It returns
// false when the kernel refuses; the peak then counts from the start of the process.
bool resetPeakResidentMemory();
double peakResidentMegabytes();
