#pragma once

// What the documents read and show the same way whatever their format, kept in one place so that
// the PDF, the workbook and the Word file of the same data cannot disagree: the reports' and the
// invoice's queries with the headings of their columns, the titles, the texts a column shows, and the
// names a failure gives a value that no document can hold ("the cost per unit of material 12"). (A
// receipt's lines and totals come from Receipt::read, which the receipt window shares, through
// readReceipt.) Used by the export operations only; nothing outside the export layer sees it.

#include "data/QuorrelDB.h"

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class RecordList;
namespace Receipt {
struct Figures;
struct Line;
}  // namespace Receipt

namespace ExportData {

inline constexpr char kInventoryReportTitle[] = "Inventory Status Report";
inline constexpr char kLowStockReportTitle[] = "Low-Stock Reorder Report";
inline constexpr char kInvoiceTitle[] = "Invoice";
inline constexpr char kReceiptTitle[] = "Receipt";

// How a document shows a column. The PDF and Word documents show a text or a figure as the database's
// own text and an amount of money as "$1,234.50"; the workbooks keep a text as text and every figure
// and amount as a number with its full value.
enum class ColumnKind { Text, Figure, Money };

// A stored number that a column is worked out from without being shown: a tool's rate comes from its
// purchase cost and lifespan. The database would work the rate out of the first digits of a text, or
// make 0 of an infinite lifespan, so the column is refused when one of these holds no number or is not
// finite. Read by its name in the query; a failure names it by its field.
struct SourceColumn {
    const char* name;
    const char* field;
};

// A column of a query as the documents show it: under its heading, read by its name in the query. A
// failure names a value of it by its field ("the cost per unit of material 12"). A figure or an amount
// that holds no number is refused in every format, never shown as its text or as the number at its
// start. A project's figure stored by a costing that could not work it out (`costing`) is refused as
// well, naming the value that stopped the costing: it is stored as 0, which is no figure of the
// project's.
struct DocumentColumn {
    const char* heading;
    const char* name;
    ColumnKind kind;
    const char* field;
    std::span<const SourceColumn> sources = {};
    std::optional<QuorrelDB::ProjectFigure> costing = std::nullopt;
};

// The record a row of a query holds, as a failure names it and the lists show it: a material or a
// project by its id ("material 12"), a line of a project by the id of what it uses and the project's
// ("material 5 in project 3"). Every query a document reads holds the id under `idColumn`, where no
// document shows it.
struct RowRecord {
    const char* noun;
    const char* idColumn;
    std::optional<std::int64_t> projectId;  // the project whose line the row is
};
inline constexpr RowRecord kMaterialRecord = {"material", "id", std::nullopt};
inline constexpr RowRecord kProjectRecord = {"project", "id", std::nullopt};
inline RowRecord materialLineRecord(std::int64_t projectId) {
    return {"material", "material_id", projectId};
}
inline RowRecord toolLineRecord(std::int64_t projectId) {
    return {"tool", "tool_id", projectId};
}

// The materials' columns that several tables show.
inline constexpr DocumentColumn kMaterialColumn = {"Material", "name", ColumnKind::Text, "name"};
inline constexpr DocumentColumn kSkuColumn = {"SKU", "sku", ColumnKind::Text, "SKU"};
inline constexpr DocumentColumn kUnitColumn = {"Unit", "unit_type", ColumnKind::Text, "unit"};
inline constexpr DocumentColumn kCurrentStockColumn = {"Current Stock", "current_stock", ColumnKind::Figure,
                                                       "current stock"};
inline constexpr DocumentColumn kLowAlertColumn = {"Low Alert", "low_stock_alert", ColumnKind::Figure,
                                                   "low-stock alert"};

// The PDF and Word reports, and the low-stock workbook: five columns of every material, or of those at
// or below their alert level.
inline constexpr std::array kReportColumns = {kMaterialColumn, kSkuColumn, kUnitColumn, kCurrentStockColumn,
                                              kLowAlertColumn};
inline constexpr char kInventoryReportQuery[] =
    "SELECT id, name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name";
// A material whose stock or alert level holds no number may or may not be low; it is taken in, to be
// refused by name, rather than left out of the report in silence.
inline constexpr char kLowStockReportQuery[] =
    "SELECT id, name, sku, unit_type, current_stock, low_stock_alert FROM materials WHERE "
    "current_stock <= low_stock_alert OR typeof(current_stock) IN ('text', 'blob') OR "
    "typeof(low_stock_alert) IN ('text', 'blob') ORDER BY name";

// The inventory workbook shows the cost in place of the alert level.
inline constexpr std::array kInventoryWorkbookColumns = {
    kMaterialColumn, kSkuColumn, kUnitColumn,
    DocumentColumn{"Cost Per Unit", "cost_per_unit", ColumnKind::Money, "cost per unit"},
    kCurrentStockColumn};
inline constexpr char kInventoryWorkbookQuery[] =
    "SELECT id, name, sku, unit_type, cost_per_unit, current_stock FROM materials ORDER BY name";

// The invoice: the project's fields in the order shown, the last the price the invoice comes to; then
// its material lines by material name and its tool lines by tool name, each table under its section
// heading. A line's cost is worked out by the query (`line_cost`). Each query takes the project's id.
inline constexpr std::array kInvoiceFields = {
    DocumentColumn{"Project", "name", ColumnKind::Text, "name"},
    DocumentColumn{"Description", "description", ColumnKind::Text, "description"},
    DocumentColumn{"Labor Hours", "labor_hours", ColumnKind::Figure, "number of labor hours"},
    DocumentColumn{"Hourly Rate", "hourly_labor_rate", ColumnKind::Figure, "hourly rate"},
    DocumentColumn{"Calculated Cost",
                   "calculated_cost",
                   ColumnKind::Money,
                   "calculated cost",
                   {},
                   QuorrelDB::ProjectFigure::CalculatedCost},
    DocumentColumn{"Final Price",
                   "final_price",
                   ColumnKind::Money,
                   "final price",
                   {},
                   QuorrelDB::ProjectFigure::FinalPrice},
};
inline constexpr DocumentColumn kFinalPriceField = kInvoiceFields.back();
inline constexpr char kInvoiceProjectQuery[] =
    "SELECT id, name, description, labor_hours, hourly_labor_rate, calculated_cost, "
    "final_price FROM projects WHERE id = ?";

inline constexpr DocumentColumn kLineCostColumn = {"Line Cost", "line_cost", ColumnKind::Money, "line cost"};

inline constexpr char kMaterialLinesHeading[] = "Materials";
inline constexpr std::array kMaterialLineColumns = {
    kMaterialColumn,
    kSkuColumn,
    kUnitColumn,
    DocumentColumn{"Quantity", "quantity_used", ColumnKind::Figure, "quantity"},
    DocumentColumn{"Unit Cost", "cost_per_unit", ColumnKind::Money, "unit cost"},
    kLineCostColumn,
};
inline constexpr char kMaterialLinesQuery[] =
    "SELECT pm.material_id, m.name, m.sku, m.unit_type, pm.quantity_used, m.cost_per_unit, "
    "(pm.quantity_used * m.cost_per_unit) AS line_cost FROM project_materials pm INNER JOIN materials m "
    "ON pm.material_id = m.id WHERE pm.project_id = ? ORDER BY m.name";

inline constexpr char kToolLinesHeading[] = "Tools";
inline constexpr std::array kRateSources = {SourceColumn{"purchase_cost", "purchase cost"},
                                            SourceColumn{"lifespan_hours", "lifespan in hours"}};
inline constexpr std::array kToolLineColumns = {
    DocumentColumn{"Tool", "name", ColumnKind::Text, "name"},
    DocumentColumn{"Hours", "hours_used", ColumnKind::Figure, "number of hours"},
    DocumentColumn{"Rate", "hourly_depreciation", ColumnKind::Money, "rate", kRateSources},
    kLineCostColumn,
};
inline constexpr char kToolLinesQuery[] =
    "SELECT pt.tool_id, t.name, pt.hours_used, t.hourly_depreciation, (pt.hours_used * "
    "t.hourly_depreciation) AS line_cost, t.purchase_cost, t.lifespan_hours FROM project_tools pt "
    "INNER JOIN tools t ON pt.tool_id = t.id WHERE pt.project_id = ? ORDER BY t.name";

// The receipt's table; its lines come from the receipt window's rows (Receipt::read), not from a query.
// A failure names a value of a line by the field under its heading ("the unit price on line 3 of the
// receipt").
inline constexpr std::array<const char*, 4> kReceiptHeadings = {"Project", "Unit Price", "Units", "Total"};
inline constexpr std::array<const char*, 4> kReceiptLineFields = {"project name", "unit price",
                                                                  "number of units", "line total"};

// The business profile's texts at the head of every document, as a failure names them.
inline constexpr char kBusinessNameSubject[] = "the business name";
inline constexpr char kBusinessAddressSubject[] = "the business address";
inline constexpr char kContactLineSubject[] = "the contact line of the business profile";

// A value that no document can hold, named as the user finds it: "<subject> <predicate>", in the words
// the spreadsheet writer uses for the same refusal ("the cost per unit of material 12 is not a finite
// number (inf)."). The database stores no such value itself; another program can.
class UnwritableValueError : public std::runtime_error {
public:
    UnwritableValueError(const std::string& subject, const std::string& predicate)
        : std::runtime_error(subject + " " + predicate) {}
};

// Refuses a number that is not finite, of the value as `subject` names it.
[[noreturn]] void refuseNonFinite(const std::string& subject, double value);

// Refuses what no document may take from a figure or an amount of the current row: a value that holds
// no number, a source of it that holds none or is not finite, or a project's figure that its costing
// could not work out. Raises UnwritableValueError naming the field and the row's record; a text column
// passes. What is not finite is left to the format, which shows some such figures as they are kept.
void refuseUnusable(const SQLite::Statement& row, int index, const DocumentColumn& column,
                    const RowRecord& record);

// "the cost per unit of material 12", "the quantity of material 5 in project 3": a column of the row's
// record, by its field.
std::string valueSubject(const DocumentColumn& column, const SQLite::Statement& row, const RowRecord& record);
// "the unit price on line 3 of the receipt": the field of kReceiptLineFields at `column`, on the line at
// `position` (from 0) of the receipt's lines.
std::string receiptLineSubject(std::size_t column, std::size_t position);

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

// The text the PDF and Word documents show of a column of the current row, read by its name: the
// database's own text, or money for an amount ("$1,234.50"). An amount that is not finite raises
// UnwritableValueError naming the field and the row's record.
QString fieldText(const SQLite::Statement& row, const DocumentColumn& column, const RowRecord& record);

// fieldText of every column, one a column. `indexes` are those columnIndexes gave for the same columns.
QStringList cellTexts(const SQLite::Statement& row, std::span<const DocumentColumn> columns,
                      std::span<const int> indexes, const RowRecord& record);

// The invoice's six field lines of the current project row, "Project: ..." to "Final Price: ...".
QStringList invoiceFieldTexts(const SQLite::Statement& project);

// A receipt's lines and totals as every document shows them (Receipt::read), refused by line when a
// line's project no longer exists, since no receipt may sell what the workshop no longer makes, or
// when the costing could not work out its price, which is then stored as 0 (the refusal names the
// value that stopped the costing). Raises
// UnwritableValueError, and what Receipt::read raises.
Receipt::Figures readReceipt(const RecordList& items, double salesTaxPercent);

// What the PDF and Word documents show of a receipt: a line's four cells (its position counted from
// 0), and the caption and amount of each total in the order shown. A figure that is not finite raises
// UnwritableValueError naming it.
QStringList receiptLineTexts(const Receipt::Line& line, std::size_t position);
std::array<QStringList, 3> receiptTotalTexts(const Receipt::Figures& receipt);
// The sales-tax caption, "Sales Tax (8.25%)"; a percentage that is not finite is refused by name.
QString receiptTaxCaption(const Receipt::Figures& receipt);

}  // namespace ExportData
