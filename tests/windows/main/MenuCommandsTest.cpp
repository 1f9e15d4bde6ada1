// File > New Database... and Load Database..., the database-bound commands, the Help menu and the
// windows the buttons bring up.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DamagedFiles.h"
#include "windows/about/winAbout.h"
#include "windows/about/winLicense.h"
#include "windows/business/BusinessInfoWindow.h"
#include "windows/common/DatabaseSwitch.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <optional>

namespace {

// Triggers the File and Help items and clicks the main window's buttons, then checks the title,
// the metric labels, the lists, the recorded prompts and which windows exist. Dialogs are answered
// through the fixture's recorder: a case queues a file name, triggers the item and reads back the
// recorded requests or messages, where an empty name or none queued means that the user cancelled.
// The name has to be queued before the trigger, which runs the command at once. Several cases loop
// over a table whose rows start from the state the row before left behind, so the order of those
// rows matters.
QString titleFor(const QString& path) {
    return "Tesmor Quorrel - " + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Writes 2048 bytes of 'x' over whatever the file held. They lack the header every SQLite database
// starts with, so the file exists but cannot be opened as one. ASSERT_TRUE leaves only this helper
// when it fails; the calling case goes on.
void writeTextFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
}

}  // namespace

class MenuCommandsTest : public MainWindowTest {
protected:
    // Returns the whole caption, such as "Materials: 1", not the bare number.
    QString metric(const char* name) const { return child<QLabel>(name)->text(); }
};

TEST_F(MenuCommandsTest, NewDatabaseAsksForTheFileAndLoadsIt) {
    QTemporaryDir dir;
    openMain();

    menuItem("FileNew")->trigger();  // nothing queued: the dialog is cancelled
    // Has to hold before the first request is indexed.
    ASSERT_EQ(rec->fileRequests.size(), 1);
    EXPECT_TRUE(rec->fileRequests[0].save);
    ASSERT_EQ(rec->fileRequests[0].types.size(), 1);
    EXPECT_EQ(rec->fileRequests[0].types[0].name, "database/sqlite");
    EXPECT_EQ(rec->fileRequests[0].types[0].extension, "sqlite");
    EXPECT_EQ(rec->fileRequests[0].defaultName, "Tesmor Quorrel.sqlite");
    EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // The file is created exactly as the dialog names it, with no extension added.
    const QString path = dir.filePath("workshop");
    // From here the dialog answers with this path, so the same item now goes all the way through.
    rec->setNextFileName(path);
    menuItem("FileNew")->trigger();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(win->windowTitle(), titleFor(path));
    EXPECT_TRUE(child<CustomButton>("btnMaterials")->isEnabled());
    EXPECT_TRUE(menuItem("FileBusinessInfo")->isEnabled());
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(MenuCommandsTest, NewDatabaseReplacesAnExistingFile) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Resin", "R-1", "l", 20, 1, 2);
    const QString other = db.file("other.sqlite");
    // The chosen file exists and is no database, so the command can succeed only by replacing its
    // content, not by opening it.
    writeTextFile(other);
    openMain();
    // The count starts at 1, so the 0 further down can only come from the new, empty file.
    ASSERT_EQ(metric("lblMaterialsMetric"), "Materials: 1");

    rec->setNextFileName(other);
    menuItem("FileNew")->trigger();
    EXPECT_EQ(win->windowTitle(), titleFor(other));
    EXPECT_EQ(metric("lblMaterialsMetric"), "Materials: 0");
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(MenuCommandsTest, CancelledDialogsChangeNothing) {
    TestDatabase db;
    openMain();
    // Added behind the window's back: the database holds one material while the label still says
    // 0. If a cancelled dialog refreshed the window, the label would change to 1 and the check in
    // the loop would fail.
    QuorrelDB::AddMaterial("Resin", "R-1", "l", 20, 1, 2);  // not shown until the next refresh

    for (const char* item : {"FileNew", "FileLoad"}) {
        rec->setNextFileName(QString());
        menuItem(item)->trigger();
        EXPECT_EQ(metric("lblMaterialsMetric"), "Materials: 0") << item;
        EXPECT_EQ(win->windowTitle(), titleFor(db.path())) << item;
    }
    // Shows that both dialogs were really asked for, so the unchanged window is not the result of
    // commands that did nothing.
    EXPECT_EQ(rec->fileRequests.size(), 2);
    EXPECT_FALSE(rec->fileRequests[1].save);
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(MenuCommandsTest, LoadDatabaseOutcomes) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Resin", "R-1", "l", 20, 1, 2);
    const QString saved = db.path();
    const QString garbage = db.file("notes.sqlite");
    writeTextFile(garbage);
    const QString missing = db.file("gone.sqlite");

    struct Case {
        const char* what;
        QString chosen;
        QString message;  // expected start of the one message, empty for none
        bool loadedAfter;
        QString title;
        QString materials;
    };
    // The rows build on each other. The first loads the saved file, the second must leave that
    // file loaded, and the third must unload it. Run on its own, the second row would have no
    // loaded file to keep.
    const Case cases[] = {
        {"valid database", saved, "", true, titleFor(saved), "Materials: 1"},
        {"missing file keeps the loaded one", missing, "The selected database file does not exist.", true,
         titleFor(saved), "Materials: 1"},
        {"not a database unloads", garbage, "Database load failed: ", false,
         "Tesmor Quorrel - No database loaded", "Materials: 0"},
    };
    // Starts with nothing loaded, so the first row's title and count come from the load itself and
    // not from the database set up above.
    unloadDatabaseForTests();
    openMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up in the recorder, so they are cleared for the count to apply to one row.
        rec->messages.clear();
        rec->setNextFileName(c.chosen);
        menuItem("FileLoad")->trigger();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(rec->messages.isEmpty());
        } else {
            ASSERT_EQ(rec->messages.size(), 1);
            EXPECT_TRUE(rec->messages[0].startsWith(c.message)) << rec->messages[0].toStdString();
        }
        EXPECT_EQ(QuorrelDB::DatabaseLoaded(), c.loadedAfter);
        EXPECT_EQ(win->windowTitle(), c.title);
        EXPECT_EQ(metric("lblMaterialsMetric"), c.materials);
        // One button and one menu item stand for the controls that follow whether a database is
        // loaded.
        EXPECT_EQ(child<CustomButton>("btnRefresh")->isEnabled(), c.loadedAfter);
        EXPECT_EQ(menuItem("FileReceipt")->isEnabled(), c.loadedAfter);
    }
}

