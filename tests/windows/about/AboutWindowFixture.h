#pragma once

#include "tests/support/PromptsRecorder.h"
#include "windows/about/winAbout.h"
#include "windows/about/winLicense.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

// Each test starts with no About or licence window and leaves none behind; every message the
// windows show lands in the recorder, and a test that expects none checks it is still empty.
class AboutWindowsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (winLicense* w = winLicense::existingInstance()) w->close();
        if (winAbout* w = winAbout::existingInstance()) w->close();
        flushDeletes();
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    PromptsRecorder::Installed rec;
};
