#pragma once

#include <chrono>

// Lets tests return the data store to its start-up state between cases.
namespace QuorrelDB::testing {

void Unload();

// How long a statement waits for another program's lock before it is refused (LockWait.h), for the
// connection open now and those to come: tests that hold a lock past the wait keep it short. Returns
// the wait it replaces.
std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait);

}  // namespace QuorrelDB::testing
