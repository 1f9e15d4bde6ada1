// The wait cursor while a database is created or loaded, while the dashboard refreshes and while the
// project window opens: shown during the work, gone afterwards, also when the work fails.
#include "tests/windows/main/MainWindowFixture.h"

#include "data/QuorrelDBTesting.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace {

// The cursor the program asks for over its windows; -1 when it asks for none of its own.
int overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? -1 : static_cast<int>(cursor->shape());
}

// Notes the cursor at each message, that is, while the work that failed is still going on.
class CursorNotingPrompts : public PromptsRecorder {
public:
    void showMessage(const QString& text) override {
        PromptsRecorder::showMessage(text);
        cursorsAtMessages << overrideShape();
    }
    QList<int> cursorsAtMessages;
};

// A desktop as the project window meets it: the window it shows paints itself first and is activated
// only then (offscreen, the activation comes first), or never, when `activates` is false. Notes the
// cursor at every paint of the window's widgets.
class DesktopThatPaintsFirst : public QObject {
public:
    bool activates = true;
    QList<int> cursorsAtPaints;
    bool activationHeldBack = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || qobject_cast<ProjectEntryWindow*>(widget->window()) == nullptr) return false;
        if (event->type() == QEvent::Paint) cursorsAtPaints << overrideShape();
        if (event->type() == QEvent::WindowActivate && (cursorsAtPaints.isEmpty() || !activates)) {
            activationHeldBack = true;
            return true;
        }
        return false;
    }
};

// The cursor at each statement the database runs, and the statements that read the material picker.
struct StatementCursors {
    QList<int> cursors;
    int materialPickerReads = 0;
    QList<int> materialListCursors;  // at each read of the materials list

    static int note(unsigned, void* context, void*, void* sql) {
        auto* self = static_cast<StatementCursors*>(context);
        self->cursors << overrideShape();
        if (std::strcmp(static_cast<const char*>(sql),
                        "SELECT id, name, sku, unit_type FROM materials ORDER BY name") == 0)
            ++self->materialPickerReads;
        if (std::strcmp(static_cast<const char*>(sql),
                        "SELECT id, name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM "
                        "materials ORDER BY name") == 0)
            self->materialListCursors << overrideShape();
        return 0;
    }
};

}  // namespace

class BusyCursorTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        auto owned = std::make_unique<CursorNotingPrompts>();
        prompts_ = owned.get();
        previous_ = prompts::install(std::move(owned));
    }
    void TearDown() override {
        prompts::install(std::move(previous_));
        MainWindowTest::TearDown();
    }

    // Notes the cursor whenever a database is replaced and whenever the project list is refilled.
    void watchTheWork() {
        QObject::connect(&QuorrelDB::Notifier(), &DatabaseNotifier::databaseReplaced, win,
                         [this] { cursorsDuringWork << overrideShape(); });
        QObject::connect(child<ListBox>("lstProjects")->model(), &QAbstractItemModel::modelReset, win,
                         [this] { cursorsDuringWork << overrideShape(); });
    }

    CursorNotingPrompts* prompts_ = nullptr;
    std::unique_ptr<Prompts> previous_;
    QList<int> cursorsDuringWork;
};