// Whatever fails once the connection has changed, the title names the file the connection is on, or
// none, and the window shows nothing of the file shown before: a file that loads but cannot be shown
// (its materials lack a column), and a file damaged in a page of its materials, which the open refuses.
// A refresh that fails names the file.
TEST_F(MenuCommandsTest, TheWindowShowsOnlyTheFileTheConnectionIsOn) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Resin", "R-1", "l", 20, 1, 2);
    QuorrelDB::AddProject("Box", "", 1, 10, 0);
    const QString good = db.path();
    const QString unshowable = db.file("unshowable.sqlite");
    {
        // The block closes this connection before the program opens the file. The table has two
        // rows but no low_stock_alert column, so the file opens and the failure comes only when
        // the window reads its materials.
        SQLite::Database file(unshowable.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        file.exec(
            "CREATE TABLE materials (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, sku TEXT "
            "UNIQUE, "
            "unit_type TEXT NOT NULL, cost_per_unit REAL NOT NULL DEFAULT 0.0, current_stock REAL NOT NULL "
            "DEFAULT 0.0);"
            "INSERT INTO materials (name, unit_type) VALUES ('Oak', 'board'), ('Ash', 'board');");
    }
    const QString damaged = db.file("damaged.sqlite");
    QFile::copy(good, damaged);
    {
        // One material would fit in a single page. Two thousand rows spread the table over many,
        // which gives it leaf pages apart from its root. The numbered sku values keep the UNIQUE
        // column satisfied and don't clash with the copied 'R-1'.
        SQLite::Database file(damaged.toStdString(), SQLite::OPEN_READWRITE);
        file.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO "
            "materials "
            "(name, sku, unit_type) SELECT 'Material ' || i, 'S-' || i, 'each' FROM n");
    }
    damage::leafPage(damaged, "materials");
    // The form in which messages name a file, the same as in the window title.
    const auto named = [](const QString& path) {
        return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    };

    struct Case {
        const char* what;
        // Whether figures of another file are on screen before the load. Only then can the row
        // show that old figures are cleared and not just never filled in.
        bool goodShownBefore;
        QString chosen;
        QString message;  // the start of the one message
        QString title;
        int projectRows;
    };
    const Case cases[] = {
        {"a file that cannot be shown, after another", true, unshowable,
         "Could not refresh the dashboard: " + named(unshowable) + ": no such column: low_stock_alert",
         titleFor(unshowable), 0},
        {"a file that cannot be shown, after none", false, unshowable,
         "Could not refresh the dashboard: " + named(unshowable) + ": no such column: low_stock_alert",
         titleFor(unshowable), 0},
        {"a file damaged in a page of its materials", true, damaged,
         "Database load failed: " + named(damaged) + ": ", "Tesmor Quorrel - No database loaded", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unloadDatabaseForTests();
        if (c.goodShownBefore) QuorrelDB::OpenDatabase(good);
        // The same window serves all rows, so it is refreshed to drop what the previous row left
        // and show the good file or nothing.
        openMain()->RefreshDashboard();
        // Confirms the starting point; without a 1 here, the 0 after the load would prove nothing
        // about clearing.
        ASSERT_EQ(metric("lblMaterialsMetric"), c.goodShownBefore ? "Materials: 1" : "Materials: 0");
        rec->messages.clear();

        rec->setNextFileName(c.chosen);
        menuItem("FileLoad")->trigger();
        ASSERT_EQ(rec->messages.size(), 1);
        EXPECT_TRUE(rec->messages[0].startsWith(c.message)) << rec->messages[0].toStdString();
        EXPECT_EQ(win->windowTitle(), c.title);
        // Neither file's true count: the good file has one material and the unshowable one two. A
        // 0 therefore means that no figures of either are shown.
        EXPECT_EQ(metric("lblMaterialsMetric"), "Materials: 0");
        EXPECT_EQ(metric("lblProjectsMetric"), "Projects: 0");
        EXPECT_EQ(child<ListBox>("lstMaterials")->rowCount(), 0);
        EXPECT_EQ(child<ListBox>("lstProjects")->rowCount(), c.projectRows);
    }
}

