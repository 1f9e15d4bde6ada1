#include "data/QuorrelDB.h"
#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/windows/main/MainWindowFixture.h"
#include "windows/main/MainMenuBar.h"
#include "windows/main/winMain.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

// Every window of the program, opened as the user opens them, on whatever screen and scale the test
// process runs with: the default test screen, and in entries of their own the small screens and large
// scales of tests/CMakeLists.txt (TQ_TEST_SCREEN, QT_SCALE_FACTOR).

namespace {

// The size each window is designed at (the main window's without its menu bar).
const QMap<QString, QSize> kDesignedSizes{
    {"winMain", {1040, 640}},        {"MaterialEntryWindow", {860, 520}},
    {"ToolEntryWindow", {720, 430}}, {"ProjectEntryWindow", {1038, 760}},
    {"ReceiptWindow", {760, 556}},   {"BusinessInfoWindow", {720, 360}},
    {"winAbout", {234, 398}},        {"winLicense", {600, 576}},
};

// The controls a user works with, by the program's names for them; labels that take no focus are
// read, not worked.
bool isControl(const QWidget* w) {
    static const QRegularExpression kinds(QStringLiteral("^(lst|txt|pop|chk|btn|img|Button1$)"));
    return kinds.match(w->objectName()).hasMatch();
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

class WindowsOnScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        closeEveryWindow();
        editor::deleteClosedWindows();
    }

    // Every window of the program, open and shown, by class name.
    static QMap<QString, QWidget*> openEveryWindow() {
        QuorrelDB::AddProject(QStringLiteral("Bench"), QString(), 1, 20, 10);
        winMain* main = winMain::instance();
        main->show();
        for (const char* button : {"btnMaterials", "btnTools", "btnProjects", "btnReceipt"}) {
            editor::press(main, button);
        }
        for (const char* item : {"FileBusinessInfo", "HelpAbout", "HelpLicenseAgreement"}) {
            MainMenuBar::instance()->item(QLatin1String(item))->trigger();
        }
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        QMap<QString, QWidget*> windows;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->isWindow())
                windows[QString::fromLatin1(window->metaObject()->className())] = window;
        }
        return windows;
    }

    TestDatabase db;
    PromptsRecorder::Installed rec;
};

TEST_F(WindowsOnScreenTest, EveryWindowOpensInsideTheScreenAtTheLargestSizeThatFits) {
    const QMap<QString, QWidget*> windows = openEveryWindow();
    ASSERT_EQ(windows.keys(), kDesignedSizes.keys());
    for (auto [name, window] : windows.asKeyValueRange()) {
        SCOPED_TRACE(name.toStdString());
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " on " << area.width() << "x" << area.height();
        QSize inside = window->size();
        if (auto* main = qobject_cast<QMainWindow*>(window)) inside.rheight() -= main->menuBar()->height();
        const QSize designed = kDesignedSizes[name];
        // Smaller than designed only where the screen is: then it leaves no more of the area free than
        // a title bar takes.
        constexpr int kTitleBarRoom = 48;
        if (inside.width() != designed.width()) {
            EXPECT_LT(inside.width(), designed.width());
            EXPECT_GE(frame.width(), area.width() - kTitleBarRoom);
        }
        if (inside.height() != designed.height()) {
            EXPECT_LT(inside.height(), designed.height());
            EXPECT_GE(frame.height(), area.height() - kTitleBarRoom);
        }
    }
}

TEST_F(WindowsOnScreenTest, EveryControlCanBeScrolledIntoViewWhole) {
    const QMap<QString, QWidget*> windows = openEveryWindow();
    for (auto [name, window] : windows.asKeyValueRange()) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (!isControl(control) || !control->isVisibleTo(window)) continue;
            SCOPED_TRACE((name + '.' + control->objectName()).toStdString());
            // Scrolled as far as the scroll bars go towards the control's top-left corner.
            QRect seen = window->rect();
            for (QWidget* up = control->parentWidget(); up != window; up = up->parentWidget()) {
                if (auto* scroller = qobject_cast<QScrollArea*>(up)) {
                    const QPoint at = control->mapTo(scroller->widget(), QPoint(0, 0));
                    scroller->horizontalScrollBar()->setValue(at.x());
                    scroller->verticalScrollBar()->setValue(at.y());
                    const QWidget* viewport = scroller->viewport();
                    seen &= QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
                }
            }
            const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
            EXPECT_FALSE(place.isEmpty()) << "a control of no size cannot be reached";
            // Whole, or as much of it from its top-left corner on as the view holds.
            const QRect needed(place.topLeft(), place.size().boundedTo(seen.size()));
            EXPECT_TRUE(seen.contains(needed))
                << "at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
                << " in a view " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
        }
    }
}

