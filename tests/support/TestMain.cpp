#include "app/App.h"
#include "app/ProcessSetup.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstdlib>

int main(int argc, char** argv) {
    // The process set up as the program's own main() sets it up. Under the sanitizers the allocator
    // refuses its settings, and the tests run on the sanitizer's allocator as before.
    setUpProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own application object, so that every test runs behind its last-resort guard.
    App app(argc, argv);
    // Whatever a test saves in the user's folders lands in Qt's test folders, never in the real ones.
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