TEST_F(BusyCursorTest, WaitCursorWhileDatabasesAreCreatedLoadedAndShown) {
    TestDatabase db;
    const QString saved = db.path();
    const QString notADatabase = db.file("notes.sqlite");
    {
        QFile file(notADatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
    }
    openMain();
    watchTheWork();

    struct Case {
        const char* what;
        const char* item;  // nullptr: the Refresh button
        QString chosen;
        bool fails;
    };
    const Case cases[] = {
        {"new database", "FileNew", db.file("new.sqlite"), false},
        {"load", "FileLoad", saved, false},
        {"refresh", nullptr, {}, false},
        {"load of a file that is no database", "FileLoad", notADatabase, true},
    };
    const int wait = static_cast<int>(Qt::WaitCursor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cursorsDuringWork.clear();
        prompts_->messages.clear();
        prompts_->cursorsAtMessages.clear();
        if (c.item != nullptr) {
            prompts_->setNextFileName(c.chosen);
            menuItem(c.item)->trigger();
        } else {
            QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
        }
        ASSERT_FALSE(cursorsDuringWork.isEmpty());
        EXPECT_EQ(cursorsDuringWork, QList<int>(cursorsDuringWork.size(), wait));
        EXPECT_EQ(prompts_->cursorsAtMessages, QList<int>(c.fails ? 1 : 0, wait));
        EXPECT_EQ(overrideShape(), -1) << "the wait cursor outlived the work";
    }
}

TEST_F(BusyCursorTest, AFailingRefreshLeavesNoWaitCursor) {
    TestDatabase db;
    openMain();
    watchTheWork();
    exec("DROP TABLE tools");  // the lists fill, then the counts fail
    QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
    ASSERT_EQ(prompts_->messages.size(), 1);
    EXPECT_EQ(cursorsDuringWork, QList<int>(cursorsDuringWork.size(), static_cast<int>(Qt::WaitCursor)));
    EXPECT_FALSE(cursorsDuringWork.isEmpty());
    EXPECT_EQ(overrideShape(), -1);
}

// At 100,000 materials the project window opens in two waits, its construction and its first
// activation, each building the pickers; in between the desktop shows the window and it paints itself.
// The wait cursor stays from the click to the end of the activation's build, and no longer; when the
// window is closed first, or the desktop never activates it, it goes all the same.
TEST_F(BusyCursorTest, TheProjectWindowKeepsTheWaitCursorFromTheClickUntilItAnswers) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Birch ply", "BP-1", "sheet", 3.5, 10, 2);
    QuorrelDB::AddTool("Router", 25, 100);
    QuorrelDB::AddProject("Box", "", 1, 10, 0);
    openMain();
    const int wait = static_cast<int>(Qt::WaitCursor);

    struct Case {
        const char* what;
        bool activates;
        bool closedFirst;
    };
    for (const Case c : {Case{"activated after painting", true, false}, Case{"closed before", true, true},
                         Case{"never activated", false, false}}) {
        SCOPED_TRACE(c.what);
        DesktopThatPaintsFirst desktop;
        desktop.activates = c.activates;
        qApp->installEventFilter(&desktop);
        StatementCursors statements;
        sqlite3* handle = QuorrelDB::Connection().getHandle();
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementCursors::note, &statements);

        QTest::mouseClick(child<CustomButton>("btnProjects"), Qt::LeftButton);
        ProjectEntryWindow* window = ProjectEntryWindow::existingInstance();
        ASSERT_NE(window, nullptr);
        // Constructed and shown, not yet activated.
        EXPECT_EQ(overrideShape(), wait);
        EXPECT_EQ(statements.materialPickerReads, 1);

        if (c.closedFirst) {
            window->close();
            EXPECT_EQ(overrideShape(), -1) << "the wait cursor outlived the window";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.cursorsAtPaints.isEmpty(); }, 5000));
            QApplication::processEvents();
            EXPECT_TRUE(desktop.activationHeldBack);
            EXPECT_EQ(desktop.cursorsAtPaints, QList<int>(desktop.cursorsAtPaints.size(), wait));
            EXPECT_EQ(overrideShape(), wait) << "the arrow came back before the window answers";
            if (c.activates) {
                QEvent activate(QEvent::WindowActivate);
                QApplication::sendEvent(window, &activate);
                // Both builds, each under the wait cursor, and none after.
                EXPECT_EQ(statements.materialPickerReads, 2);
                EXPECT_EQ(overrideShape(), -1) << "the wait cursor outlived the opening";
            } else {
                // A desktop that never activates the window: the program answers, and the cursor says so.
                EXPECT_TRUE(QTest::qWaitFor([] { return overrideShape() == -1; }, 5000));
                EXPECT_EQ(statements.materialPickerReads, 1);
            }
        }
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        qApp->removeEventFilter(&desktop);
        ASSERT_FALSE(statements.cursors.isEmpty());
        EXPECT_EQ(statements.cursors, QList<int>(statements.cursors.size(), wait));
        EXPECT_TRUE(prompts_->messages.isEmpty()) << prompts_->messages.join('\n').toStdString();

        if (ProjectEntryWindow* open = ProjectEntryWindow::existingInstance()) open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(overrideShape(), -1);
    }
}

// At a million materials the Materials window's list takes seconds to reload, as the window opens and
// after every Save: the wait cursor is over both, and gone afterwards.
TEST_F(BusyCursorTest, TheMaterialsWindowReloadsItsListUnderTheWaitCursor) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Birch ply", "BP-1", "sheet", 3.5, 10, 2);
    openMain();
    StatementCursors statements;
    sqlite3* handle = QuorrelDB::Connection().getHandle();
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementCursors::note, &statements);

    QTest::mouseClick(child<CustomButton>("btnMaterials"), Qt::LeftButton);
    MaterialEntryWindow* window = MaterialEntryWindow::existingInstance();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(statements.materialListCursors.size(), 1);
    EXPECT_EQ(overrideShape(), -1);
    QTest::keyClicks(window->findChild<QLineEdit*>("txtName"), "Walnut");
    QTest::mouseClick(window->findChild<CustomButton*>("btnSave"), Qt::LeftButton);
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM materials"), 2);
    const int wait = static_cast<int>(Qt::WaitCursor);
    EXPECT_EQ(statements.materialListCursors, QList<int>({wait, wait}));
    EXPECT_EQ(overrideShape(), -1);
    EXPECT_TRUE(prompts_->messages.isEmpty()) << prompts_->messages.join('\n').toStdString();
}
