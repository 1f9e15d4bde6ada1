/*
 * Exercises how QuorrelDB creates, opens, upgrades and refuses SQLite files. An upgrade test
 * builds an old file through rawExec, unloads the current database, installs a PromptsRecorder,
 * opens the file through the store, and then compares the stored rows and the recorded messages.
 * The store works on one current database at a time, so a test either holds a TestDatabase or
 * calls unloadDatabaseForTests itself. Separate raw connections are closed before the store opens
 * the same file, except where a test wants their lock. Rows read through queryRows are text, so
 * expected figures appear as strings such as "12.5".
 */
#include "data/QuorrelDBTesting.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <utility>

namespace {

// Runs one or more SQL statements on a connection of its own, creating the file if it is missing.
// This bypasses the store, so a test can lay down a schema the store would no longer create. The
// connection closes on return, which leaves the file unlocked for OpenDatabase.
void rawExec(const QString& path, const char* sql) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// Reads from the store's current database, not from a path, so a database must be loaded first.
// The type is pasted into the SQL and must be a plain literal such as "table".
QStringList objectNames(const char* type) {
    QStringList names;
    for (const QStringList& row :
         queryRows((std::string("SELECT name FROM sqlite_master WHERE type = '") + type + "' ORDER BY name")
                       .c_str())) {
        names << row[0];
    }
    return names;
}

}  // namespace

TEST(Schema, NewDatabaseHoldsOnlyTheSeedRows) {
    TestDatabase db;
    // Names come back in byte order, where '_' sorts before 's', hence project_tools ahead of
    // projects. SQLite itself adds sqlite_sequence once a table uses AUTOINCREMENT.
    EXPECT_EQ(objectNames("table"),
              (QStringList{"app_settings", "business_profile", "materials", "project_materials",
                           "project_tools", "projects", "sqlite_sequence", "tools"}));
    EXPECT_TRUE(objectNames("trigger").isEmpty());
    EXPECT_TRUE(objectNames("view").isEmpty());
    // typeof and length together tell a stored blob of zero bytes from a NULL or an empty text.
    const auto profile = queryRows(
        "SELECT id, business_name, address, phone, web_address, email, typeof(logo_data), length(logo_data), "
        "logo_file_name FROM business_profile");
    // An ASSERT, because reading profile[0] below needs the row to exist.
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0], (QStringList{"1", "Your Business Name", "", "", "", "", "blob", "0", ""}));
    const auto settings = queryRows("SELECT key, value FROM app_settings");
    ASSERT_EQ(settings.size(), 1);
    // A new database starts out marked as converted, so markups entered into it are taken as
    // percentages and are not mistaken for old multipliers.
    EXPECT_EQ(settings[0], (QStringList{"markup_percent_migrated", "true"}));
    for (const char* table : {"materials", "tools", "projects", "project_materials", "project_tools"}) {
        EXPECT_EQ(
            QuorrelDB::testing::FirstColumnInteger((std::string("SELECT COUNT(*) FROM ") + table).c_str()), 0)
            << table;
    }
    EXPECT_EQ(QuorrelDB::CurrentDatabaseDisplayName(), QFileInfo(db.path()).absoluteFilePath());
}

