#pragma once

// What the documents read and work out the same way whatever their format, kept in one place so that
// the PDF, the workbook and the Word file of the same data cannot disagree: the reports' and the
// invoice's queries and titles, and the texts of the invoice's lines. (A receipt's figures come from
// Receipt::read, which the receipt window shares.) Used by the export operations only; nothing outside
// the export layer sees it.

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace ExportData {

inline constexpr char kInventoryReportTitle[] = "Inventory Status Report";
inline constexpr char kLowStockReportTitle[] = "Low-Stock Reorder Report";

// The five columns the PDF and Word reports show, of every material or of those at or below their
// alert level. (The inventory workbook shows other columns and has its own query.)
inline constexpr char kInventoryReportQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name";
inline constexpr char kLowStockReportQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials WHERE "
    "current_stock <= low_stock_alert ORDER BY name";

// Where the report's five columns stand in a statement of either report query, in the order shown;
// looked up once, not by name for every cell.
std::array<int, 5> reportColumns(const SQLite::Statement& rows);

// The invoice's statements on the open database, each bound to the project and not yet stepped: the
// project's own row; its material lines by material name; its tool lines by tool name. A line's cost
// is worked out by the query (`line_cost`). Raise the engine's errors.
SQLite::Statement invoiceProject(std::int64_t projectId);
SQLite::Statement invoiceMaterialLines(std::int64_t projectId);
SQLite::Statement invoiceToolLines(std::int64_t projectId);

// A column as an amount of money ("$1,234.50").
QString moneyOf(const SQLite::Statement& row, const char* column);

// The invoice's six field lines of the current project row, "Project: ..." to "Final Price: ...".
QStringList invoiceFieldTexts(const SQLite::Statement& project);
// The cell texts of the current line: material, SKU, unit, quantity, unit cost, line cost; and tool,
// hours, rate, line cost.
QStringList invoiceMaterialTexts(const SQLite::Statement& line);
QStringList invoiceToolTexts(const SQLite::Statement& line);

}  // namespace ExportData
