#pragma once

// A workshop whose project the costing could not price when the file was opened, and the ways the
// costing tests look at it: its stored figures, what the store says of them, and the file as another
// connection reads it.

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace costing_test {

using QuorrelDB::ProjectFigure;

struct Figures {
    double cost, price;
    bool priceWorkedOut;
    bool operator==(const Figures&) const = default;
};

inline void PrintTo(const Figures& f, std::ostream* os) {
    *os << "{" << f.cost << ", " << f.price << ", " << f.priceWorkedOut << "}";
}

inline Figures figuresOf(std::int64_t projectId) {
    SQLite::Statement q(QuorrelDB::Connection(),
                        "SELECT calculated_cost, final_price FROM projects WHERE id = ?");
    q.bind(1, static_cast<int64_t>(projectId));
    EXPECT_TRUE(q.executeStep());
    return {q.getColumn(0).getDouble(), q.getColumn(1).getDouble(),
            QuorrelDB::testing::ProjectFigureWorkedOut(projectId, ProjectFigure::FinalPrice)};
}

inline const Figures kUnpriced = {0, 0, false};
inline const Figures kMended = {73.5, 91.875, true};  // Box with Oak at 12.5

// Box (project 1): 3 of Oak at 2, 2 hours of Saw at 3 an hour, 1 labour hour at 30 and a markup of 25.
// Oak's cost is "12,5" when the file is opened, so Box is not priced; then the user mends it to 12.5.
inline void openWithBoxUnpriced(const TestDatabase& db) {
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddTool("Saw", 300, 100);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 3);
    QuorrelDB::AddProjectTool(1, 1, 2);
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    unloadDatabaseForTests();
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(db.path());
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    ASSERT_EQ(figuresOf(1), kUnpriced);
    QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 12.5, 10, 1);
}

inline std::string priceRefusal() {
    return QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::FinalPrice).value_or("");
}

inline const std::string kOutOfDate =
    "was not worked out when project 1 was last priced, and the values it is worked out from have changed "
    "since: save project 1 to price it anew.";

inline double sellable() {
    return QuorrelDB::SellableFinalPrice(1);
}

inline bool inAutocommit() {
    return sqlite3_get_autocommit(QuorrelDB::Connection().getHandle()) != 0;
}

// Another program reading the file, as a backup tool or a database viewer does: a read transaction on
// a connection of its own, which makes the engine refuse every commit of ours while it lasts.
class Reader {
public:
    explicit Reader(const QString& path) : file_(path.toStdString(), SQLite::OPEN_READONLY) {
        file_.exec("BEGIN");
        SQLite::Statement count(file_, "SELECT count(*) FROM projects");
        count.executeStep();
    }
    void finish() { file_.exec("COMMIT"); }

private:
    SQLite::Database file_;
};

// Another program writes the file and commits, leaving it as it was; raises the engine's error where
// the commit is refused, as it is while this connection holds a lock on the file.
inline void anotherProgramCommits(const QString& path) {
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    other.exec(
        "BEGIN IMMEDIATE; INSERT INTO app_settings (key, value) VALUES ('probe', ''); "
        "DELETE FROM app_settings WHERE key = 'probe'; COMMIT");
}

// Every row of every table, as a connection of its own reads the file.
inline std::string fileContents(const QString& path) {
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    std::string contents;
    SQLite::Statement tables(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        contents += table + ":";
        SQLite::Statement rows(file, "SELECT * FROM " + table);
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i) contents += " " + rows.getColumn(i).getString();
            contents += ";";
        }
        contents += "\n";
    }
    return contents;
}

}  // namespace costing_test