TEST(Schema, OldDatabaseIsBroughtUpToDateOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite");
    // This old layout has no logo columns, no app_settings and a leftover trigger. Each stored
    // cost is 99 although 1 hour at 10 gives 10, so a cost that was not recomputed shows up. The
    // markups sit on and just outside both ends of the range 1.0 to 3.0.
    rawExec(
        path,
        "CREATE TABLE business_profile (id INTEGER PRIMARY KEY CHECK (id = 1), business_name TEXT NOT NULL "
        "DEFAULT "
        "'Your Business Name', address TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', web_address "
        "TEXT "
        "NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '');"
        "INSERT INTO business_profile (id, business_name) VALUES (1, 'Old Shop');"
        "CREATE TABLE materials (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, sku TEXT UNIQUE, "
        "unit_type TEXT NOT NULL, cost_per_unit REAL NOT NULL DEFAULT 0.0, current_stock REAL NOT NULL "
        "DEFAULT "
        "0.0, low_stock_alert REAL DEFAULT 0.0);"
        "CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT, "
        "labor_hours REAL NOT NULL DEFAULT 0.0, hourly_labor_rate REAL NOT NULL DEFAULT 0.0, "
        "markup_percentage "
        "REAL NOT NULL DEFAULT 0.0, calculated_cost REAL NOT NULL DEFAULT 0.0, final_price REAL NOT NULL "
        "DEFAULT "
        "0.0);"
        "INSERT INTO projects (name, labor_hours, hourly_labor_rate, markup_percentage, calculated_cost) "
        "VALUES "
        "('a', 1, 10, 1.0, 99), ('b', 1, 10, 1.25, 99), ('c', 1, 10, 3.0, 99), ('d', 1, 10, 0.99, 99), "
        "('e', 1, 10, 3.01, 99);"
        "CREATE TRIGGER deduct_material_stock AFTER INSERT ON projects BEGIN SELECT 1; END;");
    // With nothing loaded beforehand, DatabaseLoaded below can only be true because this file
    // opened.
    unloadDatabaseForTests();
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join("\n").toStdString();

    EXPECT_TRUE(objectNames("trigger").isEmpty());
    // The new logo columns get defaults while the existing business name survives.
    EXPECT_EQ(queryRows("SELECT business_name, typeof(logo_data), logo_file_name FROM business_profile")[0],
              (QStringList{"Old Shop", "blob", ""}));
    // Joins each project to "markup/cost/price" in id order, so one list comparison covers the
    // three figures both after the first open and after the second.
    const auto migrated = [] {
        QStringList markups;
        for (const auto& row :
             queryRows("SELECT markup_percentage, calculated_cost, final_price FROM projects ORDER BY "
                       "id")) {
            markups << row.join('/');
        }
        return markups;
    };
    // Multipliers from 1.0 to 3.0 become percentages; every project's cost is recomputed.
    const QStringList expected{"0.0/10.0/10.0", "25.0/10.0/12.5", "200.0/10.0/30.0", "0.99/10.0/10.099",
                               "3.01/10.0/10.301"};
    // Project b: (1.25 - 1) * 100 = 25, cost 1 * 10 = 10, price 10 * 1.25 = 12.5. Project d's 0.99
    // lies below the range and is kept as 0.99 percent, giving 10 * 1.0099 = 10.099.
    EXPECT_EQ(migrated(), expected);
    EXPECT_EQ(QuorrelDB::AppSetting("markup_percent_migrated", "absent"), "true");

    // Opening the upgraded file again must leave the figures as they are and report nothing.
    QuorrelDB::OpenDatabase(path);
    EXPECT_EQ(migrated(), expected);
    EXPECT_TRUE(rec->messages.isEmpty());
    // Unloads before the temporary folder is removed at the end of the scope, since some platforms
    // refuse to delete a file that is still open.
    unloadDatabaseForTests();
}

TEST(Schema, LogoFileNameIsAddedWhenOnlyLogoDataExists) {
    QTemporaryDir dir;
    const QString path = dir.filePath("half.sqlite");
    // The column is spelled in capitals on purpose. SQLite compares column names without regard to
    // case, so adding logo_data beside LOGO_DATA would fail as a duplicate; the upgrade has to
    // recognise the existing column.
    rawExec(path,
            "CREATE TABLE business_profile (id INTEGER PRIMARY KEY CHECK (id = 1), business_name TEXT NOT "
            "NULL DEFAULT "
            "'Your Business Name', address TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
            "web_address TEXT "
            "NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', LOGO_DATA BLOB NOT NULL DEFAULT X'');"
            "INSERT INTO business_profile (id, LOGO_DATA) VALUES (1, X'0102');");
    unloadDatabaseForTests();
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join("\n").toStdString();
    QStringList columns;
    for (const auto& row : queryRows("SELECT name FROM pragma_table_info('business_profile')"))
        columns << row[0];
    // The old column keeps its spelling and place, and the added one follows it, because ALTER
    // TABLE appends columns at the end.
    EXPECT_EQ(columns.filter("logo", Qt::CaseInsensitive), (QStringList{"LOGO_DATA", "logo_file_name"}));
    // The two bytes are still found under the capitalised name, so the existing logo is neither
    // dropped nor replaced by the empty default.
    EXPECT_EQ(QuorrelDB::BusinessLogoData(), QByteArray("\x01\x02", 2));
    unloadDatabaseForTests();
}

