// The four PDF documents: US Letter pages drawn at 72 dpi, so that one unit is one point, from the
// top-left corner of the page.
#include "data/DataErrors.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "export/ExportData.h"
#include "export/ExportFrame.h"
#include "export/ExportManager.h"
#include "platform/pictures/PictureFit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <vector>

using namespace ExportData;

namespace {

constexpr double kMargin = 36;  // left edge of every text and table, right edge of the logo
constexpr double kRowHeight = 22;
constexpr double kTableTop = 130;        // heading row of a table that opens a page
constexpr double kLastDataRowTop = 720;  // a data row whose top lies further down starts a new page
constexpr double kLogoTop = 20;
constexpr double kLogoWidth = 140;
constexpr double kLogoHeight = 60;
constexpr int kNameSize = 18;
constexpr int kTextSize = 10;

QColor nameColour() {
    return QColor::fromHsvF(0.58f, 0.65f, 0.28f);
}
QColor headerColour() {
    return QColor::fromHsvF(0.0f, 0.0f, 0.25f);
}
QColor tableColour() {
    return QColor::fromHsvF(0.0f, 0.0f, 0.35f);
}

// Size and colour are all the documents ever change; the colour serves outlines and texts alike.
void setStyle(QPainter& g, const QColor& colour, int size) {
    QFont font = g.font();
    font.setPixelSize(size);
    g.setFont(font);
    g.setPen(colour);
}

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Every text is drawn as one line at its baseline point. A line break inside it (an address typed on
// two lines) shows as a space; drawn as it is, it would vanish and run the words together.
void drawLine(QPainter& g, const QPointF& baseline, const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), isLineBreak)) {
        g.drawText(baseline, text);
        return;
    }
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    std::replace_if(flat.begin(), flat.end(), isLineBreak, QLatin1Char(' '));
    g.drawText(baseline, flat);
}

// The invoice's six field lines at their baselines, in the size and colour the page header leaves in
// force.
void drawProjectFields(QPainter& g, const QStringList& fields) {
    constexpr std::array<double, 6> baselines = {130, 154, 178, 202, 238, 262};
    for (std::size_t i = 0; i < baselines.size(); ++i) {
        drawLine(g, QPointF(kMargin, baselines[i]), fields[static_cast<qsizetype>(i)]);
    }
}

}  // namespace

// What the page header shows of the business, read once per document: the logo first, so that a
// missing database fails there before anything is drawn. Drawing the one decoded picture on every page
// makes the file embed it once instead of once per page, and a long report does not ask the database
// for the same profile on each of its hundreds of pages. Nothing can change the profile while a
// document is being written.
struct BusinessHeader {
    QImage logo = QuorrelDB::BusinessLogoPicture();
    QString name = QuorrelDB::BusinessName();
    QString address = QuorrelDB::BusinessAddress();
    QString contact = QuorrelDB::BusinessContactLine();
};

// Qt's PDF writer, which can also let go of a painter without finishing the document.
class PdfWriter : public QPdfWriter {
public:
    using QPdfWriter::QPdfWriter;

    // Ends the painter's work on this writer without ending the PDF engine: ending it writes the
    // document's tail (the page in progress, the fonts, the cross-reference table), which takes memory,
    // may run out of it while an exception unwinds, and would only be thrown away. QPainter::end()
    // leaves an engine that is not active alone, and the engine, deleted with the writer, writes
    // nothing more. The writer's count of painters is set back here, since only the engine's end
    // would set it back.
    void abandon(QPainter& painter) noexcept {
        if (painter.isActive()) {
            painter.paintEngine()->setActive(false);
            painter.end();
        }
        painters = 0;
    }
};

// The pages of one PDF document, drawn into the frame's device. Dropped unfinished (a failure, or an
// invoice with nothing to show), it writes nothing more to the device.
class PdfPages {
public:
    explicit PdfPages(QIODevice& device) : writer_(&device) {
        try {
            begin();
        } catch (...) {
            writer_.abandon(painter_);
            throw;
        }
    }
    ~PdfPages() {
        if (!finished_) writer_.abandon(painter_);
    }
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    QPainter& graphics() { return painter_; }
    const BusinessHeader& business() const { return business_; }
    double pageWidth() const { return writer_.width(); }
    double pageHeight() const { return writer_.height(); }

    void nextPage() {
        if (!writer_.newPage()) throw IOError("a new PDF page could not be started.");
    }

