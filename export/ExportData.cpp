#include "export/ExportData.h"

#include "data/ColumnText.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/RecordList.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <utility>

namespace ExportData {

namespace {

SQLite::Statement boundToProject(const char* query, std::int64_t projectId) {
    SQLite::Statement statement(QuorrelDB::Connection(), query);
    statement.bind(1, static_cast<int64_t>(projectId));
    return statement;
}

// The reader for the program's own number texts, without the size limit on typed numbers: a line
// total is a product of typed numbers and may lie beyond it.
double receiptCellNumber(const RecordList& items, int row, int column) {
    return NumberText::read(items.cellText(row, column));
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

QString ReceiptFigures::taxCaption() const {
    return QStringLiteral("Sales Tax (") + NumberText::percent(taxPercent) + QStringLiteral("%)");
}

ReceiptFigures readReceipt(const RecordList& items, double salesTaxPercent) {
    ReceiptFigures receipt;
    receipt.taxPercent = salesTaxPercent;
    receipt.lines.reserve(static_cast<std::size_t>(std::max(0, items.rowCount())));
    for (int row = 0; row < items.rowCount(); ++row) {
        ReceiptLine line;
        line.project = items.cellText(row, 1);
        line.unitPrice = receiptCellNumber(items, row, 2);
        line.units = receiptCellNumber(items, row, 3);
        // The line total is taken as the row holds it, unrounded, never worked out again from units
        // and price; only the texts a document shows are rounded.
        line.lineTotal = receiptCellNumber(items, row, 4);
        receipt.subtotal += line.lineTotal;
        receipt.lines.push_back(std::move(line));
    }
    receipt.tax = (salesTaxPercent / 100.0) * receipt.subtotal;
    receipt.total = receipt.subtotal + receipt.tax;
    return receipt;
}

}  // namespace ExportData
