#include "app/App.h"
#include "app/ProcessSetup.h"
#include "data/QuorrelDBTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

// The folder a desktop session gives each user for files that live in memory, which the spreadsheet
// writer keeps its working files in. Each test process gets one of its own under /dev/shm, so that a
// test sees what its own exports leave there while other test processes run beside it. None where
// /dev/shm is no file system in memory: the working files then go where a user's would.
QByteArray makePrivateRuntimeFolder() {
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != static_cast<decltype(info.f_type)>(TMPFS_MAGIC))
        return {};
    QByteArray folder("/dev/shm/tq-test-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) return {};
    ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
    return folder;
}

// Windows open inside the screen's available area, so what a window test sees depends on the screen.
// The offscreen platform's own screen is smaller than several windows' designed size; a test gets a
// screen of a common desktop's size instead, or the one TQ_TEST_SCREEN names ("1366x768"), as the
// platform's configuration file. Left alone where QT_QPA_PLATFORM names another platform or its options.
void configureOffscreenScreen(QTemporaryFile& config) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::strcmp(platform, "offscreen") != 0) return;
    // The platform's own screen where no configuration file can be written.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* named = std::getenv("TQ_TEST_SCREEN");
    const QStringList size =
        QString::fromLatin1(named != nullptr ? named : "1920x1080").split(QLatin1Char('x'));
    const int width = size.size() == 2 ? size[0].toInt() : 0;
    const int height = size.size() == 2 ? size[1].toInt() : 0;
    if (width <= 0 || height <= 0) {
        // Run on another screen, the tests would pass without checking the one asked for.
        std::fprintf(stderr, "TQ_TEST_SCREEN \"%s\" names no screen; write it as 1366x768.\n", named);
        std::exit(EXIT_FAILURE);
    }
    if (!config.open()) return;
    const QJsonObject screen{{"name", "test"},
                             {"x", 0},
                             {"y", 0},
                             {"width", width},
                             {"height", height},
                             {"logicalDpi", 96},
                             {"logicalBaseDpi", 96},
                             {"dpr", 1.0}};
    config.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    config.close();
    const QByteArray option = "offscreen:configfile=" + QFile::encodeName(config.fileName());
    ::setenv("QT_QPA_PLATFORM", option.constData(), 1);
}

}  // namespace

// GCC 12's sanitizer runtime takes a block of dynamic thread-local storage that happens to begin 16 bytes
// into a page for one with glibc 2.19's header, and reads a bogus range from before it; the leak check at
// exit then crashes ("Tracer caught signal 11") in whichever test the layout of a test binary puts such a
// block there. Its watch on __tls_get_addr stays off, unless ASAN_OPTIONS turns it on.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
    // The process set up as the program's own main() sets it up. Under the sanitizers the allocator
    // refuses its settings, and the tests run on the sanitizer's allocator as before.
    setUpProcess();
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray runtimeFolder = makePrivateRuntimeFolder();
    QTemporaryFile screenConfig;
    configureOffscreenScreen(screenConfig);
    // The program's own application object, so that every test runs behind its last-resort guard.
    App app(argc, argv);
    // Whatever a test saves in the user's folders lands in Qt's test folders, never in the real ones.
    QStandardPaths::setTestModeEnabled(true);
    // Tests that hold a lock on the file until the program's statement is refused would otherwise wait
    // the program's seconds each time; those of the wait itself set the program's own.
    QuorrelDB::testing::SetLockWait(std::chrono::milliseconds(20));
    const int result = RUN_ALL_TESTS();
    if (!runtimeFolder.isEmpty()) QDir(QFile::decodeName(runtimeFolder)).removeRecursively();
    return result;
}
