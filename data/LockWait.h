#pragma once

// Another program's lock on the file (a backup tool reading it, another copy of this program saving)
// is waited for, a few seconds at most, before a statement is refused with
// "database is locked". The wait is told to the prompts layer, which shows it (prompts::noteWaiting).

#include <chrono>

struct sqlite3;

namespace QuorrelDB::detail {

// How long a statement waits at most for another program's lock.
inline constexpr std::chrono::milliseconds kLockWait{5000};

// Makes every statement of the connection wait for locks as above.
void waitForLocks(sqlite3* handle);

}  // namespace QuorrelDB::detail
