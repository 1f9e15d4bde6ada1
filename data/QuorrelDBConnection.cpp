#include "data/ConnectionTuning.h"
#include "data/CostingMarks.h"
#include "data/FileChecks.h"
#include "data/LockWait.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/QuorrelDBTesting.h"
#include "data/Savepoint.h"

#include "platform/prompts/core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using QuorrelDB::detail::Companions;

// The one connection, and the statements kept for it, which are finalised before it closes.
struct OpenFile {
    OpenFile(const std::string& path, int flags, const Companions& before)
        : connection(path, flags), statements(connection), walBefore(before.wal) {
        QuorrelDB::detail::waitForLocks(connection.getHandle());
        QuorrelDB::detail::holdCheckpointOnClose(connection);
    }
    ~OpenFile() {
        // Once the file is found sound its -wal may be moved in as the connection closes, and then a
        // -wal and -shm that a failed open made go with it, unless another program has the file open.
        // A -wal that stood beside the file before a failed open stays as it was.
        if (opened || (sound && !walBefore))
            QuorrelDB::detail::setCheckpointOnClose(connection.getHandle(), true);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    SQLite::Database connection;
    StatementCache statements;
    bool walBefore;
    bool sound = false;   // the checks found the file sound
    bool opened = false;  // and it was brought up to date
};

// Foreign keys are switched on each time the connection is handed out, as PRAGMA foreign_keys = ON
// would: outside a transaction only, where the engine lets the setting change. The pragma itself is
// not run: it is a statement of its own, and every pragma that sets a flag makes the engine prepare
// every statement of the connection anew at its next run, the kept statements that end a savepoint
// too, which then need memory to roll back, just where memory may have run out. Set to what it holds
// already, the setting leaves every statement as it is.
void switchForeignKeysOn(SQLite::Database& conn) {
    if (sqlite3_get_autocommit(conn.getHandle()) == 0) return;
    int on = 0;
    const int result = sqlite3_db_config(conn.getHandle(), SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
    if (result != SQLITE_OK) throw QuorrelDB::detail::databaseError(conn.getHandle());
}

// Module state: the open file and the file of the last create or open that succeeded.
std::unique_ptr<OpenFile> db;
std::optional<QString> currentFile;

const char* const kSchemaTables[] = {
    "CREATE TABLE IF NOT EXISTS business_profile (id INTEGER PRIMARY KEY CHECK (id = 1), business_name TEXT "
    "NOT "
    "NULL DEFAULT 'Your Business Name', address TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
    "web_address TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', logo_data BLOB NOT NULL DEFAULT "
    "X'', "
    "logo_file_name TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS materials (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, sku "
    "TEXT "
    "UNIQUE, unit_type TEXT NOT NULL, cost_per_unit REAL NOT NULL DEFAULT 0.0, current_stock REAL NOT NULL "
    "DEFAULT "
    "0.0, low_stock_alert REAL DEFAULT 0.0)",
    "CREATE TABLE IF NOT EXISTS tools (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "purchase_cost REAL "
    "NOT NULL DEFAULT 0.0, lifespan_hours INTEGER NOT NULL DEFAULT 1, hourly_depreciation REAL GENERATED "
    "ALWAYS AS "
    "(purchase_cost / lifespan_hours) STORED)",
    "CREATE TABLE IF NOT EXISTS projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "description "
    "TEXT, labor_hours REAL NOT NULL DEFAULT 0.0, hourly_labor_rate REAL NOT NULL DEFAULT 0.0, "
    "markup_percentage "
    "REAL NOT NULL DEFAULT 0.0, calculated_cost REAL NOT NULL DEFAULT 0.0, final_price REAL NOT NULL DEFAULT "
    "0.0)",
    "CREATE TABLE IF NOT EXISTS project_materials (project_id INTEGER, material_id INTEGER, quantity_used "
    "REAL NOT "
    "NULL DEFAULT 0.0, PRIMARY KEY (project_id, material_id), FOREIGN KEY (project_id) REFERENCES "
    "projects(id) ON "
    "DELETE CASCADE, FOREIGN KEY (material_id) REFERENCES materials(id) ON DELETE RESTRICT)",
    "CREATE TABLE IF NOT EXISTS project_tools (project_id INTEGER, tool_id INTEGER, hours_used REAL NOT NULL "
    "DEFAULT 0.0, PRIMARY KEY (project_id, tool_id), FOREIGN KEY (project_id) REFERENCES projects(id) ON "
    "DELETE "
    "CASCADE, FOREIGN KEY (tool_id) REFERENCES tools(id) ON DELETE RESTRICT)",
    "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')",
};

// Adds the two logo columns that databases from before the logo existed lack.
void upgradeLogoColumns(SQLite::Database& conn) {
    bool hasLogoData = false;
    bool hasLogoFileName = false;
    SQLite::Statement info(conn, "PRAGMA table_info(business_profile)");
    while (info.executeStep()) {
        const QString name = columnText(info, "name");
        hasLogoData = hasLogoData || name.compare(QLatin1String("logo_data"), Qt::CaseInsensitive) == 0;
        hasLogoFileName =
            hasLogoFileName || name.compare(QLatin1String("logo_file_name"), Qt::CaseInsensitive) == 0;
    }
    if (!hasLogoData)
        conn.exec("ALTER TABLE business_profile ADD COLUMN logo_data BLOB NOT NULL DEFAULT X''");
    if (!hasLogoFileName) {
        conn.exec("ALTER TABLE business_profile ADD COLUMN logo_file_name TEXT NOT NULL DEFAULT ''");
    }
}

// Markups were once stored as price multipliers (1.0 to 3.0); turn them into percentages, once per
// database. The conversion and the row that records it are kept together or not at all: a conversion
// kept without its record (a full disk or a kill between the two) would convert again at the next
// open and turn a +2 % markup into 100 %. A savepoint does this inside or outside a transaction.
void migrateMarkupsOnce(SQLite::Database& conn) {
    Savepoint migration(conn, "markup_migration");
    bool done = false;
    {
        SQLite::Statement guard(conn, "SELECT value FROM app_settings WHERE key = 'markup_percent_migrated'");
        done = guard.executeStep();
    }
    if (!done) {
        conn.exec(
            "UPDATE projects SET markup_percentage = (markup_percentage - 1.0) * 100.0 WHERE "
            "markup_percentage >= 1.0 AND markup_percentage <= 3.0");
        conn.exec("INSERT INTO app_settings (key, value) VALUES ('markup_percent_migrated', 'true')");
    }
    migration.keep();
}

// Brings the database to the current schema. Raises the first error; nothing is rolled back.
void CreateSchema() {
    SQLite::Database& conn = db->connection;
    conn.exec("DROP TRIGGER IF EXISTS deduct_material_stock");
    for (const char* statement : kSchemaTables) conn.exec(statement);
    upgradeLogoColumns(conn);
    conn.exec(QuorrelDB::detail::kPutBackBusinessProfile);
    migrateMarkupsOnce(conn);
    QuorrelDB::RecalculateAllProjectCosts();
}

void removeFile(const QString& path) {
    QFile file(path);
    if (!file.remove()) throw IOError(file.errorString().toStdString());
}

// Checks the file (FileChecks.h), connects to it, switches foreign keys on and runs the schema step;
// the file becomes current.
// The schema step and the pricing of every project are one transaction: an open that fails anywhere
// leaves the file as it was. It reads before it writes, so it takes the write lock at its begin, where
// it may still wait for another program's.
void connectAndUpgrade(const QString& path, int flags) {
    using namespace QuorrelDB::detail;
    translateErrors([&] {
        db.reset();  // the previous connection goes before the new file is touched
        const std::string file = QFile::encodeName(path).toStdString();
        const Companions before = companionsOf(path);
        // A -journal beside the file may be one a program stopped in a transaction left, and the file
        // may end in a page that program had begun to write: the engine puts the file back from the
        // -journal as it first reads it, and only then does the file's size tell whether it was cut short.
        const bool journalBeside = QFileInfo::exists(path + QStringLiteral("-journal"));
        if (!journalBeside) refuseAFileOfPartPages(path);
        refuseAForeignWal(path);
        try {
            const bool checked = checkWhereNobodyHasItOpen(file, flags, before);
            db = std::make_unique<OpenFile>(file, flags, before);
            if (journalBeside) refuseAFileOfPartPagesOnceRecovered(db->connection, path);
            const OpenCache openCache(db->connection.getHandle());
            // Checked before the in-memory tables are attached: attaching reads the file first, and where
            // that fails the engine names the attached database instead of the file and its cause.
            if (!checked) refuseADamagedFile(db->connection);
            db->sound = true;
            CostingMarks::createTables(db->connection);
            switchForeignKeysOn(db->connection);
            Savepoint upgrade(db->connection, "open_database", Savepoint::Lock::AtBegin);
            CreateSchema();
            upgrade.keep();
            db->opened = true;
        } catch (const SQLite::Exception& e) {
            // The engine calls a -shm it could not map into memory an I/O error; where the system said
            // that memory ran out, so does the open.
            const bool mapFailed = db && e.getExtendedErrorCode() == SQLITE_IOERR_SHMMAP &&
                                   sqlite3_system_errno(db->connection.getHandle()) == ENOMEM;
            db.reset();
            removeMadeCompanions(file, before);
            if (mapFailed) throw databaseError("out of memory", SQLITE_NOMEM);
            throw;
        } catch (...) {
            db.reset();
            removeMadeCompanions(file, before);
            throw;
        }
    });
    currentFile = path;
}

// The file as a message names it: the full path the user chose.
QString chosenFileName(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A create or open that failed, for whatever cause, memory included, leaves no database loaded: the
// connection may have been on the new file already, before that file was found sound or up to date.
void dropFailedConnection(const char* failure, const QString& path, const std::exception& error) {
    db.reset();
    prompts::showMessage(QLatin1String(failure) + chosenFileName(path) + QStringLiteral(": ") +
                         prompts::causeOf(error));
}

// The file the open connection was made to, as the user knows it.
QString connectedFilePath() {
    const QString path = db ? QFile::decodeName(QByteArray::fromStdString(db->connection.getFilename()))
                            : currentFile.value_or(QString());
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

namespace QuorrelDB {

namespace detail {

StatementCache& statementCache(SQLite::Database& conn) {
    if (!db) throw NoDatabaseError();
    if (&conn != &db->connection) throw std::logic_error("statements are kept for the open connection only");
    return db->statements;
}

DatabaseError databaseError(const char* sqliteMessage, int extendedCode) {
    // SQLite only says "attempt to write a readonly database" here, which sends the user looking
    // for file permissions; the file is in fact gone from where it was opened.
    if (extendedCode == SQLITE_READONLY_DBMOVED) {
        return DatabaseError("the database file is no longer at \"" + connectedFilePath().toStdString() +
                                 "\": it was deleted or moved while it was open",
                             extendedCode);
    }
    // In WAL mode a transaction that read the file before another program's commit may not write after
    // it; SQLite calls that "database is locked" too, though no lock is held any more.
    if (extendedCode == SQLITE_BUSY_SNAPSHOT) {
        return DatabaseError("another program changed the file first", extendedCode);
    }
    // SQLite's own words ("out of memory") would be the one message that says it differently.
    if ((extendedCode & 0xff) == SQLITE_NOMEM || extendedCode == SQLITE_IOERR_NOMEM)
        return DatabaseError(prompts::kNotEnoughMemory, extendedCode);
    return DatabaseError(sqliteMessage, extendedCode);
}

DatabaseError databaseError(sqlite3* handle) {
    return databaseError(sqlite3_errmsg(handle), sqlite3_extended_errcode(handle));
}

void bindText(SQLite::Statement& stmt, int index, const QString& text) {
    stmt.bind(index, text.toStdString());
}

void bindBytes(SQLite::Statement& stmt, int index, const QByteArray& bytes) {
    static const char empty = 0;
    stmt.bind(index, bytes.isEmpty() ? static_cast<const void*>(&empty) : bytes.constData(),
              static_cast<int>(bytes.size()));
}

}  // namespace detail

void Initialize() {}

SQLite::Database& Connection() {
    if (!db) {
        Initialize();
        if (!db) throw NoDatabaseError();
    }
    switchForeignKeysOn(db->connection);
    return db->connection;
}

bool DatabaseLoaded() {
    return db != nullptr && currentFile.has_value();
}

QString CurrentDatabaseDisplayName() {
    if (!currentFile) return QStringLiteral("No database loaded");
    return QDir::toNativeSeparators(QFileInfo(*currentFile).absoluteFilePath());
}

QString CurrentDatabasePath() {
    if (!DatabaseLoaded()) return {};
    return QFileInfo(*currentFile).absoluteFilePath();
}

DatabaseNotifier& Notifier() {
    static DatabaseNotifier notifier;
    return notifier;
}

void CreateNewDatabase(const QString& path, bool overwrite) {
    if (path.isEmpty()) return;
    try {
        if (overwrite && QFileInfo::exists(path)) {
            removeFile(path);
            // A leftover rollback journal of the deleted file must never be replayed into the new database.
            const QString journal = path + QStringLiteral("-journal");
            if (QFileInfo::exists(journal)) removeFile(journal);
        }
        const int flags =
            QFileInfo::exists(path) ? SQLite::OPEN_READWRITE : (SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        connectAndUpgrade(path, flags);
    } catch (const std::exception& e) {
        dropFailedConnection("Database creation failed: ", path, e);
    }
    Q_EMIT Notifier().databaseReplaced();
}

void OpenDatabase(const QString& path) {
    if (path.isEmpty()) return;
    try {
        if (!QFileInfo::exists(path)) {
            prompts::showMessage(QStringLiteral("The selected database file does not exist."));
            return;
        }
        // Read-write without the create flag: a file that vanished since the check fails to load
        // instead of quietly becoming a new empty database.
        connectAndUpgrade(path, SQLite::OPEN_READWRITE);
    } catch (const std::exception& e) {
        dropFailedConnection("Database load failed: ", path, e);
    }
    Q_EMIT Notifier().databaseReplaced();
}

namespace testing {

void Unload() {
    db.reset();
    currentFile.reset();
}

}  // namespace testing

}  // namespace QuorrelDB
