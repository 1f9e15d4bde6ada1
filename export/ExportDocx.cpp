// The four Word documents: the logo paragraph, one paragraph of text, and bordered tables of plain
// cell texts. Each is built in a temporary file beside the destination and replaces it once saved.
#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/RecordList.h"
#include "export/ExportFrame.h"
#include "export/ExportManager.h"
#include "platform/word/WordDocument.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The box the logo is fitted into, in the picture's pixels.
constexpr double kLogoBoxWidth = 180;
constexpr double kLogoBoxHeight = 60;

const QString kLineEnd = QStringLiteral("\n");

// A column as the database gives it as text (NULL as empty), with no formatting of our own.
QString textOf(const SQLite::Column& value) {
    const char* text = value.getText();
    return QString::fromUtf8(text, value.getBytes());
}
QString textOf(const SQLite::Statement& row, const char* column) {
    return textOf(row.getColumn(column));
}
QString moneyOf(const SQLite::Statement& row, const char* column) {
    return NumberText::money(row.getColumn(column).getDouble());
}

}  // namespace

void ExportManager::ExportInventoryStatusDOCX(const QString& destination) {
    ExportMaterialsDOCX(
        QStringLiteral("Inventory Status Report"),
        "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name",
        destination);
}

void ExportManager::ExportLowStockDOCX(const QString& destination) {
    ExportMaterialsDOCX(QStringLiteral("Low-Stock Reorder Report"),
                        "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials WHERE "
                        "current_stock <= low_stock_alert ORDER BY name",
                        destination);
}

void ExportManager::ExportMaterialsDOCX(const QString& title, const char* query, const QString& destination) {
    runExport(QStringLiteral("DOCX material export failed: "), [&] {
        PathOutput output(PrepareDestination(destination));
        WordDocument document(output.path());
        AppendLogoToWordDocument(document);
        document.AppendParagraph(QuorrelDB::BusinessReportHeader() + kLineEnd + kLineEnd + title)
            .SetAlignment(WordAlignment::Left);

        WordTable table = document.AppendTable(5, 1);
        SetWordTableBorders(table);
        table.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(table.Row(0), {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                                    QStringLiteral("Current Stock"), QStringLiteral("Low Alert")});

        SQLite::Statement rows(QuorrelDB::Connection(), query);
        const std::array<int, 5> columns = {
            rows.getColumnIndex("name"), rows.getColumnIndex("sku"), rows.getColumnIndex("unit_type"),
            rows.getColumnIndex("current_stock"), rows.getColumnIndex("low_stock_alert")};
        while (rows.executeStep()) {
            const WordTableRow row = table.AppendRow();
            for (size_t i = 0; i < columns.size(); ++i) {
                SetWordCell(row, static_cast<std::int64_t>(i), textOf(rows.getColumn(columns[i])));
            }
        }
        document.Save();
        output.commit();
    });
}

