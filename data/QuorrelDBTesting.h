#pragma once

// Lets tests return the data store to its start-up state between cases.
namespace QuorrelDB::testing {

void Unload();

}  // namespace QuorrelDB::testing
