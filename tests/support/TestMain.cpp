#include "app/App.h"
#include "app/TuneAllocator.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstdlib>

int main(int argc, char** argv) {
    // The allocator set up as the program's own main() does. Under the sanitizers it refuses, and the
    // tests run on the sanitizer's allocator as before.
    tuneAllocator();
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own application object, so that every test runs behind its last-resort guard.
    App app(argc, argv);
    // Whatever a test saves in the user's folders lands in Qt's test folders, never in the real ones.
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