    // Writes the rest of the document to the device; the frame's commit tells whether it all arrived.
    void finish() {
        if (!painter_.end()) throw IOError("the PDF document could not be finished.");
        finished_ = true;
    }

private:
    void begin() {
        writer_.setResolution(72);
        const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                 QPageLayout::Point);
        if (!writer_.setPageLayout(letter)) throw IOError("the PDF page size could not be set.");
        if (!painter_.begin(&writer_)) throw IOError("the PDF document could not be started.");
        // DejaVu Sans comes with the program's packages, so the documents look the same on every machine.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(kTextSize);
        painter_.setFont(font);
        // Logos are mostly drawings with sharp edges and flat colours, which JPEG would smear.
        painter_.setRenderHint(QPainter::LosslessImageRendering);
    }

    PdfWriter writer_;
    QPainter painter_;
    const BusinessHeader business_;
    bool finished_ = false;
};

void ExportManager::ExportInventoryStatusPDF(const QString& destination) {
    ExportMaterialsPDF(QString::fromLatin1(kInventoryReportTitle), kInventoryReportQuery, destination);
}

void ExportManager::ExportLowStockPDF(const QString& destination) {
    ExportMaterialsPDF(QString::fromLatin1(kLowStockReportTitle), kLowStockReportQuery, destination);
}

void ExportManager::ExportMaterialsPDF(const QString& title, const char* query, const QString& destination) {
    runExport(QStringLiteral("PDF material export failed: "), destination, [&] {
        DocumentFile output(PrepareDestination(destination));
        PdfPages pages(output.device());
        DrawPDFHeader(pages, title);
        const QList<double> widths = MaterialsTableWidths();
        const QStringList headings = headingsOf(kReportColumns);
        double y = DrawPDFTableRow(pages.graphics(), kMargin, kTableTop, widths, headings, kRowHeight);

        SQLite::Statement rows(QuorrelDB::Connection(), query);
        const std::vector<int> columns = columnIndexes(rows, kReportColumns);
        while (rows.executeStep()) {
            y = PDFDataRowTop(pages, y, title, widths, headings);
            y = DrawPDFTableRow(pages.graphics(), kMargin, y, widths,
                                cellTexts(rows, kReportColumns, columns, kMaterialRecord), kRowHeight);
        }
        pages.finish();
        output.commit();
    });
}

void ExportManager::ExportInvoicePDF(std::int64_t projectId, const QString& destination) {
    runExport(QStringLiteral("PDF invoice export failed: "), destination, [&] {
        DocumentFile output(PrepareDestination(destination));
        PdfPages pages(output.device());
        QPainter& g = pages.graphics();
        const QString title = QString::fromLatin1(kInvoiceTitle);
        DrawPDFHeader(pages, title);

        SQLite::Statement project = invoiceProject(projectId);
        // No such project: nothing to write. The unfinished document is dropped and an old file stays.
        if (!project.executeStep()) return;
        // The fields in the order shown, so that a refusal names the first that cannot be shown.
        const QStringList fields = invoiceFieldTexts(project);
        const QString finalPrice = fieldText(project, kFinalPriceField, kProjectRecord);
        drawProjectFields(g, fields);

        drawLine(g, QPointF(kMargin, 310), QString::fromLatin1(kMaterialLinesHeading));
        const QList<double> materialWidths = {150, 65, 60, 75, 85, 95};
        const QStringList materialHeadings = headingsOf(kMaterialLineColumns);
        double y = DrawPDFTableRow(g, kMargin, 332, materialWidths, materialHeadings, kRowHeight);
        SQLite::Statement materials = invoiceMaterialLines(projectId);
        const std::vector<int> materialColumns = columnIndexes(materials, kMaterialLineColumns);
        const RowRecord materialLine = materialLineRecord(projectId);
        while (materials.executeStep()) {
            y = PDFDataRowTop(pages, y, title, materialWidths, materialHeadings);
            y = DrawPDFTableRow(g, kMargin, y, materialWidths,
                                cellTexts(materials, kMaterialLineColumns, materialColumns, materialLine),
                                kRowHeight);
        }

        y += 18;
        drawLine(g, QPointF(kMargin, y), QString::fromLatin1(kToolLinesHeading));
        const QList<double> toolWidths = {260, 80, 90, 100};
        const QStringList toolHeadings = headingsOf(kToolLineColumns);
        y = DrawPDFTableRow(g, kMargin, y + 22, toolWidths, toolHeadings, kRowHeight);
        SQLite::Statement tools = invoiceToolLines(projectId);
        const std::vector<int> toolColumns = columnIndexes(tools, kToolLineColumns);
        const RowRecord toolLine = toolLineRecord(projectId);
        while (tools.executeStep()) {
            y = PDFDataRowTop(pages, y, title, toolWidths, toolHeadings);
            y = DrawPDFTableRow(g, kMargin, y, toolWidths,
                                cellTexts(tools, kToolLineColumns, toolColumns, toolLine), kRowHeight);
        }

        // With 15 to 17 material lines and no tool lines the summary row would reach past the foot of
        // the page; only then does it go to a page of its own, under the page header.
        double summaryTop = y + 28;
        if (summaryTop + kRowHeight > pages.pageHeight()) {
            pages.nextPage();
            DrawPDFHeader(pages, title);
            summaryTop = kTableTop;
        }
        DrawPDFTableRow(g, kMargin, summaryTop, {400, 130},
                        {QString::fromLatin1(kFinalPriceField.heading), finalPrice}, kRowHeight);
        pages.finish();
        output.commit();
    });
}