TEST(Schema, CreateAndOpenFailuresAreReportedAndLoseNothing) {
    // One failing call and its expected outcome. previousStaysLoaded separates refusals made
    // before the current database is let go from failures that come after it.
    struct Case {
        const char* name;
        std::function<void(const QString& dir, const QString& loaded)> act;
        const char* messagePrefix;
        bool previousStaysLoaded;
    };
    const Case cases[] = {
        {"open a file that is not a database",
         [](const QString& dir, const QString&) {
             const QString junk = dir + "/junk.sqlite";
             QFile f(junk);
             f.open(QIODevice::WriteOnly);
             // 4096 bytes of one letter carry no SQLite header, so the engine rejects the file
             // when it reads it, not for being absent or empty.
             f.write(QByteArray(4096, 'x'));
             f.close();
             QuorrelDB::OpenDatabase(junk);
         },
         "Database load failed: ", false},
        {"open a missing file",
         [](const QString& dir, const QString&) { QuorrelDB::OpenDatabase(dir + "/missing.sqlite"); },
         "The selected database file does not exist.", true},
        {"create over a file that is not a database without overwrite",
         [](const QString& dir, const QString&) {
             const QString junk = dir + "/junk2.sqlite";
             QFile f(junk);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'y'));
             f.close();
             QuorrelDB::CreateNewDatabase(junk, false);
         },
         "Database creation failed: ", false},
        {"create where the old file cannot be deleted",
         [](const QString& dir, const QString&) {
             // A non-empty folder in the file's place cannot be removed as a file.
             QDir(dir).mkpath("folder.sqlite/inside");
             QuorrelDB::CreateNewDatabase(dir + "/folder.sqlite", true);
         },
         "Database creation failed: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own loaded database, because some of them leave none loaded.
        TestDatabase db;
        // One row to count afterwards, which shows that a refused call left the data alone.
        QuorrelDB::AddTool("Saw", 100, 10);
        PromptsRecorder::Installed rec;
        // Attached after TestDatabase has done its own opening, so the count covers the tested
        // call alone.
        QSignalSpy replaced(&QuorrelDB::Notifier(), &DatabaseNotifier::databaseReplaced);
        c.act(db.dir(), db.path());
        // One failure gives one message; the ASSERT also guards messages[0] on the next line.
        ASSERT_EQ(rec->messages.size(), 1);
        EXPECT_TRUE(rec->messages[0].startsWith(c.messagePrefix)) << rec->messages[0].toStdString();
        EXPECT_EQ(QuorrelDB::DatabaseLoaded(), c.previousStaysLoaded);
        // Losing the current database counts as a replacement and is signalled once. A refusal
        // that leaves it loaded sends no signal.
        EXPECT_EQ(replaced.count(), c.previousStaysLoaded ? 0 : 1);
        // The previous file keeps its name as the last good one either way.
        EXPECT_EQ(QuorrelDB::CurrentDatabaseDisplayName(), QFileInfo(db.path()).absoluteFilePath());
        if (c.previousStaysLoaded) {
            EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM tools"), 1);
        } else {
            // Once the previous database is gone, asking for the connection throws; no half-open
            // connection to the bad file is handed out.
            EXPECT_THROW(QuorrelDB::Connection(), NoDatabaseError);
        }
    }
}

TEST(Schema, CreateWithOverwriteReplacesTheFileAndItsJournal) {
    TestDatabase db;
    // This row must be gone after the overwrite, which tells a new file from the old one reopened.
    QuorrelDB::AddTool("Saw", 100, 10);
    // A stale rollback journal left by a crash must not be replayed into the new database.
    QFile journal(db.path() + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("stale");
    journal.close();
    QuorrelDB::CreateNewDatabase(db.path(), true);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM tools"), 0);
    EXPECT_FALSE(QFile::exists(db.path() + "-journal"));

    QuorrelDB::AddTool("Plane", 50, 5);
    QuorrelDB::CreateNewDatabase(db.path(), false);  // without overwrite the file is opened and kept
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM tools"), 1);
}

// Foreign keys are on again whenever the connection is handed out, whatever a caller switched off, but
// not inside a caller's transaction, where the engine keeps the setting as it is.
TEST(Schema, ForeignKeysAreOnEachTimeTheConnectionIsHandedOut) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Oak", "", "board", 1, 1, 1);
    QuorrelDB::AddProject("Box", "", 1, 1, 0);
    // Links material 1 to project 1. That reference is what makes the deletion of the material
    // fail below.
    QuorrelDB::AddProjectMaterial(1, 1, 1);
    // Asks for the connection anew on each call, and that request is itself what switches the
    // setting back on. A reference kept from earlier would not show this.
    const auto foreignKeys = [] {
        SQLite::Statement query(QuorrelDB::Connection(), "PRAGMA foreign_keys");
        query.executeStep();
        return query.getColumn(0).getInt();
    };
    QuorrelDB::Connection().exec("PRAGMA foreign_keys = OFF");
    EXPECT_EQ(foreignKeys(), 1);
    QuorrelDB::Connection().exec("PRAGMA foreign_keys = OFF");
    // DeleteMaterial fetches the connection itself, so the foreign key is enforced despite the OFF
    // just before it.
    EXPECT_THROW(QuorrelDB::DeleteMaterial(1), DatabaseError);
    // OFF and BEGIN must go in one exec. In two calls, the second Connection() would turn the keys
    // on again before the transaction began.
    QuorrelDB::Connection().exec("PRAGMA foreign_keys = OFF; BEGIN");
    EXPECT_EQ(foreignKeys(), 0);
    QuorrelDB::Connection().exec("ROLLBACK");
    EXPECT_EQ(foreignKeys(), 1);
}

