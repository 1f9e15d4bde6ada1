#include "app/App.h"

#include "data/QuorrelDB.h"
#include "platform/widgets/EventGuard.h"
#include "windows/main/MainMenuBar.h"
#include "windows/main/winMain.h"

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: the desktop would append it to every window title ("Materials — Tesmor Quorrel"),
    // and each window's title is exactly its own.
    setApplicationName(QStringLiteral("Tesmor Quorrel"));
    setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                              .arg(MajorVersion)
                              .arg(MinorVersion)
                              .arg(BugVersion)
                              .arg(NonReleaseVersion));
    setOrganizationName(QStringLiteral("Tesmor Quorrel developers"));
}

App* App::instance() {
    return qobject_cast<App*>(QCoreApplication::instance());
}

bool App::notify(QObject* receiver, QEvent* event) {
    // Handlers guard their own bodies; this catches whatever still gets through so the program keeps running.
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

int App::run() {
    // Qt 6 draws at the screen's scale and follows the desktop's light or dark palette by itself.
    QuorrelDB::Initialize();
    MainMenuBar::instance();
    winMain::instance();  // shows itself in its no-database state
    const int status = exec();
    winMain::destroyInstance();
    return status;
}
