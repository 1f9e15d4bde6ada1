// The four Word documents: the logo paragraph, one paragraph of text, and bordered tables of plain
// cell texts. Each is built beside the destination and replaces it once saved.
#include "data/ColumnText.h"
#include "data/NumberText.h"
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

using namespace ExportData;

namespace {

// The box the logo is fitted into, in the picture's pixels.
constexpr double kLogoBoxWidth = 180;
constexpr double kLogoBoxHeight = 60;

const QString kLineEnd = QStringLiteral("\n");

}  // namespace

void ExportManager::ExportInventoryStatusDOCX(const QString& destination) {
    ExportMaterialsDOCX(QString::fromLatin1(kInventoryReportTitle), kInventoryReportQuery, destination);
}

void ExportManager::ExportLowStockDOCX(const QString& destination) {
    ExportMaterialsDOCX(QString::fromLatin1(kLowStockReportTitle), kLowStockReportQuery, destination);
}

void ExportManager::ExportMaterialsDOCX(const QString& title, const char* query, const QString& destination) {
    runExport(QStringLiteral("DOCX material export failed: "), [&] {
        DocumentFile output(PrepareDestination(destination));
        WordDocument document;
        AppendLogoToWordDocument(document);
        document.AppendParagraph(QuorrelDB::BusinessReportHeader() + kLineEnd + kLineEnd + title)
            .SetAlignment(WordAlignment::Left);

        WordTable table = document.AppendTable(5, 1);
        SetWordTableBorders(table);
        table.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(table.Row(0), {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                                    QStringLiteral("Current Stock"), QStringLiteral("Low Alert")});

        SQLite::Statement rows(QuorrelDB::Connection(), query);
        const std::array<int, 5> columns = reportColumns(rows);
        while (rows.executeStep()) {
            const WordTableRow row = table.AppendRow();
            for (size_t i = 0; i < columns.size(); ++i) {
                SetWordCell(row, static_cast<std::int64_t>(i), columnText(rows.getColumn(columns[i])));
            }
        }
        document.Save(output.device());
        output.commit();
    });
}

void ExportManager::ExportInvoiceDOCX(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("DOCX invoice export failed: "), [&] {
        const CheckedDestination checked = PrepareDestination(destination);
        SQLite::Statement project = invoiceProject(projectId);
        // No such project: nothing to write, and an old file stays as it was.
        if (!project.executeStep()) return;

        DocumentFile output(checked);
        WordDocument document;
        AppendLogoToWordDocument(document);
        const QString header = QuorrelDB::BusinessReportHeader();
        const QString finalPrice = moneyOf(project, "final_price");
        const QStringList lines =
            QStringList{header, QString(), QStringLiteral("Invoice")} + invoiceFieldTexts(project);
        document.AppendParagraph(lines.join(kLineEnd)).SetAlignment(WordAlignment::Left);

        WordTable materialsTable = document.AppendTable(6, 1);
        SetWordTableBorders(materialsTable);
        materialsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(materialsTable.Row(0),
                     {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                      QStringLiteral("Quantity"), QStringLiteral("Unit Cost"), QStringLiteral("Line Cost")});
        SQLite::Statement materials = invoiceMaterialLines(projectId);
        while (materials.executeStep())
            SetWordCells(materialsTable.AppendRow(), invoiceMaterialTexts(materials));

        WordTable toolsTable = document.AppendTable(4, 1);
        SetWordTableBorders(toolsTable);
        toolsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(toolsTable.Row(0), {QStringLiteral("Tool"), QStringLiteral("Hours"),
                                         QStringLiteral("Rate"), QStringLiteral("Line Cost")});
        SQLite::Statement tools = invoiceToolLines(projectId);
        while (tools.executeStep()) SetWordCells(toolsTable.AppendRow(), invoiceToolTexts(tools));

        WordTable priceTable = document.AppendTable(2, 1);
        SetWordTableBorders(priceTable);
        SetWordCells(priceTable.Row(0), {QStringLiteral("Final Price"), finalPrice});
        document.Save(output.device());
        output.commit();
    });
}

bool ExportManager::ExportReceiptDOCX(const RecordList& items, double salesTaxPercent,
                                      const QString& destination) {
    return runExport(QStringLiteral("DOCX receipt export failed: "), [&] {
        DocumentFile output(PrepareDestination(destination));
        WordDocument document;
        AppendLogoToWordDocument(document);
        document
            .AppendParagraph(QuorrelDB::BusinessReportHeader() + kLineEnd + kLineEnd +
                             QStringLiteral("Receipt") + kLineEnd + kLineEnd)
            .SetAlignment(WordAlignment::Left);

        WordTable itemsTable = document.AppendTable(4, 1);
        SetWordTableBorders(itemsTable);
        itemsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(itemsTable.Row(0), {QStringLiteral("Project"), QStringLiteral("Unit Price"),
                                         QStringLiteral("Units"), QStringLiteral("Total")});
        const Receipt::Figures receipt = Receipt::read(items, salesTaxPercent);
        for (const Receipt::Line& line : receipt.lines) {
            SetWordCells(itemsTable.AppendRow(),
                         {line.project, NumberText::money(line.unitPrice), NumberText::plain(line.units),
                          NumberText::money(line.lineTotal)});
        }

        WordTable totalsTable = document.AppendTable(2, 1);
        SetWordTableBorders(totalsTable);
        SetWordCells(totalsTable.Row(0),
                     {QString::fromLatin1(Receipt::kSubtotalCaption), NumberText::money(receipt.subtotal)});
        SetWordCells(totalsTable.AppendRow(),
                     {Receipt::taxCaption(receipt.taxPercent), NumberText::money(receipt.tax)});
        SetWordCells(totalsTable.AppendRow(),
                     {QString::fromLatin1(Receipt::kTotalCaption), NumberText::money(receipt.total)});
        document.Save(output.device());
        output.commit();
    });
}

void ExportManager::AppendLogoToWordDocument(WordDocument& document) {
    const QByteArray bytes = QuorrelDB::BusinessLogoData();
    if (bytes.isEmpty()) return;
    // Decoded only for its size; the document gets the stored bytes themselves.
    const QImage picture = QuorrelDB::BusinessLogoPicture();
    if (picture.isNull()) return;
    WordParagraph first = document.Paragraph(0);
    const QSize fitted = fittedPixelSize(picture.size(), QSizeF(kLogoBoxWidth, kLogoBoxHeight));
    const auto type = static_cast<WordPictureType>(QuorrelDB::BusinessLogoPictureType());
    first.AppendRun(bytes, type, QuorrelDB::BusinessLogoFileName(), fitted.width(), fitted.height());
    first.SetAlignment(WordAlignment::Right);
}

void ExportManager::SetWordCell(const WordTableRow& row, std::int64_t index, const QString& text) {
    row.Cell(index).Paragraph(0).AppendRun(text);
}

void ExportManager::SetWordCells(const WordTableRow& row, const QStringList& texts) {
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
        const bool outer = part != WordBorderPart::InsideHorizontal && part != WordBorderPart::InsideVertical;
        table.Border(part).SetBorderStyle(WordBorderStyle::Single, 4, 0,
                                          QColor::fromHsvF(0, 0, outer ? 0.45f : 0.65f));
    }
}
