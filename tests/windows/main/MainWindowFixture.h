#pragma once

#include "data/QuorrelDB.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/main/MainMenuBar.h"
#include "windows/main/winMain.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>

// Closes every window the main window opened and destroys the main window itself; the closed ones are
// deleted with the next deferred deletions.
inline void closeEveryWindow() {
    // Closing one window can take another with it, so hold them weakly.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != winMain::existingInstance() && w->testAttribute(Qt::WA_DeleteOnClose)) windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w) w->close();
    }
    winMain::destroyInstance();
}

// Each case gets a fresh main window, a prompts recorder and no database; every window is closed and
// deleted afterwards so the next case starts clean.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { unloadDatabaseForTests(); }

    void TearDown() override {
        closeEveryWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unloadDatabaseForTests();
    }

    winMain* openMain() {
        win = winMain::instance();
        return win;
    }

    template <class T>
    T* child(const char* name) const {
        T* c = win->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    static QAction* menuItem(const char* name) { return MainMenuBar::instance()->item(QLatin1String(name)); }

    // What the desktop sends when the user comes back to the main window.
    void activate() {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(win, &event);
    }

    static void exec(const char* sql) { QuorrelDB::Connection().exec(sql); }

    PromptsRecorder::Installed rec;
    winMain* win = nullptr;
};
