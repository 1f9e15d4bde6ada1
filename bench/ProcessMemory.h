#pragma once

// The resident memory of this process, read from the kernel's own figures in /proc/self/status: what
// the machine had to give the process, allocator overhead, libraries and the SQLite page cache
// included.
//
// peakResidentMegabytes() is the high-water mark (VmHWM). resetPeakResidentMemory() lowers it to what
// is resident now (Linux 4.0 and later), so that a benchmark reads the peak reached while it ran rather
// than one left by earlier work. It returns false when the kernel refuses; the peak then counts from
// the start of the process.
//
// residentMegabytes() is what is resident now (VmRSS): read after work has ended, it is what the
// process kept of the memory that work took.
bool resetPeakResidentMemory();
double peakResidentMegabytes();
double residentMegabytes();

// The CPU time this process has used so far, in user and system mode, and the page faults it took
// without reading the disk (getrusage): the difference between two readings is what the work between
// them cost.
struct Usage {
    double userMs = 0;
    double sysMs = 0;
    long minorFaults = 0;
};
Usage usageNow();
