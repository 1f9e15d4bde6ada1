/*
 * Each object creates a database file of its own and unloads at both ends, as the loaded database
 * is shared by the whole process.
 */
#include "tests/support/TestDatabase.h"

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"

#include <stdexcept>

TestDatabase::TestDatabase() : path_(dir_.filePath(QStringLiteral("workshop.sqlite"))) {
    unloadDatabaseForTests();
    QuorrelDB::CreateNewDatabase(path_, true);
    // Throwing stops the test before its body runs without a database.
    if (!QuorrelDB::DatabaseLoaded()) throw std::runtime_error("test database could not be created");
}

TestDatabase::~TestDatabase() { unloadDatabaseForTests(); }

void unloadDatabaseForTests() { QuorrelDB::testing::Unload(); }
