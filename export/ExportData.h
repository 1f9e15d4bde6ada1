#pragma once

// What the documents read and show the same way whatever their format, kept in one place so that
// the PDF, the workbook and the Word file of the same data cannot disagree: the reports' and the
// invoice's queries with the headings of their columns, the titles, and the texts a column shows. (A
// receipt's lines and totals come from Receipt::read, which the receipt window shares.) Used by the
// export operations only; nothing outside the export layer sees it.

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ExportData {

inline constexpr char kInventoryReportTitle[] = "Inventory Status Report";
inline constexpr char kLowStockReportTitle[] = "Low-Stock Reorder Report";
inline constexpr char kInvoiceTitle[] = "Invoice";
inline constexpr char kReceiptTitle[] = "Receipt";

// How a document shows a column. The PDF and Word documents show a text or a figure as the database's
// own text and an amount of money as "$1,234.50"; the workbooks keep a text as text and every figure
// and amount as a number with its full value.
enum class ColumnKind { Text, Figure, Money };

// A column of a query as the documents show it: under its heading, read by its name in the query.
struct DocumentColumn {
    const char* heading;
    const char* name;
    ColumnKind kind;
};

// The materials' columns that several tables show.
inline constexpr DocumentColumn kMaterialColumn = {"Material", "name", ColumnKind::Text};
inline constexpr DocumentColumn kSkuColumn = {"SKU", "sku", ColumnKind::Text};
inline constexpr DocumentColumn kUnitColumn = {"Unit", "unit_type", ColumnKind::Text};
inline constexpr DocumentColumn kCurrentStockColumn = {"Current Stock", "current_stock", ColumnKind::Figure};
inline constexpr DocumentColumn kLowAlertColumn = {"Low Alert", "low_stock_alert", ColumnKind::Figure};

// The PDF and Word reports, and the low-stock workbook: five columns of every material, or of those at
// or below their alert level.
inline constexpr std::array kReportColumns = {kMaterialColumn, kSkuColumn, kUnitColumn, kCurrentStockColumn,
                                              kLowAlertColumn};
inline constexpr char kInventoryReportQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name";
inline constexpr char kLowStockReportQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials WHERE "
    "current_stock <= low_stock_alert ORDER BY name";

// The inventory workbook shows the cost in place of the alert level.
inline constexpr std::array kInventoryWorkbookColumns = {
    kMaterialColumn, kSkuColumn, kUnitColumn,
    DocumentColumn{"Cost Per Unit", "cost_per_unit", ColumnKind::Money}, kCurrentStockColumn};
inline constexpr char kInventoryWorkbookQuery[] =
    "SELECT name, sku, unit_type, cost_per_unit, current_stock FROM materials ORDER BY name";

// The invoice: the project's fields in the order shown, the last the price the invoice comes to; then
// its material lines by material name and its tool lines by tool name, each table under its section
// heading. A line's cost is worked out by the query (`line_cost`). Each query takes the project's id.
inline constexpr std::array kInvoiceFields = {
    DocumentColumn{"Project", "name", ColumnKind::Text},
    DocumentColumn{"Description", "description", ColumnKind::Text},
    DocumentColumn{"Labor Hours", "labor_hours", ColumnKind::Figure},
    DocumentColumn{"Hourly Rate", "hourly_labor_rate", ColumnKind::Figure},
    DocumentColumn{"Calculated Cost", "calculated_cost", ColumnKind::Money},
    DocumentColumn{"Final Price", "final_price", ColumnKind::Money},
};
inline constexpr DocumentColumn kFinalPriceField = kInvoiceFields.back();
inline constexpr char kInvoiceProjectQuery[] =
    "SELECT name, description, labor_hours, hourly_labor_rate, calculated_cost, "
    "final_price FROM projects WHERE id = ?";

inline constexpr DocumentColumn kLineCostColumn = {"Line Cost", "line_cost", ColumnKind::Money};

inline constexpr char kMaterialLinesHeading[] = "Materials";
inline constexpr std::array kMaterialLineColumns = {
    kMaterialColumn,
    kSkuColumn,
    kUnitColumn,
    DocumentColumn{"Quantity", "quantity_used", ColumnKind::Figure},
    DocumentColumn{"Unit Cost", "cost_per_unit", ColumnKind::Money},
    kLineCostColumn,
};
inline constexpr char kMaterialLinesQuery[] =
    "SELECT m.name, m.sku, m.unit_type, pm.quantity_used, m.cost_per_unit, (pm.quantity_used * "
    "m.cost_per_unit) AS line_cost FROM project_materials pm INNER JOIN materials m ON "
    "pm.material_id = m.id WHERE pm.project_id = ? ORDER BY m.name";

inline constexpr char kToolLinesHeading[] = "Tools";
inline constexpr std::array kToolLineColumns = {
    DocumentColumn{"Tool", "name", ColumnKind::Text},
    DocumentColumn{"Hours", "hours_used", ColumnKind::Figure},
    DocumentColumn{"Rate", "hourly_depreciation", ColumnKind::Money},
    kLineCostColumn,
};
inline constexpr char kToolLinesQuery[] =
    "SELECT t.name, pt.hours_used, t.hourly_depreciation, (pt.hours_used * "
    "t.hourly_depreciation) AS line_cost FROM project_tools pt INNER JOIN tools t ON "
    "pt.tool_id = t.id WHERE pt.project_id = ? ORDER BY t.name";

// The receipt's table; its lines come from the receipt window's rows (Receipt::read), not from a query.
inline constexpr std::array<const char*, 4> kReceiptHeadings = {"Project", "Unit Price", "Units", "Total"};

// The invoice's statements on the open database, each bound to the project and not yet stepped.
// Raise the engine's errors.
SQLite::Statement invoiceProject(std::int64_t projectId);
SQLite::Statement invoiceMaterialLines(std::int64_t projectId);
SQLite::Statement invoiceToolLines(std::int64_t projectId);

QStringList headingsOf(std::span<const DocumentColumn> columns);
QStringList headingsOf(std::span<const char* const> headings);

// Where the columns stand in a statement, in the order given; looked up once, not by name for every
// cell. Raises the engine's error for a name the statement does not have.
std::vector<int> columnIndexes(const SQLite::Statement& rows, std::span<const DocumentColumn> columns);

// A column as an amount of money ("$1,234.50").
QString moneyOf(const SQLite::Statement& row, const char* column);

// The texts the PDF and Word documents show of the current row, one a column: the database's own text,
// or money for an amount. `indexes` are those columnIndexes gave for the same columns.
QStringList cellTexts(const SQLite::Statement& row, std::span<const DocumentColumn> columns,
                      std::span<const int> indexes);

// The invoice's six field lines of the current project row, "Project: ..." to "Final Price: ...".
QStringList invoiceFieldTexts(const SQLite::Statement& project);

}  // namespace ExportData