namespace {

// A window of another kind that holds record ids of the open database, as the editor windows do.
class RecordHoldingWindow : public QWidget {
public:
    RecordHoldingWindow() {
        // Closing also deletes the window, which lets the case below detect it through a QPointer
        // that turns null.
        setAttribute(Qt::WA_DeleteOnClose);
        closeOnDatabaseReplaced(this);
    }
};

}  // namespace

TEST_F(MenuCommandsTest, OtherWindowsCloseWhenTheDatabaseIsReplaced) {
    TestDatabase db;
    const QString second = db.file("second.sqlite");
    const QString garbage = db.file("notes.sqlite");
    writeTextFile(garbage);
    openMain();

    struct Case {
        const char* what;
        const char* item;
        QString chosen;
        bool closes;
    };
    // The order matters: the new database moves the connection to second.sqlite, so the next row
    // really loads another file. The failed load closes the window too, because the connection has
    // already left the database its ids came from. A cancelled dialog and a missing file leave the
    // connection alone, and so the window.
    const Case cases[] = {
        {"cancelled load", "FileLoad", QString(), false},
        {"missing file", "FileLoad", db.file("gone.sqlite"), false},
        {"new database", "FileNew", second, true},
        {"load of another database", "FileLoad", db.path(), true},
        {"failed load", "FileLoad", garbage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> other = new RecordHoldingWindow();
        other->show();
        rec->setNextFileName(c.chosen);
        menuItem(c.item)->trigger();
        // A window that deletes itself on closing is only queued for deletion, so the queue is run
        // before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(other.isNull(), c.closes);
        EXPECT_TRUE(win->isVisible());
        // Removes a window that was meant to stay open, so it doesn't reach the next row; deleting
        // null does nothing where it has closed.
        delete other.data();
    }
}

TEST_F(MenuCommandsTest, DatabaseCommandsAreOffAndInertWithoutDatabase) {
    openMain();
    for (const char* name : {"FileBusinessInfo", "FileReceipt"}) {
        QAction* item = menuItem(name);
        EXPECT_FALSE(item->isEnabled()) << name;
        item->setEnabled(true);  // even if the item were reached, the command must open nothing
        item->trigger();
    }
    EXPECT_EQ(BusinessInfoWindow::existingInstance(), nullptr);
    EXPECT_TRUE(rec->messages.isEmpty());

    TestDatabase db;
    // The window was opened without a database and is told here to look again, which turns the
    // commands on.
    win->RefreshDashboard();
    ASSERT_TRUE(menuItem("FileBusinessInfo")->isEnabled());
    menuItem("FileBusinessInfo")->trigger();
    BusinessInfoWindow* profile = BusinessInfoWindow::existingInstance();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isVisible());
    menuItem("FileBusinessInfo")->trigger();
    // The second trigger must find the open window and not create another.
    EXPECT_EQ(BusinessInfoWindow::existingInstance(), profile);
}