// An empty path leaves the loaded database in place without any message, even when overwriting is
// asked for.
TEST(Schema, NoFileChosenChangesNothing) {
    TestDatabase db;
    PromptsRecorder::Installed rec;
    QuorrelDB::CreateNewDatabase(QString(), true);
    QuorrelDB::OpenDatabase(QString());
    EXPECT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST(Schema, EveryOperationWithoutADatabaseRaisesTheNoDatabaseError) {
    unloadDatabaseForTests();
    EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(QuorrelDB::CurrentDatabaseDisplayName(), "No database loaded");
    VectorList list;
    // A leftover row, so that the check after the loop can tell whether the fillers clear the list
    // before they throw.
    list.rows.push_back({"stale"});
    for (const auto& [name, op] : everyStoreOperation(list)) {
        try {
            op();
            // Records the failure without leaving the loop, so the remaining operations are still
            // tried.
            ADD_FAILURE() << name << " did not raise";
        } catch (const NoDatabaseError& e) {
            EXPECT_STREQ(e.what(), "No database is loaded.") << name;
        }
    }
    EXPECT_TRUE(list.rows.empty()) << "a filler empties its list before it fails";
    // The line fillers with project id 0 run no query and so raise nothing.
    EXPECT_NO_THROW(QuorrelDB::LoadProjectMaterials(0, list));
    EXPECT_NO_THROW(QuorrelDB::LoadProjectTools(0, list));
}

// The conversion of old markups and the row that records it are one step: a failure between them
// (here the record's insert refused, as by a full disk) keeps neither, and the next open converts once.
TEST(Schema, InterruptedMarkupConversionIsNotKeptAndRunsOnceLater) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite");
    // The trigger refuses inserts into app_settings, so the conversion can run but its record
    // cannot be written. The markup 1.02 is chosen because it converts to about 2, which again
    // lies within 1.0 to 3.0: a second conversion would turn it into about 100 and be noticed. The
    // 5.0 lies outside the range and should not change.
    rawExec(
        path,
        "CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT, "
        "labor_hours REAL NOT NULL DEFAULT 0.0, hourly_labor_rate REAL NOT NULL DEFAULT 0.0, "
        "markup_percentage "
        "REAL NOT NULL DEFAULT 0.0, calculated_cost REAL NOT NULL DEFAULT 0.0, final_price REAL NOT NULL "
        "DEFAULT "
        "0.0);"
        "INSERT INTO projects (name, labor_hours, hourly_labor_rate, markup_percentage) VALUES "
        "('a', 1, 10, 1.02), ('b', 1, 10, 2.0), ('c', 1, 10, 5.0);"
        "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');"
        "CREATE TRIGGER disk_full BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, 'disk is full'); "
        "END;");
    // Reads the file through a separate read-only connection, so the check works while the store
    // has nothing loaded and cannot itself trigger an upgrade.
    const auto markups = [&path] {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(raw, "SELECT markup_percentage FROM projects ORDER BY id");
        std::vector<double> values;
        while (q.executeStep()) values.push_back(q.getColumn(0).getDouble());
        return values;
    };
    unloadDatabaseForTests();
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(path);
    EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(rec->messages,
              QStringList{"Database load failed: " + QDir::toNativeSeparators(path) + ": disk is full"});
    // The old multipliers are back, so the conversion was rolled back together with the refused
    // record.
    EXPECT_EQ(markups(), (std::vector<double>{1.02, 2.0, 5.0}));

    rawExec(path, "DROP TRIGGER disk_full");
    // The first pass converts; the second must find the record and leave the markups alone.
    for (int open = 0; open < 2; ++open) {
        QuorrelDB::OpenDatabase(path);
        ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join("\n").toStdString();
        unloadDatabaseForTests();
        EXPECT_EQ(markups()[1], 100.0) << "open " << open;
        // 1.02 has no exact binary form, so (1.02 - 1) * 100 only comes close to 2. The 2.0 above
        // converts to exactly 100 and can be compared directly.
        EXPECT_NEAR(markups()[0], 2.0, 1e-9) << "open " << open;
        EXPECT_EQ(markups()[2], 5.0) << "open " << open;
    }
    // The one message is from the refused open; neither later open added another.
    EXPECT_EQ(rec->messages.size(), 1);
}

