/*
 * Reads the process's memory and CPU figures from the kernel; a status line that is not found
 * counts as 0.0 MB.
 */
#include "bench/ProcessMemory.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MB.
double statusMegabytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // stod() skips the padding and stops at the unit: 2048 kB gives 2.0.
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size())) / 1024.0;
    }
    return 0.0;
}

}  // namespace

bool resetPeakResidentMemory() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // A refused write may show only once the buffer is flushed, so good() comes after.
    clearRefs.flush();
    return clearRefs.good();
}

double peakResidentMegabytes() {
    return statusMegabytes("VmHWM:");
}

double residentMegabytes() {
    return statusMegabytes("VmRSS:");
}

Usage usageNow() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto milliseconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {milliseconds(r.ru_utime), milliseconds(r.ru_stime), r.ru_minflt};
}
