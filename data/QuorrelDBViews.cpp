#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/Savepoint.h"
#include "data/StoredNumber.h"

#include <cmath>

namespace {

std::int64_t count(SQLite::Database& conn, const char* sql) {
    SQLite::Statement query(conn, sql);
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

// Runs a fixed query and turns every row into one value, in the order the rows come.
template <class T, class Read>
std::vector<T> rowsOf(const char* sql, Read read) {
    SQLite::Statement query(QuorrelDB::Connection(), sql);
    std::vector<T> rows;
    while (query.executeStep()) rows.push_back(read(query));
    return rows;
}

}  // namespace

namespace QuorrelDB {

RecordCounts DashboardCounts() {
    return detail::translateErrors([] {
        SQLite::Database& conn = Connection();
        RecordCounts counts;
        counts.materials = count(conn, "SELECT COUNT(*) FROM materials");
        counts.tools = count(conn, "SELECT COUNT(*) FROM tools");
        counts.projects = count(conn, "SELECT COUNT(*) FROM projects");
        counts.lowStock =
            count(conn, "SELECT COUNT(*) FROM materials WHERE current_stock <= low_stock_alert");
        return counts;
    });
}

std::optional<QString> ProjectDescription(std::int64_t projectId) {
    return detail::translateErrors([&]() -> std::optional<QString> {
        SQLite::Statement query(Connection(), "SELECT description FROM projects WHERE id = ?");
        query.bind(1, static_cast<int64_t>(projectId));
        if (!query.executeStep()) return std::nullopt;
        return columnText(query, 0);
    });
}

std::vector<MaterialChoice> MaterialChoices() {
    return detail::translateErrors([] {
        return rowsOf<MaterialChoice>(
            "SELECT id, name, sku, unit_type FROM materials ORDER BY name", [](const SQLite::Statement& row) {
                return MaterialChoice{row.getColumn(0).getInt64(), columnText(row, 1), columnText(row, 2),
                                      columnText(row, 3)};
            });
    });
}

// A rate worked out from a purchase cost or lifespan that holds no number (a text another program
// wrote), which the engine would read as the number it starts with, is none: NaN, which no menu shows
// as an amount.
std::vector<ToolChoice> ToolChoices() {
    return detail::translateErrors([] {
        return rowsOf<ToolChoice>(
            "SELECT id, name, hourly_depreciation, purchase_cost, lifespan_hours FROM tools ORDER BY name",
            [](const SQLite::Statement& row) {
                const bool usable = !StoredNumber::holdsNoNumber(row.getColumn(3)) &&
                                    !StoredNumber::holdsNoNumber(row.getColumn(4));
                return ToolChoice{row.getColumn(0).getInt64(), columnText(row, 1),
                                  usable ? row.getColumn(2).getDouble() : std::nan("")};
            });
    });
}

// A price that does not stand (the costing could not work it out, and stored 0 in its place) is no
// price, and a text in its place is none either: NaN. Of the former, those that would be worked out now
// are told apart.
std::vector<ProjectChoice> ProjectChoices() {
    return detail::translateErrors([] {
        SQLite::Database& conn = Connection();
        // The rows and what stands of their prices, as one state of the file.
        Savepoint read(conn, "project_choices");
        const detail::CostingMarks::Unpriced unpriced = detail::unpricedProjects();
        std::vector<ProjectChoice> choices = rowsOf<ProjectChoice>(
            "SELECT id, name, final_price FROM projects ORDER BY name", [&](const SQLite::Statement& row) {
                const std::int64_t id = row.getColumn(0).getInt64();
                const auto found = unpriced.find(id);
                const bool usable = found == unpriced.end() && !StoredNumber::holdsNoNumber(row.getColumn(2));
                return ProjectChoice{id, columnText(row, 1),
                                     usable ? row.getColumn(2).getDouble() : std::nan(""),
                                     found != unpriced.end() && found->second};
            });
        read.keep();
        return choices;
    });
}

}  // namespace QuorrelDB
