#include "export/ExportData.h"

#include "data/ColumnText.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"

#include <SQLiteCpp/Database.h>

namespace ExportData {

namespace {

SQLite::Statement boundToProject(const char* query, std::int64_t projectId) {
    SQLite::Statement statement(QuorrelDB::Connection(), query);
    statement.bind(1, static_cast<int64_t>(projectId));
    return statement;
}

}  // namespace

std::array<int, 5> reportColumns(const SQLite::Statement& rows) {
    return {rows.getColumnIndex("name"), rows.getColumnIndex("sku"), rows.getColumnIndex("unit_type"),
            rows.getColumnIndex("current_stock"), rows.getColumnIndex("low_stock_alert")};
}

SQLite::Statement invoiceProject(std::int64_t projectId) {
    return boundToProject(
        "SELECT name, description, labor_hours, hourly_labor_rate, calculated_cost, "
        "final_price FROM projects WHERE id = ?",
        projectId);
}

SQLite::Statement invoiceMaterialLines(std::int64_t projectId) {
    return boundToProject(
        "SELECT m.name, m.sku, m.unit_type, pm.quantity_used, m.cost_per_unit, (pm.quantity_used * "
        "m.cost_per_unit) AS line_cost FROM project_materials pm INNER JOIN materials m ON "
        "pm.material_id = m.id WHERE pm.project_id = ? ORDER BY m.name",
        projectId);
}

SQLite::Statement invoiceToolLines(std::int64_t projectId) {
    return boundToProject(
        "SELECT t.name, pt.hours_used, t.hourly_depreciation, (pt.hours_used * "
        "t.hourly_depreciation) AS line_cost FROM project_tools pt INNER JOIN tools t ON "
        "pt.tool_id = t.id WHERE pt.project_id = ? ORDER BY t.name",
        projectId);
}

QString moneyOf(const SQLite::Statement& row, const char* column) {
    return NumberText::money(row.getColumn(column).getDouble());
}

QStringList invoiceFieldTexts(const SQLite::Statement& project) {
    return {QStringLiteral("Project: ") + columnText(project, "name"),
            QStringLiteral("Description: ") + columnText(project, "description"),
            QStringLiteral("Labor Hours: ") + columnText(project, "labor_hours"),
            QStringLiteral("Hourly Rate: ") + columnText(project, "hourly_labor_rate"),
            QStringLiteral("Calculated Cost: ") + moneyOf(project, "calculated_cost"),
            QStringLiteral("Final Price: ") + moneyOf(project, "final_price")};
}

QStringList invoiceMaterialTexts(const SQLite::Statement& line) {
    return {columnText(line, "name"),          columnText(line, "sku"),        columnText(line, "unit_type"),
            columnText(line, "quantity_used"), moneyOf(line, "cost_per_unit"), moneyOf(line, "line_cost")};
}

QStringList invoiceToolTexts(const SQLite::Statement& line) {
    return {columnText(line, "name"), columnText(line, "hours_used"), moneyOf(line, "hourly_depreciation"),
            moneyOf(line, "line_cost")};
}

}  // namespace ExportData
