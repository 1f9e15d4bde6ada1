#pragma once

#include "data/QuorrelDB.h"

#include <QString>

#include <chrono>
#include <cstdint>

// Lets tests return the data store to its start-up state between cases.
namespace QuorrelDB::testing {

void Unload();

// How long a statement waits for another program's lock before it is refused (LockWait.h), for the
// connection open now and those to come: tests that hold a lock past the wait keep it short. Returns
// the wait it replaces.
std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait);

// Reads the tests check the file with; the windows and the exports have readers of their own.
// The first column of the first row of `query` as an integer; 0 for no row.
std::int64_t FirstColumnInteger(const char* query);
// The stored final price as it stands, a text read as the number it starts with; 0 for no project.
double ProjectFinalPrice(std::int64_t projectId);
// Whether the project's stored figure stands: UnworkedFigureRefusal has nothing to say of it.
bool ProjectFigureWorkedOut(std::int64_t projectId, ProjectFigure figure);
// The stored rate, read as a typed number is: a text that does not read so (another program's "7,5",
// "inf", a size above the limit) raises DoubleFromText's InvalidNumberError, which quotes it.
double ReceiptTaxPercent();

}  // namespace QuorrelDB::testing
