// The inventory status PDF of a large workshop next to a bare QPdfWriter loop that draws the same
// strings and lines on the same pages, in the same run; the peak memory of a 100,000-material report;
// and the file size with and without a logo.
#include "bench/ExportBenchSupport.h"
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// The 10,000-material workshop with a 400 x 150 logo stored, a copy made once.
QString withLogoPath() {
    static const QString path = [] {
        const QString p =
            QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-workshop-10k-logo.sqlite"));
        QFile::remove(p);
        if (!QFile::copy(tenThousandPath(), p)) std::abort();
        QuorrelDB::OpenDatabase(p);
        QImage logo(400, 150, QImage::Format_RGB32);
        for (int y = 0; y < logo.height(); ++y) {
            for (int x = 0; x < logo.width(); ++x) logo.setPixel(x, y, qRgb(x % 256, (x + y) % 256, 90));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        QuorrelDB::OverwriteBusinessProfile(QStringLiteral("Ashwood Studio"), QStringLiteral("12 Mill Lane"),
                                            QStringLiteral("555-0100"), {}, {}, png,
                                            QStringLiteral("logo.png"));
        return p;
    }();
    return path;
}

// Writes the inventory PDF of the open workshop once per iteration; file_KB is its size.
void writeInventory(benchmark::State& state) {
    timeExport(state, &ExportManager::ExportInventoryStatusPDF, "inventory.pdf");
}

// Both sides of the comparison start from the state the program is in once the main window has
// listed the materials.
void exportInventory(benchmark::State& state, const QString& database) {
    if (openWorkshop(state, database, true)) writeInventory(state);
}

void BM_InventoryPdf10k(benchmark::State& state) {
    exportInventory(state, tenThousandPath());
}
BENCHMARK(BM_InventoryPdf10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

void BM_InventoryPdf10kWithLogo(benchmark::State& state) {
    exportInventory(state, withLogoPath());
}
BENCHMARK(BM_InventoryPdf10kWithLogo)->Apply(withRange)->Unit(benchmark::kMillisecond);

// peak_MB: the highest resident memory of the whole process while the 100,000-material report is
// written, counted from what was resident once the workshop was open. No materials list is filled
// first, so the peak is the export's.
void BM_InventoryPdf100kPeakMemory(benchmark::State& state) {
    if (!openWorkshop(state, benchmarkWorkshopPath(), false)) return;
    if (!resetPeakResidentMemory()) state.SetLabel("peak since process start");
    writeInventory(state);
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_InventoryPdf100kPeakMemory)->Apply(withRange)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the bare loop: the same texts and lines on the same pages, with nothing of the program ----

struct ReportTexts {
    QString name, address, contact, generated;
    std::vector<QStringList> rows;
};

ReportTexts inventoryTexts() {
    ReportTexts t;
    t.name = QuorrelDB::BusinessName();
    t.address = QuorrelDB::BusinessAddress();
    t.contact = QuorrelDB::BusinessContactLine();
    t.generated = QStringLiteral("Generated ") +
                  QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    SQLite::Statement q(
        QuorrelDB::Connection(),
        "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name");
    while (q.executeStep()) {
        QStringList row;
        for (int c = 0; c < 5; ++c) row << QString::fromUtf8(q.getColumn(c).getText());
        t.rows.push_back(row);
    }
    return t;
}

enum class Drawn { Everything, TextOnly, LinesOnly, TextInRects, PagesOnly };

void drawBare(const ReportTexts& t, const QString& path, Drawn drawn) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QPdfWriter writer(&file);
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter g(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    const QStringList headings = {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                                  QStringLiteral("Current Stock"), QStringLiteral("Low Alert")};
    const double widths[] = {190, 80, 70, 95, 95};
    const auto row = [&](double y, const QStringList& cells) {
        if (drawn == Drawn::PagesOnly && y > 130) return;
        double x = 36;
        for (int i = 0; i < 5; ++i) {
            if (drawn != Drawn::TextOnly) g.drawRect(QRectF(x, y, widths[i], 22));
            if (drawn == Drawn::TextInRects) {
                g.drawText(QRectF(x + 4, y, widths[i] - 4, 22), Qt::AlignLeft | Qt::AlignVCenter, cells[i]);
            } else if (drawn != Drawn::LinesOnly) {
                g.drawText(QPointF(x + 4, y + 15), cells[i]);
            }
            x += widths[i];
        }
    };
    const auto header = [&] {
        font.setPixelSize(18);
        g.setFont(font);
        g.setPen(QColor::fromHsvF(0.58f, 0.65f, 0.28f));
        g.drawText(QPointF(36, 42), t.name);
        font.setPixelSize(10);
        g.setFont(font);
        g.setPen(QColor::fromHsvF(0.0f, 0.0f, 0.25f));
        if (!t.address.isEmpty()) g.drawText(QPointF(36, 58), t.address);
        if (!t.contact.isEmpty()) g.drawText(QPointF(36, 72), t.contact);
        g.drawText(QPointF(36, 92), QStringLiteral("Inventory Status Report"));
        g.drawText(QPointF(36, 106), t.generated);
        g.setPen(QColor::fromHsvF(0.0f, 0.0f, 0.35f));
        row(130, headings);
    };
    header();
    double y = 152;
    for (const QStringList& cells : t.rows) {
        if (y > 720) {
            writer.newPage();
            header();
            y = 152;
        }
        row(y, cells);
        y += 22;
    }
    g.end();
}

void bare(benchmark::State& state, Drawn drawn) {
    if (!openWorkshop(state, tenThousandPath(), true)) return;
    const ReportTexts texts = inventoryTexts();
    const QString pdf = outputFolder().filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state) drawBare(texts, pdf, drawn);
    state.counters["file_KB"] = fileKilobytes(pdf);
}

void BM_BareQPdfWriterLoop10k(benchmark::State& state) {
    bare(state, Drawn::Everything);
}
BENCHMARK(BM_BareQPdfWriterLoop10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Where the time of the bare loop goes: the pages with their headers alone, then the table's texts
// alone, its lines alone, and its texts drawn into rectangles with an alignment instead of at points.
void BM_BarePagesOnly10k(benchmark::State& state) {
    bare(state, Drawn::PagesOnly);
}
BENCHMARK(BM_BarePagesOnly10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_BareTextOnly10k(benchmark::State& state) {
    bare(state, Drawn::TextOnly);
}
BENCHMARK(BM_BareTextOnly10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_BareLinesOnly10k(benchmark::State& state) {
    bare(state, Drawn::LinesOnly);
}
BENCHMARK(BM_BareLinesOnly10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_BareTextInRects10k(benchmark::State& state) {
    bare(state, Drawn::TextInRects);
}
BENCHMARK(BM_BareTextInRects10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    const OffscreenGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_InventoryPdf10k", "BM_BareQPdfWriterLoop10k"},
                          {"BM_BareTextInRects10k", "BM_BareQPdfWriterLoop10k"}});
}
