#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/QuorrelDBTesting.h"
#include "data/StoredNumber.h"

#include <sqlite3.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Steps a fixed query and appends one row of cell texts per result row. Cells hold SQLite's own
// text of each value (NULL as empty text), so every number cell reads back through DoubleFromText.
// Uses the engine directly and hands the list the engine's own UTF-8 texts: this is the hot path of
// lists with a hundred thousand rows.
void fillList(RecordList& list, const char* sql, std::int64_t boundId, bool bindId) {
    SQLite::Database& conn = QuorrelDB::Connection();
    sqlite3* handle = conn.getHandle();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    if (rc != SQLITE_OK) throw QuorrelDB::detail::databaseError(handle);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    if (bindId) sqlite3_bind_int64(raw, 1, boundId);
    std::vector<std::string_view> cells(static_cast<size_t>(sqlite3_column_count(raw)));
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        for (size_t c = 0; c < cells.size(); ++c) cells[c] = columnUtf8(raw, static_cast<int>(c));
        list.addUtf8Row(cells);
    }
    if (rc != SQLITE_DONE) throw QuorrelDB::detail::databaseError(handle);
}

void loadAll(RecordList& list, const std::string& sql) {
    RecordListBulkUpdate bulk(list);
    list.removeAllRows();  // first, so the list is empty even when the query fails
    fillList(list, sql.c_str(), 0, false);
}

void loadLines(std::int64_t projectId, RecordList& list, const std::string& sql) {
    RecordListBulkUpdate bulk(list);
    list.removeAllRows();
    if (projectId == 0) return;  // no project: no query, and no error even without a database
    fillList(list, sql.c_str(), projectId, true);
}

[[noreturn]] void notANumber(const QString& text) {
    throw InvalidNumberError((NumberText::quoted(text) + QStringLiteral(" is not a number.")).toStdString());
}

}  // namespace

namespace QuorrelDB {

void LoadMaterials(RecordList& list) {
    loadAll(list,
            "SELECT id, name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials ORDER BY name");
}

// A figure worked out from a text or a blob that another program wrote into a number column would be
// worked out from the number the text starts with ("12,5" as 12, "abc" as 0): the cell says that it is
// none instead, in the menus' words.
void LoadTools(RecordList& list) {
    static const std::string query = "SELECT id, name, purchase_cost, lifespan_hours, " +
                                     detail::toolRateSql("") + " FROM tools ORDER BY name";
    loadAll(list, query);
}

void LoadProjects(RecordList& list) {
    loadAll(list,
            "SELECT id, name, labor_hours, hourly_labor_rate, markup_percentage, calculated_cost, final_price FROM "
            "projects ORDER BY name");
}

// A line's cost, and a tool's rate, worked out from a text or a blob is none, as in the tools list.
void LoadProjectMaterials(std::int64_t projectId, RecordList& list) {
    static const std::string query =
        "SELECT m.id, m.name, m.sku, m.unit_type, pm.quantity_used, m.cost_per_unit, CASE WHEN " +
        StoredNumber::holdsNoNumberSql({"pm.quantity_used", "m.cost_per_unit"}) +
        " THEN 'not a number' ELSE pm.quantity_used * m.cost_per_unit END AS line_cost "
        "FROM project_materials pm INNER JOIN materials m ON pm.material_id = m.id "
        "WHERE pm.project_id = ? ORDER BY m.name";
    loadLines(projectId, list, query);
}

void LoadProjectTools(std::int64_t projectId, RecordList& list) {
    static const std::string query =
        "SELECT t.id, t.name, pt.hours_used, " + detail::toolRateSql("t.") + ", CASE WHEN " +
        StoredNumber::holdsNoNumberSql({"pt.hours_used", "t.purchase_cost", "t.lifespan_hours"}) +
        " THEN 'not a number' ELSE pt.hours_used * t.hourly_depreciation END AS line_cost "
        "FROM project_tools pt INNER JOIN tools t ON pt.tool_id = t.id "
        "WHERE pt.project_id = ? ORDER BY t.name";
    loadLines(projectId, list, query);
}

std::int64_t SelectedID(const RecordList& list) {
    const int row = list.selectedRowIndex();
    if (row < 0) return 0;
    return IntegerFromText(list.cellText(row, 0));
}

std::int64_t IntegerFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end) notANumber(text);
    return value;
}

// Every number field of every window reads through here, so the size limit on typed numbers holds
// everywhere at once.
double DoubleFromText(const QString& text) {
    return NumberText::readTyped(text);
}

std::int64_t testing::FirstColumnInteger(const char* query) {
    return detail::translateErrors([&]() -> std::int64_t {
        SQLite::Statement stmt(Connection(), query);
        return stmt.executeStep() ? stmt.getColumn(0).getInt64() : 0;
    });
}

namespace detail {

std::string toolRateSql(const char* tool) {
    const std::string purchaseCost = std::string(tool) + "purchase_cost";
    const std::string lifespan = std::string(tool) + "lifespan_hours";
    return "CASE WHEN " + StoredNumber::holdsNoNumberSql({purchaseCost.c_str(), lifespan.c_str()}) +
           " THEN 'not a number' ELSE " + tool + "hourly_depreciation END";
}

}  // namespace detail

}  // namespace QuorrelDB
