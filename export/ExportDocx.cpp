// The four Word documents: the logo paragraph, one paragraph of text, and bordered tables of plain
// cell texts. Each is built beside the destination and replaces it once saved.
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "export/ExportData.h"
#include "export/ExportFrame.h"
#include "export/ExportManager.h"
#include "platform/pictures/PictureFit.h"
#include "platform/word/WordDocument.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QColor>
#include <QImage>

#include <array>
#include <vector>

using namespace ExportData;

namespace {

// The box the logo is fitted into, in the picture's pixels.
constexpr double kLogoBoxWidth = 180;
constexpr double kLogoBoxHeight = 60;

// Joins lines into the single text of a paragraph; two in a row leave an empty line between.
const QString kLineEnd = QStringLiteral("\n");

}  // namespace

void ExportManager::ExportInventoryStatusDOCX(const QString& destination) {
    ExportMaterialsDOCX(QString::fromLatin1(kInventoryReportTitle), kInventoryReportQuery, destination);
}

void ExportManager::ExportLowStockDOCX(const QString& destination) {
    ExportMaterialsDOCX(QString::fromLatin1(kLowStockReportTitle), kLowStockReportQuery, destination);
}

// Serves both material reports, so each query passed in has to name every column of kReportColumns
// and the id that kMaterialRecord reads.
void ExportManager::ExportMaterialsDOCX(const QString& title, const char* query, const QString& destination) {
    runExport(QStringLiteral("DOCX material export failed: "), destination, [&] {
        DocumentFile output(PrepareDestination(destination));
        WordDocument document;
        AppendLogoToWordDocument(document);
        document.AppendParagraph(QuorrelDB::BusinessReportHeader() + kLineEnd + kLineEnd + title)
            .SetAlignment(WordAlignment::Left);

        SQLite::Statement rows(QuorrelDB::Connection(), query);
        AppendQueryTable(document, rows, kReportColumns, kMaterialRecord);
        // Saving comes before the commit that replaces the destination. A refused cell throws
        // before either, so the old file stays.
        document.Save(output.device());
        output.commit();
    });
}

void ExportManager::ExportInvoiceDOCX(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("DOCX invoice export failed: "), destination, [&] {
        // The destination is prepared before the project is looked up, but the output is opened
        // only once a row is found, which is why the two steps are apart here.
        const CheckedDestination checked = PrepareDestination(destination);
        SQLite::Statement project = invoiceProject(projectId);
        // No such project: nothing to write, and an old file stays as it was.
        if (!project.executeStep()) return;

        DocumentFile output(checked);
        WordDocument document;
        AppendLogoToWordDocument(document);
        const QString header = QuorrelDB::BusinessReportHeader();
        // The fields in the order shown, so that a refusal names the first that cannot be shown.
        const QStringList lines =
            QStringList{header, QString(), QString::fromLatin1(kInvoiceTitle)} + invoiceFieldTexts(project);
        // Reads the same row again for the closing table. The field is also the last of the lines
        // above, so a price that cannot be shown has normally been refused there already.
        const QString finalPrice = fieldText(project, kFinalPriceField, kProjectRecord);
        document.AppendParagraph(lines.join(kLineEnd)).SetAlignment(WordAlignment::Left);

        SQLite::Statement materials = invoiceMaterialLines(projectId);
        AppendQueryTable(document, materials, kMaterialLineColumns, materialLineRecord(projectId));
        SQLite::Statement tools = invoiceToolLines(projectId);
        AppendQueryTable(document, tools, kToolLineColumns, toolLineRecord(projectId));

        // The column count comes first, then the row count: two cells side by side, for the
        // caption and the price.
        WordTable priceTable = document.AppendTable(2, 1);
        SetWordTableBorders(priceTable);
        SetWordCells(priceTable.Row(0), {QString::fromLatin1(kFinalPriceField.heading), finalPrice});
        document.Save(output.device());
        output.commit();
    });
}

