// The road from start-up to the end of the event loop.
#include "app/App.h"
#include "data/QuorrelDB.h"
#include "platform/widgets/CustomButton.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/about/winAbout.h"
#include "windows/main/MainMenuBar.h"
#include "windows/main/winMain.h"
#include "windows/materials/MaterialEntryWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Qt lists hidden top-level widgets too, so the filter leaves just the windows a user would see,
// by object name.
QStringList visibleWindowNames() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) names << w->objectName();
    }
    return names;
}

// Runs the program's start-up with `whileRunning` called once the event loop is going; returns its exit
// status.
template <class F>
int runProgram(F whileRunning) {
    // The zero timer is queued before the loop exists and fires once App::run() processes events.
    // The callback may capture the caller's locals by reference, because run() returns before they
    // go out of scope.
    QTimer::singleShot(0, qApp, whileRunning);
    return App::run();
}

}  // namespace

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { unloadDatabaseForTests(); }
    void TearDown() override {
        // Objects given to deleteLater() may still be waiting when the loop has ended; the null
        // receiver deletes them for every object, ahead of the unloading.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unloadDatabaseForTests();
    }
    // As a member it is in place before SetUp() and until after TearDown(), so it covers the whole
    // run.
    PromptsRecorder::Installed rec;
};

TEST_F(StartUpTest, StartsWithNoDatabaseAndQuitEndsWithStatusZero) {
    // Starts as the opposite of what is expected, so a callback that never ran fails the test.
    bool loaded = true;
    QStringList windows;
    QString title;
    bool sharedBar = false;
    // Turns null if the window is deleted, so it can be checked after the run.
    QPointer<winAbout> about;
    const int status = runProgram([&] {
        loaded = QuorrelDB::DatabaseLoaded();
        windows = visibleWindowNames();
        title = winMain::instance()->windowTitle();
        sharedBar = winMain::instance()->menuBar() == MainMenuBar::instance();
        MainMenuBar::instance()->item("HelpAbout")->trigger();
        about = winAbout::existingInstance();
        MainMenuBar::instance()->item("FileQuit")->trigger();
    });

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(windows, QStringList({"winMain"}));
    EXPECT_EQ(title, "Tesmor Quorrel - No database loaded");
    EXPECT_TRUE(sharedBar);
    EXPECT_TRUE(about.isNull() || !about->isVisible()) << "the About box stayed open after Quit";
    EXPECT_EQ(winMain::existingInstance(), nullptr);
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(StartUpTest, ClosingTheMainWindowEndsTheProgramAndClosesTheOthers) {
    TestDatabase db;
    QPointer<MaterialEntryWindow> materials;
    bool opened = false;
    const int status = runProgram([&] {
        winMain* main = winMain::instance();
        QTest::mouseClick(main->findChild<CustomButton*>("btnMaterials"), Qt::LeftButton);
        materials = MaterialEntryWindow::existingInstance();
        // Noted while the program runs: afterwards a null pointer could mean either closed or
        // never opened.
        opened = materials && materials->isVisible();
        main->close();
    });

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(materials.isNull() || !materials->isVisible()) << "the materials window outlived the program";
    EXPECT_EQ(MaterialEntryWindow::existingInstance(), nullptr);
    EXPECT_TRUE(rec->messages.isEmpty());
}
