// The four spreadsheet documents: one worksheet each, the business header block at the top, then the
// document's table. Every amount and quantity is a plain numeric cell with its full value (no number
// format, no rounding), every name and label a text cell.
#include "data/ColumnText.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "export/ExportData.h"
#include "export/ExportFrame.h"
#include "export/ExportManager.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <initializer_list>
#include <span>
#include <vector>

using ExportData::ColumnKind;
using ExportData::DocumentColumn;
using ExportData::RowRecord;

// What sets the two materials workbooks apart; everything else they share.
struct MaterialsWorkbookKind {
    const char* title;
    const char* query;
    std::span<const DocumentColumn> columns;
};

namespace {

constexpr std::uint8_t kThinBorder = 1;

// A value the writer refuses as no cell can hold it is refused again under the name the user knows it
// by. The writer knows it only as "The value" or "The text".
template <class Write>
void naming(const char* subject, Write&& write) {
    try {
        std::forward<Write>(write)();
    } catch (const SpreadsheetCellError& e) {
        throw e.about(subject);
    }
}

const MaterialsWorkbookKind kInventory = {
    ExportData::kInventoryReportTitle,
    ExportData::kInventoryWorkbookQuery,
    ExportData::kInventoryWorkbookColumns,
};

const MaterialsWorkbookKind kLowStock = {
    ExportData::kLowStockReportTitle,
    ExportData::kLowStockReportQuery,
    ExportData::kReportColumns,
};

// A failure of the library's files or of the read-back, as the other formats give a failed write: the
// chosen file and the system's cause where one is known, else what went wrong. Where a working file
// failed, the cause is that file's, and the message says so by its path: the document is not to blame.
FileWriteError workbookFileError(const CheckedDestination& target, const DocumentFile& output,
                                 const SpreadsheetError& e) {
    const QString cause = e.systemError() == 0 ? QString::fromUtf8(e.what())
                                               : systemCause(e.systemError());
    if (!e.failedFile().empty()) {
        const QString file =
            QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(e.failedFile())));
        return fileWriteError(target.shownName(), QStringLiteral("the working file %1: %2").arg(file, cause));
    }
    if (e.systemError() == 0) return fileWriteError(target.shownName(), cause);
    return output.errorFor(e.systemError());
}

// The library writes the file itself, into the frame's new document through the descriptor the frame
// holds (never opening it again by its name), and works in files of its own on the way: in memory where
// it can, and where they fail there, for whatever reason, in the next place, beside the document last
// (SpreadsheetWorkbook::write). The library starts its file afresh each time.
// A failure of the content (a number that is not finite, a text too long for a cell) keeps its own
// words.
template <class Fill>
void writeWorkbook(const CheckedDestination& target, Fill&& fill) {
    DocumentFile output(target);
    try {
        SpreadsheetWorkbook::write(output.libraryPath(), output.libraryDescriptor(), output.folder(), fill);
    } catch (const SpreadsheetError& e) {
        if (!e.isFileFailure()) throw;
        throw workbookFileError(target, output, e);
    }
    output.commit();
}

// Bold and nothing else; made before any other format of a workbook.
SpreadsheetFormat titleFormatOf(SpreadsheetWorkbook& workbook) {
    SpreadsheetFormat format = workbook.addFormat();
    format.setBold(true);
    return format;
}

// The formats of a document that ends in totals (the invoice and the receipt), made in the order both
// have always made them; `bordered` is ExportManager::BorderedSheetFormat.
struct TotalledFormats {
    SpreadsheetFormat title, heading, data, totals;
};

TotalledFormats totalledFormatsOf(SpreadsheetWorkbook& workbook,
                                  SpreadsheetFormat (*bordered)(SpreadsheetWorkbook&, bool)) {
    SpreadsheetFormat title = titleFormatOf(workbook);
    SpreadsheetFormat heading = bordered(workbook, true);
    SpreadsheetFormat data = bordered(workbook, false);
    return {title, heading, data, bordered(workbook, true)};
}

// Column `index` of the current row as a cell: a text as the database's own text of the value (NULL as
// empty), a figure or an amount as a number (NULL as 0). A figure that holds no number, or that the
// costing could not work out, is refused by its field and the row's record, and so is a value that no
// cell can hold.
void writeColumn(SpreadsheetSheet& sheet, std::uint16_t column, std::uint32_t row,
                 const SQLite::Statement& rows, int index, const DocumentColumn& shown,
                 const SpreadsheetFormat& format, const RowRecord& record) {
    ExportData::refuseUnusable(rows, index, shown, record);
    const SQLite::Column value = rows.getColumn(index);
    try {
        if (shown.kind == ColumnKind::Text) {
            const std::string_view text = columnUtf8(value);
            sheet.writeText(column, row, text.data(), text.size(), &format);
        } else {
            sheet.writeNumber(column, row, value.getDouble(), &format);
        }
    } catch (const SpreadsheetCellError& e) {
        throw e.about(ExportData::valueSubject(shown, rows, record));
    }
}

