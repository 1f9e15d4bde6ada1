// The four spreadsheet documents: one worksheet each, the business header block at the top, then the
// document's table. Every amount and quantity is a plain numeric cell with its full value (no number
// format, no rounding), every name and label a text cell.
#include "data/ColumnText.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "export/ExportData.h"
#include "export/ExportFrame.h"
#include "export/ExportManager.h"
#include "export/SpreadsheetWriter.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QColor>
#include <QFileInfo>

#include <initializer_list>

// What sets the two materials workbooks apart; everything else they share.
struct MaterialsWorkbookKind {
    const char* title;
    const char* query;
    const char* thirdHeading;
    const char* fourthHeading;
    const char* thirdColumn;  // numeric columns of the query, read by name
    const char* fourthColumn;
};

namespace {

constexpr std::uint8_t kThinBorder = 1;

const MaterialsWorkbookKind kInventory = {
    ExportData::kInventoryReportTitle,
    "SELECT name, sku, unit_type, cost_per_unit, current_stock FROM materials ORDER BY name",
    "Cost Per Unit",
    "Current Stock",
    "cost_per_unit",
    "current_stock",
};

const MaterialsWorkbookKind kLowStock = {
    ExportData::kLowStockReportTitle,
    ExportData::kLowStockReportQuery,
    "Current Stock",
    "Low Alert",
    "current_stock",
    "low_stock_alert",
};

// The library writes the file itself, into the frame's new document. A failure of the system on the
// way names the chosen file and the system's cause, as the other formats do.
void finishWorkbook(SpreadsheetWorkbook& workbook, DocumentFile& output) {
    try {
        workbook.close();
    } catch (const SpreadsheetError& e) {
        if (e.systemError() != 0) throw output.errorFor(e.systemError());
        throw;
    }
    output.commit();
}

// Bold and nothing else; made before any other format of a workbook.
SpreadsheetFormat titleFormatOf(SpreadsheetWorkbook& workbook) {
    SpreadsheetFormat format = workbook.addFormat();
    format.setBold(true);
    return format;
}

// A column of the current row as a text cell: the database's own text of the value (NULL as empty).
void writeColumnText(SpreadsheetSheet& sheet, std::uint16_t column, std::uint32_t row,
                     const SQLite::Column& value, const SpreadsheetFormat& format) {
    const std::string_view text = columnUtf8(value);
    sheet.writeText(column, row, text.data(), text.size(), &format);
}

void writeColumnNumber(SpreadsheetSheet& sheet, std::uint16_t column, std::uint32_t row,
                       const SQLite::Column& value, const SpreadsheetFormat& format) {
    sheet.writeNumber(column, row, value.getDouble(), &format);
}

// Texts across a row from column 0.
void writeRowTexts(SpreadsheetSheet& sheet, std::uint32_t row, std::initializer_list<const char*> texts,
                   const SpreadsheetFormat& format) {
    std::uint16_t column = 0;
    for (const char* text : texts) sheet.writeText(column++, row, QString::fromLatin1(text), &format);
}

void setColumnWidths(SpreadsheetSheet& sheet, std::initializer_list<double> widths) {
    std::uint16_t column = 0;
    for (const double width : widths) sheet.setColumnWidth(column++, width);
}

// The invoice's label and value rows under "Field" and "Value".
void writeField(SpreadsheetSheet& sheet, std::uint32_t row, const char* label, const SQLite::Column& value,
                bool numeric, const SpreadsheetFormat& format) {
    sheet.writeText(0, row, QString::fromLatin1(label), &format);
    if (numeric) {
        writeColumnNumber(sheet, 1, row, value, format);
    } else {
        writeColumnText(sheet, 1, row, value, format);
    }
}

}  // namespace

SpreadsheetFormat ExportManager::BorderedSheetFormat(SpreadsheetWorkbook& workbook, bool bold) {
    SpreadsheetFormat format = workbook.addFormat();
    format.setBold(bold);
    format.setBorder(kThinBorder);
    format.setBorderColor(QColor::fromHsvF(0.0f, 0.0f, 0.55f));  // 140, 140, 140
    return format;
}

