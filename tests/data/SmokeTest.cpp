/*
 * A fresh test database must be loaded and carry the seeded business name.
 */
#include "data/QuorrelDB.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

TEST(DataSmoke, CreatesDatabase) {
    TestDatabase db;
    EXPECT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(QuorrelDB::BusinessName(), "Your Business Name");
}