// The columns of the current row across a sheet row from column 0. `indexes` are those that
// ExportData::columnIndexes gave for the same columns.
void writeColumns(SpreadsheetSheet& sheet, std::uint32_t row, const SQLite::Statement& rows,
                  std::span<const DocumentColumn> columns, std::span<const int> indexes,
                  const SpreadsheetFormat& format, const RowRecord& record) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        writeColumn(sheet, static_cast<std::uint16_t>(i), row, rows, indexes[i], columns[i], format, record);
    }
}

// Every row the statement still gives, one sheet row each from `row` down; returns the row below them.
std::uint32_t writeQueryRows(SpreadsheetSheet& sheet, std::uint32_t row, SQLite::Statement& rows,
                             std::span<const DocumentColumn> columns, const RowRecord& record,
                             const SpreadsheetFormat& format) {
    const std::vector<int> indexes = ExportData::columnIndexes(rows, columns);
    while (rows.executeStep()) writeColumns(sheet, row++, rows, columns, indexes, format, record);
    return row;
}

// Texts across a row from column 0.
void writeRowTexts(SpreadsheetSheet& sheet, std::uint32_t row, const QStringList& texts,
                   const SpreadsheetFormat& format) {
    std::uint16_t column = 0;
    for (const QString& text : texts) sheet.writeText(column++, row, text, &format);
}

void setColumnWidths(SpreadsheetSheet& sheet, std::initializer_list<double> widths) {
    std::uint16_t column = 0;
    for (const double width : widths) sheet.setColumnWidth(column++, width);
}

// An invoice's label and value row under "Field" and "Value".
void writeField(SpreadsheetSheet& sheet, std::uint32_t row, const DocumentColumn& field,
                const SQLite::Statement& project, const SpreadsheetFormat& format) {
    sheet.writeText(0, row, QString::fromLatin1(field.heading), &format);
    writeColumn(sheet, 1, row, project, project.getColumnIndex(field.name), field, format,
                ExportData::kProjectRecord);
}