std::uint32_t ExportManager::WriteSheetHeader(SpreadsheetSheet& sheet, const QString& title,
                                              const SpreadsheetFormat& titleFormat) {
    sheet.writeText(0, 0, QuorrelDB::BusinessName(), &titleFormat);
    sheet.writeText(0, 1, QuorrelDB::BusinessAddress());
    sheet.writeText(0, 2, QuorrelDB::BusinessContactLine());
    sheet.writeText(0, 4, title, &titleFormat);
    const QByteArray logo = QuorrelDB::BusinessLogoData();
    // Bytes that do not decode as a picture are left out without a word; the decoded picture serves
    // only as that test, and the stored bytes go into the workbook unchanged.
    if (!logo.isEmpty() && !QuorrelDB::BusinessLogoPicture().isNull()) {
        sheet.insertPicture(7, 0, logo, SpreadsheetPictureOptions{10, 4, 0.5, 0.5});
    }
    return 6;
}

void ExportManager::WriteMaterialsXLSX(const MaterialsWorkbookKind& kind, const QString& destination) {
    DocumentFile output(PrepareDestination(destination));
    SpreadsheetWorkbook workbook(output.libraryPath(), output.folder());
    SpreadsheetSheet sheet = workbook.addWorksheet();
    const SpreadsheetFormat titleFormat = titleFormatOf(workbook);
    const SpreadsheetFormat heading = BorderedSheetFormat(workbook, true);
    const SpreadsheetFormat data = BorderedSheetFormat(workbook, false);
    const std::uint32_t top = WriteSheetHeader(sheet, QString::fromLatin1(kind.title), titleFormat);
    setColumnWidths(sheet, {28, 16, 14, 16, 16});
    writeRowTexts(sheet, top, {"Material", "SKU", "Unit", kind.thirdHeading, kind.fourthHeading}, heading);

    SQLite::Statement rows(QuorrelDB::Connection(), kind.query);
    const int name = rows.getColumnIndex("name");
    const int sku = rows.getColumnIndex("sku");
    const int unit = rows.getColumnIndex("unit_type");
    const int third = rows.getColumnIndex(kind.thirdColumn);
    const int fourth = rows.getColumnIndex(kind.fourthColumn);
    std::uint32_t row = top + 1;
    while (rows.executeStep()) {
        writeColumnText(sheet, 0, row, rows.getColumn(name), data);
        writeColumnText(sheet, 1, row, rows.getColumn(sku), data);
        writeColumnText(sheet, 2, row, rows.getColumn(unit), data);
        writeColumnNumber(sheet, 3, row, rows.getColumn(third), data);
        writeColumnNumber(sheet, 4, row, rows.getColumn(fourth), data);
        ++row;
    }
    finishWorkbook(workbook, output);
}

void ExportManager::ExportInventoryStatusXLSX(const QString& destination) {
    runExport(QStringLiteral("XLSX inventory export failed: "),
              [&] { WriteMaterialsXLSX(kInventory, destination); });
}

void ExportManager::ExportLowStockXLSX(const QString& destination) {
    runExport(QStringLiteral("XLSX low-stock export failed: "),
              [&] { WriteMaterialsXLSX(kLowStock, destination); });
}

