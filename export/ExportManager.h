#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace ExportData {
struct DocumentColumn;
struct RowRecord;
}  // namespace ExportData
namespace SQLite {
class Statement;
}

class CheckedDestination;
class PdfPages;
class QPainter;
class RecordList;
class SpreadsheetFormat;
class SpreadsheetSheet;
class SpreadsheetWorkbook;
class WordDocument;
class WordTable;
class WordTableRow;
struct MaterialsWorkbookKind;

// The one way the program writes documents. An export command creates one, calls one operation per
// chosen format with the file chosen for it, and drops it; nothing is kept between calls. Every
// operation reports its own failure in one message box, its prefix, the chosen file and the cause
// ("PDF invoice export failed: /home/ann/Invoice.pdf: ..."), and lets no error out; the receipt
// operations also tell their caller whether the document was written, since the receipt window
// deducts stock only then. A document replaces the chosen file only once it is complete: a failed
// export leaves an old file as it was.
class ExportManager {
public:
    virtual ~ExportManager();

    virtual void ExportInventoryStatusDOCX(const QString& destination);
    virtual void ExportInventoryStatusPDF(const QString& destination);
    virtual void ExportInventoryStatusXLSX(const QString& destination);
    virtual void ExportInvoiceDOCX(std::int64_t projectId, const QString& destination);
    virtual void ExportInvoicePDF(std::int64_t projectId, const QString& destination);
    virtual void ExportInvoiceXLSX(std::int64_t projectId, const QString& destination);
    virtual void ExportLowStockDOCX(const QString& destination);
    virtual void ExportLowStockPDF(const QString& destination);
    virtual void ExportLowStockXLSX(const QString& destination);
    virtual bool ExportReceiptDOCX(const RecordList& items, double salesTaxPercent,
                                   const QString& destination);
    virtual bool ExportReceiptPDF(const RecordList& items, double salesTaxPercent,
                                  const QString& destination);
    virtual bool ExportReceiptXLSX(const RecordList& items, double salesTaxPercent,
                                   const QString& destination);

private:
    // ---- shared by every format (ExportFrame.cpp) ----

    // Resolves the chosen file (links followed) and refuses a folder, anything else that is not a
    // regular file, and the open database. Raises IOError; touches nothing on disk.
    static CheckedDestination PrepareDestination(const QString& destination);

    // ---- PDF (ExportPdf.cpp) ----

    static void ExportMaterialsPDF(const QString& title, const char* query, const QString& destination);
    // The page header at the top of the current page: logo, business name, address, contact line,
    // title and the "Generated" line.
    static void DrawPDFHeader(PdfPages& pages, const QString& title);
    // One row of boxed cells with its top-left corner at (x, y); returns the top of the row below.
    static double DrawPDFTableRow(QPainter& g, double x, double y, const QList<double>& widths,
                                  const QStringList& values, double rowHeight);
    static QList<double> MaterialsTableWidths();
    // Where the next data row of a table starts: at y, or on a new page under a fresh page header and
    // heading row when y lies below the last row position of a page.
    static double PDFDataRowTop(PdfPages& pages, double y, const QString& title, const QList<double>& widths,
                                const QStringList& headings);

    // ---- XLSX (ExportXlsx.cpp) ----

    // The format of every table cell: a thin grey line on all four sides, bold or not.
    static SpreadsheetFormat BorderedSheetFormat(SpreadsheetWorkbook& workbook, bool bold);
    // The business header block in rows 0 to 5: name, address, contact line and title in column A,
    // the logo at H1 when a usable one is stored. Returns the first row below it, 6.
    static std::uint32_t WriteSheetHeader(SpreadsheetSheet& sheet, const QString& title,
                                          const SpreadsheetFormat& titleFormat);
    // The inventory and low-stock workbooks, which differ only in what the kind names. Raises.
    static void WriteMaterialsXLSX(const MaterialsWorkbookKind& kind, const QString& destination);

    // ---- DOCX (ExportDocx.cpp) ----

    static void ExportMaterialsDOCX(const QString& title, const char* query, const QString& destination);
    // The stored logo as a picture run in the document's first paragraph, fitted into 180 x 60 and
    // aligned right. No logo, or bytes that are no picture, leave the document as it is.
    static void AppendLogoToWordDocument(WordDocument& document);
    // Appends `text` as a plain run to the first paragraph of the row's cell `index`.
    static void SetWordCell(const WordTableRow& row, std::int64_t index, const QString& text);
    // SetWordCell for cells 0, 1, ... of the row in turn.
    static void SetWordCells(const WordTableRow& row, const QStringList& texts);
    // Grey single lines round the table (darker) and between its rows and columns (lighter).
    static void SetWordTableBorders(const WordTable& table);
    // A bordered table at the end of the document: the columns' headings in a row repeated on every
    // page, then one row of cell texts for each row the statement still gives, each the `record` that
    // a failure names.
    static void AppendQueryTable(WordDocument& document, SQLite::Statement& rows,
                                 std::span<const ExportData::DocumentColumn> columns,
                                 const ExportData::RowRecord& record);
};