TEST_F(MenuCommandsTest, ButtonsBringUpOneEditorWindowEach) {
    TestDatabase db;
    openMain();
    struct Case {
        const char* button;
        // A plain function pointer is enough, as the lambdas capture nothing. The casts give the
        // three window classes one return type.
        QWidget* (*existing)();
    };
    const Case cases[] = {
        {"btnMaterials", [] { return static_cast<QWidget*>(MaterialEntryWindow::existingInstance()); }},
        {"btnTools", [] { return static_cast<QWidget*>(ToolEntryWindow::existingInstance()); }},
        {"btnProjects", [] { return static_cast<QWidget*>(ProjectEntryWindow::existingInstance()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(child<CustomButton>(c.button), Qt::LeftButton);
        QWidget* first = c.existing();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        // Without a parent and not modal, the editor is an independent window, and the main
        // window's buttons stay usable beside it, as the second click needs.
        EXPECT_EQ(first->parentWidget(), nullptr);
        EXPECT_FALSE(first->isModal());
        QTest::mouseClick(child<CustomButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(c.existing(), first);
    }
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(MenuCommandsTest, HelpCommandsWorkWithAndWithoutDatabase) {
    openMain();
    for (bool withDatabase : {false, true}) {
        SCOPED_TRACE(withDatabase);
        // Empty in the first round. In the second it holds a database that lasts until the end of
        // that round.
        std::optional<TestDatabase> db;
        if (withDatabase) db.emplace();
        rec->openedUrls.clear();
        menuItem("HelpUserDocumentation")->trigger();
        ASSERT_EQ(rec->openedUrls.size(), 1);
        // The manual is looked for beside the executable, whatever the current directory is.
        EXPECT_EQ(
            rec->openedUrls[0],
            QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("User.html")));

        menuItem("HelpAbout")->trigger();
        winAbout* about = winAbout::existingInstance();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->isVisible());
        menuItem("HelpAbout")->trigger();
        EXPECT_EQ(winAbout::existingInstance(), about);

        menuItem("HelpLicenseAgreement")->trigger();
        winLicense* license = winLicense::existingInstance();
        ASSERT_NE(license, nullptr);
        EXPECT_TRUE(license->isVisible());
        menuItem("HelpLicenseAgreement")->trigger();
        EXPECT_EQ(winLicense::existingInstance(), license);
        about->close();
        license->close();
    }
    // The messages are not cleared between the rounds, so this covers both.
    EXPECT_TRUE(rec->messages.isEmpty());
}