// Another program reading the file as it opens refuses the commit of the markups' conversion: the
// file fails to load and keeps what it held, and the conversion runs once, at the next open.
TEST(Schema, AMarkupConversionRefusedAtItsCommitRunsOnceLater) {
    TestDatabase db;
    QuorrelDB::AddProject("Box", "", 1, 10, 1.5);
    // Without this row the file looks as if its markups were never converted, so the next open
    // treats 1.5 as a multiplier.
    QuorrelDB::Connection().exec("DELETE FROM app_settings WHERE key = 'markup_percent_migrated'");
    unloadDatabaseForTests();
    // Returns the markup and the number of conversion records as a pair, so both halves of the
    // step are compared at once.
    const auto stored = [&db] {
        SQLite::Database raw(db.path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(
            raw,
            "SELECT (SELECT markup_percentage FROM projects), (SELECT COUNT(*) FROM app_settings "
            "WHERE key = 'markup_percent_migrated')");
        q.executeStep();
        return std::make_pair(q.getColumn(0).getDouble(), q.getColumn(1).getInt());
    };
    PromptsRecorder::Installed rec;
    {
        SQLite::Database reader(db.path().toStdString(), SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        // BEGIN alone takes no lock; the first read does. The statement ends at once, but the open
        // transaction keeps the shared lock, under which another connection can prepare its
        // changes but not commit them to the file.
        SQLite::Statement(reader, "SELECT COUNT(*) FROM projects").executeStep();
        QuorrelDB::OpenDatabase(db.path());
        // Ends the read and drops the lock, so that the opens below can commit.
        reader.exec("COMMIT");
    }
    EXPECT_FALSE(QuorrelDB::DatabaseLoaded());
    EXPECT_EQ(rec->messages, QStringList{"Database load failed: " + QDir::toNativeSeparators(db.path()) +
                                         ": database is locked"});
    // Neither half was kept: the markup is still 1.5 and there is no record.
    EXPECT_EQ(stored(), std::make_pair(1.5, 0));
    for (int open = 0; open < 2; ++open) {
        QuorrelDB::OpenDatabase(db.path());
        ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join("\n").toStdString();
        unloadDatabaseForTests();
        // (1.5 - 1) * 100 = 50, with one record, after the first open and unchanged after the
        // second.
        EXPECT_EQ(stored(), std::make_pair(50.0, 1)) << "open " << open;
    }
}

// Figures that overflow can only come from numbers another program wrote. Such a file used to be
// impossible to open (the price came out NaN, stored as NULL into a NOT NULL column); it opens, those
// projects are priced at 0 and every other project is priced as usual.
TEST(Schema, ProjectsWhoseFiguresOverflowArePricedAtZeroAndTheFileOpens) {
    TestDatabase db;
    QuorrelDB::AddMaterial("Gold leaf", "", "sheet", 1, 5, 0);
    // Projects get ids 1 to 4 in the order they are added, and the updates and expectations below
    // rely on it. A markup of -100 makes the price factor 0, so an infinite cost gives infinity
    // times 0, which is NaN.
    QuorrelDB::AddProject("Hours beyond reason", "", 0, 0, -100);
    QuorrelDB::AddProject("Free sample", "", 0, 0, -100);
    QuorrelDB::AddProjectMaterial(2, 1, 10);
    QuorrelDB::AddProject("Price beyond reason", "", 0, 0, 1e12);
    QuorrelDB::AddProject("Ordinary", "", 2, 10, 50);
    // The oversized figures go in as plain SQL because the store checks its input, as the refused
    // AddProjectMaterial below shows.
    SQLite::Database& conn = QuorrelDB::Connection();
    conn.exec("UPDATE projects SET labor_hours = 1e200, hourly_labor_rate = 1e200 WHERE id = 1");
    // Project 2 uses 10 of this material, and 10 * 1e308 exceeds the largest double, about
    // 1.8e308.
    conn.exec("UPDATE materials SET cost_per_unit = 1e308");
    // Here the cost, 1e300, is still finite. Only the price overflows, since a markup of 1e12
    // percent multiplies it by about 1e10.
    conn.exec("UPDATE projects SET labor_hours = 1e150, hourly_labor_rate = 1e150 WHERE id = 3");
    // Sets wrong totals everywhere, so the figures expected below can only come from recomputing
    // at the next open.
    conn.exec("UPDATE projects SET calculated_cost = 99, final_price = 99");
    unloadDatabaseForTests();

    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(db.path());
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join("\n").toStdString();
    EXPECT_TRUE(rec->messages.isEmpty());
    // Project 4 is the ordinary one: 2 * 10 = 20, plus 50 percent, gives 30. Project 3 has its
    // cost set to 0 as well, although only its price overflowed.
    const QList<QStringList> priced{{"0.0", "0.0"}, {"0.0", "0.0"}, {"0.0", "0.0"}, {"20.0", "30.0"}};
    EXPECT_EQ(queryRows("SELECT calculated_cost, final_price FROM projects ORDER BY id"), priced);

    // Saving such a project stores the same, instead of failing half-way; a line whose own cost
    // overflows is not linked at all.
    EXPECT_NO_THROW(QuorrelDB::OverwriteProject(1, "Hours beyond reason", "", 1e200, 1e200, -100));
    EXPECT_THROW(QuorrelDB::AddProjectMaterial(2, 1, 20), InvalidNumberError);
    // The single line with quantity 10 is the one linked at the start; the refused line of 20 left
    // no trace.
    EXPECT_EQ(queryRows("SELECT quantity_used FROM project_materials"), QList<QStringList>{{"10.0"}});
    EXPECT_EQ(queryRows("SELECT calculated_cost, final_price FROM projects ORDER BY id"), priced);
}

// The engine's refusals leave the store as its own DatabaseError, with SQLite's message and code, from
// every operation: no caller ever needs the engine library to catch them.
TEST(Schema, EveryOperationOnABrokenDatabaseRaisesTheStoresOwnError) {
    TestDatabase db;
    // The tables that hold references are dropped before the ones they refer to, because with
    // foreign keys on SQLite treats dropping a table as deleting its rows first.
    for (const char* table : {"project_materials", "project_tools", "materials", "tools", "projects",
                              "business_profile", "app_settings"}) {
        QuorrelDB::Connection().exec(std::string("DROP TABLE ") + table);
    }
    VectorList list;
    for (const auto& [name, op] : everyStoreOperation(list)) {
        if (std::string(name) == "Connection") continue;  // hands out the connection; reads no table
        try {
            op();
            ADD_FAILURE() << name << " did not raise";
        } catch (const DatabaseError& e) {
            // Only the start is compared, since the table named in the rest depends on which one
            // the operation touches first.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("no such table: "))
                << name << ": " << e.what();
            // A missing table has no finer code, so the extended code equals the plain
            // SQLITE_ERROR.
            EXPECT_EQ(e.extendedCode(), SQLITE_ERROR) << name;
        } catch (const std::exception& e) {
            // Catches, for instance, the engine wrapper's own exception, so a leak is reported
            // under the operation's name and the loop goes on.
            ADD_FAILURE() << name << " raised another type: " << e.what();
        }
    }

    // A constraint keeps its own extended code, so a caller can tell a duplicate from other refusals.
    TestDatabase fresh;
    QuorrelDB::AddMaterial("Oak", "S-1", "board", 1, 1, 1);
    try {
        QuorrelDB::AddMaterial("Pine", "S-1", "board", 1, 1, 1);
        ADD_FAILURE() << "a duplicate SKU was stored";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: materials.sku");
        // The plain code SQLITE_CONSTRAINT is shared by the other constraints too; only the
        // extended code says that it was a UNIQUE one.
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
}