// A control that scrolls what it shows (a list, a text area) may open smaller than designed; any other
// control squeezed below its designed size is cut off, or gone where its height reaches 0.
TEST_F(WindowsOnScreenTest, OnlyControlsThatScrollTheirContentOpenSmallerThanDesigned) {
    const QMap<QString, QWidget*> windows = openEveryWindow();
    QMap<QWidget*, QSize> opened;
    for (QWidget* window : windows) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (isControl(control) && qobject_cast<QAbstractScrollArea*>(control) == nullptr)
                opened[control] = control->size();
        }
    }
    for (auto [name, window] : windows.asKeyValueRange()) {
        QSize designed = kDesignedSizes[name];
        if (auto* main = qobject_cast<QMainWindow*>(window)) designed.rheight() += main->menuBar()->height();
        window->resize(designed);
    }
    QApplication::processEvents();
    for (auto [control, size] : opened.asKeyValueRange()) {
        SCOPED_TRACE((QString::fromLatin1(control->window()->metaObject()->className()) + '.' + control->objectName()).toStdString());
        EXPECT_GE(size.width(), control->width());
        EXPECT_GE(size.height(), control->height());
    }
}

TEST_F(WindowsOnScreenTest, EveryListFieldAndFocusablePictureHasAnAccessibleName) {
    const QMap<QString, QWidget*> windows = openEveryWindow();
    // Those whose names come from elsewhere than a caption above them, and the fields whose captions
    // stand beside them.
    const QMap<QString, QString> expected{
        {"winMain.lstProjects", "Projects"},
        {"winMain.lstMaterials", "Materials"},
        {"MaterialEntryWindow.lstMaterials", "Materials"},
        {"ToolEntryWindow.lstTools", "Tools"},
        {"ProjectEntryWindow.lstProjects", "Projects"},
        {"ProjectEntryWindow.lstProjectMaterials", "Project Materials"},
        {"ProjectEntryWindow.lstProjectTools", "Project Tools"},
        {"ReceiptWindow.lstReceiptItems", "Receipt Items"},
        {"BusinessInfoWindow.txtBusinessName", "Business Name"},
        {"BusinessInfoWindow.txtAddress", "Address"},
        {"BusinessInfoWindow.txtPhone", "Phone"},
        {"BusinessInfoWindow.txtWebAddress", "Web Address"},
        {"BusinessInfoWindow.txtEmail", "Email"},
        {"BusinessInfoWindow.imgLogoPreview", "Logo preview"},
        {"winAbout.imgDonate", "Donate"},
    };
    QStringList checked;
    for (auto [name, window] : windows.asKeyValueRange()) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const bool named =
                control->objectName().contains(QRegularExpression(QStringLiteral("^(lst|txt|pop)")));
            const bool focusablePicture = control->objectName().startsWith(QLatin1String("img")) &&
                                          control->focusPolicy() != Qt::NoFocus;
            if (!named && !focusablePicture) continue;
            const QString key = name + '.' + control->objectName();
            const QString heard = accessibleName(control);
            EXPECT_FALSE(heard.trimmed().isEmpty()) << key.toStdString();
            if (expected.contains(key)) {
                EXPECT_EQ(heard, expected[key]) << key.toStdString();
                checked.append(key);
            }
        }
    }
    checked.sort();
    QStringList all = expected.keys();
    all.sort();
    EXPECT_EQ(checked, all) << "every control named above was found";
}

}  // namespace