void ExportManager::ExportInvoiceDOCX(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("DOCX invoice export failed: "), [&] {
        const CheckedDestination checked = PrepareDestination(destination);
        SQLite::Statement project(
            QuorrelDB::Connection(),
            "SELECT name, description, labor_hours, hourly_labor_rate, calculated_cost, "
            "final_price FROM projects WHERE id = ?");
        project.bind(1, static_cast<int64_t>(projectId));
        // No such project: nothing to write, and an old file stays as it was.
        if (!project.executeStep()) return;

        PathOutput output(checked);
        WordDocument document(output.path());
        AppendLogoToWordDocument(document);
        const QString header = QuorrelDB::BusinessReportHeader();
        const QString finalPrice = moneyOf(project, "final_price");
        const QStringList lines = {
            header,
            QString(),
            QStringLiteral("Invoice"),
            QStringLiteral("Project: ") + textOf(project, "name"),
            QStringLiteral("Description: ") + textOf(project, "description"),
            QStringLiteral("Labor Hours: ") + textOf(project, "labor_hours"),
            QStringLiteral("Hourly Rate: ") + textOf(project, "hourly_labor_rate"),
            QStringLiteral("Calculated Cost: ") + moneyOf(project, "calculated_cost"),
            QStringLiteral("Final Price: ") + finalPrice,
        };
        document.AppendParagraph(lines.join(kLineEnd)).SetAlignment(WordAlignment::Left);

        WordTable materialsTable = document.AppendTable(6, 1);
        SetWordTableBorders(materialsTable);
        materialsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(materialsTable.Row(0),
                     {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                      QStringLiteral("Quantity"), QStringLiteral("Unit Cost"), QStringLiteral("Line Cost")});
        SQLite::Statement materials(
            QuorrelDB::Connection(),
            "SELECT m.name, m.sku, m.unit_type, pm.quantity_used, m.cost_per_unit, (pm.quantity_used * "
            "m.cost_per_unit) AS line_cost FROM project_materials pm INNER JOIN materials m ON "
            "pm.material_id = m.id WHERE pm.project_id = ? ORDER BY m.name");
        materials.bind(1, static_cast<int64_t>(projectId));
        while (materials.executeStep()) {
            SetWordCells(materialsTable.AppendRow(),
                         {textOf(materials, "name"), textOf(materials, "sku"), textOf(materials, "unit_type"),
                          textOf(materials, "quantity_used"), moneyOf(materials, "cost_per_unit"),
                          moneyOf(materials, "line_cost")});
        }

        WordTable toolsTable = document.AppendTable(4, 1);
        SetWordTableBorders(toolsTable);
        toolsTable.Row(0).SetRepeatAsHeaderRow(true);
        SetWordCells(toolsTable.Row(0), {QStringLiteral("Tool"), QStringLiteral("Hours"),
                                         QStringLiteral("Rate"), QStringLiteral("Line Cost")});
        SQLite::Statement tools(
            QuorrelDB::Connection(),
            "SELECT t.name, pt.hours_used, t.hourly_depreciation, (pt.hours_used * "
            "t.hourly_depreciation) AS line_cost FROM project_tools pt INNER JOIN tools t ON "
            "pt.tool_id = t.id WHERE pt.project_id = ? ORDER BY t.name");
        tools.bind(1, static_cast<int64_t>(projectId));
        while (tools.executeStep()) {
            SetWordCells(toolsTable.AppendRow(),
                         {textOf(tools, "name"), textOf(tools, "hours_used"),
                          moneyOf(tools, "hourly_depreciation"), moneyOf(tools, "line_cost")});
        }

        WordTable priceTable = document.AppendTable(2, 1);
        SetWordTableBorders(priceTable);
        SetWordCells(priceTable.Row(0), {QStringLiteral("Final Price"), finalPrice});
        document.Save();
        output.commit();
    });
}

bool ExportManager::ExportReceiptDOCX(const RecordList& items, double salesTaxPercent,
                                      const QString& destination) {
    return runExport(QStringLiteral("DOCX receipt export failed: "), [&] {
        PathOutput output(PrepareDestination(destination));
        WordDocument document(output.path());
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
        // The line total is summed as the row holds it, unrounded; only the texts are rounded.
        double subtotal = 0;
        for (int row = 0; row < items.rowCount(); ++row) {
            const QString name = items.cellText(row, 1);
            const double unitPrice = ReceiptCellNumber(items.cellText(row, 2));
            const double units = ReceiptCellNumber(items.cellText(row, 3));
            const double lineTotal = ReceiptCellNumber(items.cellText(row, 4));
            SetWordCells(itemsTable.AppendRow(), {name, NumberText::money(unitPrice),
                                                  NumberText::plain(units), NumberText::money(lineTotal)});
            subtotal += lineTotal;
        }
        const double tax = (salesTaxPercent / 100.0) * subtotal;

        WordTable totalsTable = document.AppendTable(2, 1);
        SetWordTableBorders(totalsTable);
        SetWordCells(totalsTable.Row(0), {QStringLiteral("Subtotal"), NumberText::money(subtotal)});
        SetWordCells(
            totalsTable.AppendRow(),
            {QStringLiteral("Sales Tax (") + NumberText::percent(salesTaxPercent) + QStringLiteral("%)"),
             NumberText::money(tax)});
        SetWordCells(totalsTable.AppendRow(), {QStringLiteral("Total"), NumberText::money(subtotal + tax)});
        document.Save();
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
    // One factor for both sides keeps the proportions; a logo smaller than the box is enlarged to meet it.
    const double width = picture.width();
    const double height = picture.height();
    const double scale = std::min(kLogoBoxWidth / width, kLogoBoxHeight / height);
    // A long, thin logo would round its short side down to nothing, which no document can show.
    const qint64 fittedWidth = std::max<qint64>(1, std::llround(width * scale));
    const qint64 fittedHeight = std::max<qint64>(1, std::llround(height * scale));
    const auto type = static_cast<WordPictureType>(QuorrelDB::BusinessLogoPictureType());
    first.AppendRun(bytes, type, QuorrelDB::BusinessLogoFileName(), fittedWidth, fittedHeight);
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