bool ExportManager::ExportReceiptDOCX(const RecordList& items, double salesTaxPercent,
                                      const QString& destination) {
    return runExport(QStringLiteral("DOCX receipt export failed: "), destination, [&] {
        DocumentFile output(PrepareDestination(destination));
        WordDocument document;
        AppendLogoToWordDocument(document);
        document
            .AppendParagraph(QuorrelDB::BusinessReportHeader() + kLineEnd + kLineEnd +
                             QString::fromLatin1(kReceiptTitle) + kLineEnd + kLineEnd)
            .SetAlignment(WordAlignment::Left);

        // The four columns have to match both kReceiptHeadings and the four cells receiptLineTexts
        // gives for a line.
        WordTable itemsTable = document.AppendTable(4, 1);
        SetWordTableBorders(itemsTable);
        itemsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(itemsTable.Row(0), headingsOf(kReceiptHeadings));
        // May refuse the receipt when the table already has its headings; that does no harm, since
        // the document is neither saved nor committed yet.
        const Receipt::Figures receipt = readReceipt(items, salesTaxPercent);
        for (std::size_t i = 0; i < receipt.lines.size(); ++i) {
            SetWordCells(itemsTable.AppendRow(), receiptLineTexts(receipt.lines[i], i));
        }

        WordTable totalsTable = document.AppendTable(2, 1);
        SetWordTableBorders(totalsTable);
        const std::array<QStringList, 3> totals = receiptTotalTexts(receipt);
        // The table starts with one row, which the subtotal fills; the tax and the total append
        // their own. Appending all three would leave an empty row on top.
        SetWordCells(totalsTable.Row(0), totals[0]);
        SetWordCells(totalsTable.AppendRow(), totals[1]);
        SetWordCells(totalsTable.AppendRow(), totals[2]);
        document.Save(output.device());
        output.commit();
    });
}

void ExportManager::AppendLogoToWordDocument(WordDocument& document) {
    const QByteArray bytes = QuorrelDB::BusinessLogoData();
    if (bytes.isEmpty()) return;
    // Decoded only for its size; the document gets the stored bytes themselves.
    const QImage picture = QuorrelDB::BusinessLogoPicture();
    // Stored bytes that do not decode to a picture leave the document without a logo rather than
    // failing the export.
    if (picture.isNull()) return;
    // Uses the paragraph at the start of the document instead of appending one, so the logo stands
    // above the text and tables that the exports add afterwards.
    WordParagraph first = document.Paragraph(0);
    const QSize fitted = fittedPixelSize(picture.size(), QSizeF(kLogoBoxWidth, kLogoBoxHeight));
    // The cast checks nothing, so the numbers BusinessLogoPictureType gives have to be those of
    // WordPictureType.
    const auto type = static_cast<WordPictureType>(QuorrelDB::BusinessLogoPictureType());
    first.AppendRun(bytes, type, QuorrelDB::BusinessLogoFileName(), fitted.width(), fitted.height());
    first.SetAlignment(WordAlignment::Right);
}

void ExportManager::AppendQueryTable(WordDocument& document, SQLite::Statement& rows,
                                     std::span<const DocumentColumn> columns, const RowRecord& record) {
    // The table and its heading row are made before the first step of the query, so a query
    // without rows still leaves a table with headings alone.
    WordTable table = document.AppendTable(static_cast<qint64>(columns.size()), 1);
    SetWordTableBorders(table);
    table.Row(0).SetRepeatAsHeaderRow(true);
    SetWordCells(table.Row(0), headingsOf(columns));
    // The places are known once the statement is prepared, so they can be looked up before the
    // first row. The statement must arrive unstepped, or the loop would pass over the row it
    // stands on.
    const std::vector<int> indexes = columnIndexes(rows, columns);
    while (rows.executeStep()) SetWordCells(table.AppendRow(), cellTexts(rows, columns, indexes, record));
}

void ExportManager::SetWordCell(const WordTableRow& row, std::int64_t index, const QString& text) {
    // Adds to the cell's first paragraph and replaces nothing, so a second call for the same cell
    // would put its text after the first.
    row.Cell(index).Paragraph(0).AppendRun(text);
}

void ExportManager::SetWordCells(const WordTableRow& row, const QStringList& texts) {
    // The number of texts decides how many cells are filled, so the row needs at least that many;
    // cells beyond them are left as they are.
    for (qsizetype i = 0; i < texts.size(); ++i) SetWordCell(row, i, texts[i]);
}

void ExportManager::SetWordTableBorders(const WordTable& table) {
    constexpr std::array parts = {WordBorderPart::Top,
                                  WordBorderPart::Left,
                                  WordBorderPart::Bottom,
                                  WordBorderPart::Right,
                                  WordBorderPart::InsideHorizontal,
                                  WordBorderPart::InsideVertical};
    for (const WordBorderPart part : parts) {
        // With hue and saturation 0 the colour is a grey set by its brightness alone: 0.45, about
        // 115 of 255, for the frame, and the lighter 0.65, about 166, for the lines between cells.
        const bool outer = part != WordBorderPart::InsideHorizontal && part != WordBorderPart::InsideVertical;
        table.Border(part).SetBorderStyle(WordBorderStyle::Single, 4, 0,
                                          QColor::fromHsvF(0, 0, outer ? 0.45f : 0.65f));
    }
}
