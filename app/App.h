#pragma once

#include "app/ProgramVersion.h"

#include <QApplication>

// The one application object: version data, the start-up sequence, and the last guard against an
// exception escaping an event handler.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    static App* instance();

    static constexpr int MajorVersion = ProgramVersion::kMajor;
    static constexpr int MinorVersion = ProgramVersion::kMinor;
    static constexpr int BugVersion = ProgramVersion::kBug;
    static constexpr int NonReleaseVersion = ProgramVersion::kNonRelease;

    // Opens the main window with no database loaded, with the shared menu bar made first, and runs the
    // event loop until the main window closes. Returns the exit status.
    static int run();

    bool notify(QObject* receiver, QEvent* event) override;
};
