#include "data/LockWait.h"

#include "data/QuorrelDBTesting.h"

#include "platform/prompts/core/BusyCursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds lockWait = QuorrelDB::detail::kLockWait;

// Short pauses first, as most locks another program holds last a moment only, then longer ones.
constexpr std::array<milliseconds, 12> kPauses{milliseconds{1},  milliseconds{2},  milliseconds{5},
                                               milliseconds{10}, milliseconds{15}, milliseconds{20},
                                               milliseconds{25}, milliseconds{25}, milliseconds{25},
                                               milliseconds{50}, milliseconds{50}, milliseconds{100}};

// The engine calls this each time a lock it needs is held by another connection; `attempt` counts the
// calls of one wait from 0. Nonzero: try again.
int waitForLock(void*, int attempt) {
    static Clock::time_point started;
    if (attempt == 0) started = Clock::now();
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    if (waited >= lockWait) return 0;
    if (attempt == 0) prompts::noteWaiting();  // the prompts layer shows that the program waits
    const milliseconds pause =
        kPauses[std::min<std::size_t>(static_cast<std::size_t>(attempt), kPauses.size() - 1)];
    std::this_thread::sleep_for(std::min(pause, lockWait - waited));
    return 1;
}

}  // namespace

namespace QuorrelDB {

namespace detail {

void waitForLocks(sqlite3* handle) {
    sqlite3_busy_handler(handle, &waitForLock, nullptr);
}

}  // namespace detail

namespace testing {

std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait) {
    return std::exchange(lockWait, wait);
}

}  // namespace testing

}  // namespace QuorrelDB