// A receipt's line across a row: its project, unit price, units and line total. `position` counts the
// lines from 0.
void writeReceiptLine(SpreadsheetSheet& sheet, std::uint32_t row, const Receipt::Line& line,
                      std::size_t position, const SpreadsheetFormat& format) {
    std::uint16_t column = 0;
    try {
        sheet.writeText(column, row, line.project, &format);
        for (const double figure : {line.unitPrice, line.units, line.lineTotal}) {
            sheet.writeNumber(++column, row, figure, &format);
        }
    } catch (const SpreadsheetCellError& e) {
        throw e.about(ExportData::receiptLineSubject(column, position));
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
    naming(ExportData::kBusinessNameSubject,
           [&] { sheet.writeText(0, 0, QuorrelDB::BusinessName(), &titleFormat); });
    naming(ExportData::kBusinessAddressSubject, [&] { sheet.writeText(0, 1, QuorrelDB::BusinessAddress()); });
    naming(ExportData::kContactLineSubject, [&] { sheet.writeText(0, 2, QuorrelDB::BusinessContactLine()); });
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
    writeWorkbook(PrepareDestination(destination), [&](SpreadsheetWorkbook& workbook) {
        SpreadsheetSheet sheet = workbook.addWorksheet();
        const SpreadsheetFormat titleFormat = titleFormatOf(workbook);
        const SpreadsheetFormat heading = BorderedSheetFormat(workbook, true);
        const SpreadsheetFormat data = BorderedSheetFormat(workbook, false);
        const std::uint32_t top = WriteSheetHeader(sheet, QString::fromLatin1(kind.title), titleFormat);
        setColumnWidths(sheet, {28, 16, 14, 16, 16});
        writeRowTexts(sheet, top, ExportData::headingsOf(kind.columns), heading);

        SQLite::Statement rows(QuorrelDB::Connection(), kind.query);
        writeQueryRows(sheet, top + 1, rows, kind.columns, ExportData::kMaterialRecord, data);
    });
}

void ExportManager::ExportInventoryStatusXLSX(const QString& destination) {
    runExport(QStringLiteral("XLSX inventory export failed: "), destination,
              [&] { WriteMaterialsXLSX(kInventory, destination); });
}

void ExportManager::ExportLowStockXLSX(const QString& destination) {
    runExport(QStringLiteral("XLSX low-stock export failed: "), destination,
              [&] { WriteMaterialsXLSX(kLowStock, destination); });
}

void ExportManager::ExportInvoiceXLSX(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("XLSX invoice export failed: "), destination, [&] {
        SQLite::Statement project = ExportData::invoiceProject(projectId);
        // No such project: nothing to write, and whatever is at the destination stays.
        if (!project.executeStep()) return;

        writeWorkbook(PrepareDestination(destination), [&](SpreadsheetWorkbook& workbook) {
            SpreadsheetSheet sheet = workbook.addWorksheet();
            const auto [titleFormat, heading, data, totals] =
                totalledFormatsOf(workbook, &BorderedSheetFormat);
            const std::uint32_t top =
                WriteSheetHeader(sheet, QString::fromLatin1(ExportData::kInvoiceTitle), titleFormat);
            setColumnWidths(sheet, {24, 40});

            writeRowTexts(sheet, top, {QStringLiteral("Field"), QStringLiteral("Value")}, heading);
            std::uint32_t row = top + 1;
            for (const DocumentColumn& field : ExportData::kInvoiceFields) {
                // The final price in bold, as a receipt's totals are.
                const bool last = &field == &ExportData::kInvoiceFields.back();
                writeField(sheet, row++, field, project, last ? totals : data);
            }

            // Two empty rows before each section.
            row += 2;
            sheet.writeText(0, row++, QString::fromLatin1(ExportData::kMaterialLinesHeading), &titleFormat);
            writeRowTexts(sheet, row++, ExportData::headingsOf(ExportData::kMaterialLineColumns), heading);
            SQLite::Statement materials = ExportData::invoiceMaterialLines(projectId);
            row = writeQueryRows(sheet, row, materials, ExportData::kMaterialLineColumns,
                                 ExportData::materialLineRecord(projectId), data);

            row += 2;
            sheet.writeText(0, row++, QString::fromLatin1(ExportData::kToolLinesHeading), &titleFormat);
            writeRowTexts(sheet, row++, ExportData::headingsOf(ExportData::kToolLineColumns), heading);
            SQLite::Statement tools = ExportData::invoiceToolLines(projectId);
            writeQueryRows(sheet, row, tools, ExportData::kToolLineColumns,
                           ExportData::toolLineRecord(projectId), data);
        });
    });
}

bool ExportManager::ExportReceiptXLSX(const RecordList& items, double salesTaxPercent,
                                      const QString& destination) {
    return runExport(QStringLiteral("XLSX receipt export failed: "), destination, [&] {
        writeWorkbook(PrepareDestination(destination), [&](SpreadsheetWorkbook& workbook) {
            SpreadsheetSheet sheet = workbook.addWorksheet();
            const auto [titleFormat, heading, data, totals] =
                totalledFormatsOf(workbook, &BorderedSheetFormat);
            const std::uint32_t top =
                WriteSheetHeader(sheet, QString::fromLatin1(ExportData::kReceiptTitle), titleFormat);
            setColumnWidths(sheet, {36, 14, 12, 14});
            writeRowTexts(sheet, top, ExportData::headingsOf(ExportData::kReceiptHeadings), heading);

            const Receipt::Figures receipt = ExportData::readReceipt(items, salesTaxPercent);
            std::uint32_t row = top + 1;
            for (std::size_t i = 0; i < receipt.lines.size(); ++i) {
                writeReceiptLine(sheet, row++, receipt.lines[i], i, data);
            }

            row += 1;  // one empty row before the totals
            sheet.writeText(0, row, QString::fromLatin1(Receipt::kSubtotalCaption), &totals);
            naming(Receipt::kSubtotalSubject,
                   [&] { sheet.writeNumber(1, row++, receipt.subtotal, &totals); });
            sheet.writeText(0, row, ExportData::receiptTaxCaption(receipt), &totals);
            naming(Receipt::kTaxSubject, [&] { sheet.writeNumber(1, row++, receipt.tax, &totals); });
            sheet.writeText(0, row, QString::fromLatin1(Receipt::kTotalCaption), &totals);
            naming(Receipt::kTotalSubject, [&] { sheet.writeNumber(1, row, receipt.total, &totals); });
        });
    });
}