bool ExportManager::ExportReceiptPDF(const RecordList& items, double salesTaxPercent,
                                     const QString& destination) {
    return runExport(QStringLiteral("PDF receipt export failed: "), destination, [&] {
        DocumentFile output(PrepareDestination(destination));
        PdfPages pages(output.device());
        QPainter& g = pages.graphics();
        const QString title = QString::fromLatin1(kReceiptTitle);
        DrawPDFHeader(pages, title);
        const QList<double> widths = {280, 90, 70, 90};
        const QStringList headings = headingsOf(kReceiptHeadings);
        double y = DrawPDFTableRow(g, kMargin, kTableTop, widths, headings, kRowHeight);

        const Receipt::Figures receipt = readReceipt(items, salesTaxPercent);
        for (std::size_t i = 0; i < receipt.lines.size(); ++i) {
            y = PDFDataRowTop(pages, y, title, widths, headings);
            y = DrawPDFTableRow(g, kMargin, y, widths, receiptLineTexts(receipt.lines[i], i), kRowHeight);
        }

        // The three totals rows always fit below the last data row. Data rows start 22 apart from 152 on
        // every page and none starts below 720, so the last one starts at 702 at the latest and the
        // totals end by 790, above the foot of the page at 792.
        const QList<double> totalsWidths = {400, 130};
        for (const QStringList& total : receiptTotalTexts(receipt)) {
            y = DrawPDFTableRow(g, kMargin, y, totalsWidths, total, kRowHeight);
        }
        pages.finish();
        output.commit();
    });
}

void ExportManager::DrawPDFHeader(PdfPages& pages, const QString& title) {
    QPainter& g = pages.graphics();
    const BusinessHeader& business = pages.business();
    if (const QImage& logo = business.logo; !logo.isNull()) {
        // Exactly 140 wide or exactly 60 high, whichever keeps it inside both.
        const QSizeF size = fittedSize(logo.size(), QSizeF(kLogoWidth, kLogoHeight));
        const QRectF target(pages.pageWidth() - kMargin - size.width(), kLogoTop, size.width(),
                            size.height());
        g.drawImage(target, logo, QRectF(0, 0, logo.width(), logo.height()));
    }
    setStyle(g, nameColour(), kNameSize);
    drawLine(g, QPointF(kMargin, 42), business.name);
    setStyle(g, headerColour(), kTextSize);
    if (!business.address.isEmpty()) drawLine(g, QPointF(kMargin, 58), business.address);
    if (!business.contact.isEmpty()) drawLine(g, QPointF(kMargin, 72), business.contact);
    drawLine(g, QPointF(kMargin, 92), title);
    // One format style for the date and the time, in the user's own locale; each page tells when it
    // was drawn.
    drawLine(g, QPointF(kMargin, 106),
             QStringLiteral("Generated ") +
                 QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

double ExportManager::DrawPDFTableRow(QPainter& g, double x, double y, const QList<double>& widths,
                                      const QStringList& values, double rowHeight) {
    g.setPen(tableColour());
    for (qsizetype i = 0; i < widths.size(); ++i) {
        g.drawRect(QRectF(x, y, widths[i], rowHeight));
        // Drawn at a point, not into the cell: a long text runs on across the cells to its right.
        if (i < values.size()) drawLine(g, QPointF(x + 4, y + 15), values[i]);
        x += widths[i];
    }
    return y + rowHeight;
}

QList<double> ExportManager::MaterialsTableWidths() {
    return {190, 80, 70, 95, 95};
}

double ExportManager::PDFDataRowTop(PdfPages& pages, double y, const QString& title,
                                    const QList<double>& widths, const QStringList& headings) {
    if (y <= kLastDataRowTop) return y;
    pages.nextPage();
    DrawPDFHeader(pages, title);
    return DrawPDFTableRow(pages.graphics(), kMargin, kTableTop, widths, headings, kRowHeight);
}
