// The allocator settings every process of the program starts with.
#include "app/TuneAllocator.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>


// The processes the program starts, such as the browser, keep their own allocator: nothing may reach
// them through the environment.
TEST(TuneAllocatorTest, LeavesTheEnvironmentAlone) {
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    tuneAllocator();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment(), before);
}