void ExportManager::ExportInvoiceXLSX(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("XLSX invoice export failed: "), [&] {
        SQLite::Statement project = ExportData::invoiceProject(projectId);
        // No such project: nothing to write, and whatever is at the destination stays.
        if (!project.executeStep()) return;

        DocumentFile output(PrepareDestination(destination));
        SpreadsheetWorkbook workbook(output.libraryPath(), output.folder());
        SpreadsheetSheet sheet = workbook.addWorksheet();
        const SpreadsheetFormat titleFormat = titleFormatOf(workbook);
        const SpreadsheetFormat heading = BorderedSheetFormat(workbook, true);
        const SpreadsheetFormat data = BorderedSheetFormat(workbook, false);
        const SpreadsheetFormat totals = BorderedSheetFormat(workbook, true);
        const std::uint32_t top = WriteSheetHeader(sheet, QStringLiteral("Invoice"), titleFormat);
        setColumnWidths(sheet, {24, 40});

        writeRowTexts(sheet, top, {"Field", "Value"}, heading);
        writeField(sheet, top + 1, "Project", project.getColumn("name"), false, data);
        writeField(sheet, top + 2, "Description", project.getColumn("description"), false, data);
        writeField(sheet, top + 3, "Labor Hours", project.getColumn("labor_hours"), true, data);
        writeField(sheet, top + 4, "Hourly Rate", project.getColumn("hourly_labor_rate"), true, data);
        writeField(sheet, top + 5, "Calculated Cost", project.getColumn("calculated_cost"), true, data);
        writeField(sheet, top + 6, "Final Price", project.getColumn("final_price"), true, totals);

        // Two empty rows before each section.
        std::uint32_t row = top + 9;
        sheet.writeText(0, row++, QStringLiteral("Materials"), &titleFormat);
        writeRowTexts(sheet, row++, {"Material", "SKU", "Unit", "Quantity", "Unit Cost", "Line Cost"},
                      heading);
        SQLite::Statement materials = ExportData::invoiceMaterialLines(projectId);
        while (materials.executeStep()) {
            writeColumnText(sheet, 0, row, materials.getColumn("name"), data);
            writeColumnText(sheet, 1, row, materials.getColumn("sku"), data);
            writeColumnText(sheet, 2, row, materials.getColumn("unit_type"), data);
            writeColumnNumber(sheet, 3, row, materials.getColumn("quantity_used"), data);
            writeColumnNumber(sheet, 4, row, materials.getColumn("cost_per_unit"), data);
            writeColumnNumber(sheet, 5, row, materials.getColumn("line_cost"), data);
            ++row;
        }

        row += 2;
        sheet.writeText(0, row++, QStringLiteral("Tools"), &titleFormat);
        writeRowTexts(sheet, row++, {"Tool", "Hours", "Rate", "Line Cost"}, heading);
        SQLite::Statement tools = ExportData::invoiceToolLines(projectId);
        while (tools.executeStep()) {
            writeColumnText(sheet, 0, row, tools.getColumn("name"), data);
            writeColumnNumber(sheet, 1, row, tools.getColumn("hours_used"), data);
            writeColumnNumber(sheet, 2, row, tools.getColumn("hourly_depreciation"), data);
            writeColumnNumber(sheet, 3, row, tools.getColumn("line_cost"), data);
            ++row;
        }
        finishWorkbook(workbook, output);
    });
}

bool ExportManager::ExportReceiptXLSX(const RecordList& items, double salesTaxPercent,
                                      const QString& destination) {
    return runExport(QStringLiteral("XLSX receipt export failed: "), [&] {
        DocumentFile output(PrepareDestination(destination));
        SpreadsheetWorkbook workbook(output.libraryPath(), output.folder());
        SpreadsheetSheet sheet = workbook.addWorksheet();
        const SpreadsheetFormat titleFormat = titleFormatOf(workbook);
        const SpreadsheetFormat heading = BorderedSheetFormat(workbook, true);
        const SpreadsheetFormat data = BorderedSheetFormat(workbook, false);
        const SpreadsheetFormat totals = BorderedSheetFormat(workbook, true);
        const std::uint32_t top = WriteSheetHeader(sheet, QStringLiteral("Receipt"), titleFormat);
        setColumnWidths(sheet, {36, 14, 12, 14});
        writeRowTexts(sheet, top, {"Project", "Unit Price", "Units", "Total"}, heading);

        const Receipt::Figures receipt = Receipt::read(items, salesTaxPercent);
        std::uint32_t row = top + 1;
        for (const Receipt::Line& line : receipt.lines) {
            sheet.writeText(0, row, line.project, &data);
            sheet.writeNumber(1, row, line.unitPrice, &data);
            sheet.writeNumber(2, row, line.units, &data);
            sheet.writeNumber(3, row, line.lineTotal, &data);
            ++row;
        }

        row += 1;  // one empty row before the totals
        sheet.writeText(0, row, QString::fromLatin1(Receipt::kSubtotalCaption), &totals);
        sheet.writeNumber(1, row++, receipt.subtotal, &totals);
        sheet.writeText(0, row, Receipt::taxCaption(receipt.taxPercent), &totals);
        sheet.writeNumber(1, row++, receipt.tax, &totals);
        sheet.writeText(0, row, QString::fromLatin1(Receipt::kTotalCaption), &totals);
        sheet.writeNumber(1, row, receipt.total, &totals);
        finishWorkbook(workbook, output);
    });
}
