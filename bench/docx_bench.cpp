// The inventory status Word document of a large workshop next to the least a program could do for the
// same file: step the same query, write the same document XML with QXmlStreamWriter into one array and
// zip it with libzip. Both run in the same process, so the ratio can be read off whatever the machine;
// and the peak memory of the 100,000-material document.
#include "bench/ExportBenchSupport.h"
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WordPackageBaseline.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

const char kInventoryQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name";

// ---- the program's export ----

void writeInventory(benchmark::State& state) {
    timeExport(state, &ExportManager::ExportInventoryStatusDOCX, "inventory.docx");
}

void BM_InventoryDocx10k(benchmark::State& state) {
    if (openWorkshop(state, tenThousandPath())) writeInventory(state);
}
BENCHMARK(BM_InventoryDocx10k)->Apply(withRange)->Unit(benchmark::kMillisecond)->UseRealTime();

// peak_MB: the highest resident memory of the whole process while the 100,000-material document is
// written, counted from what was resident once the workshop was open.
void BM_InventoryDocx100kPeakMemory(benchmark::State& state) {
    if (!openWorkshop(state, benchmarkWorkshopPath())) return;
    if (!resetPeakResidentMemory()) state.SetLabel("peak since process start");
    writeInventory(state);
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_InventoryDocx100kPeakMemory)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// ---- the same package with SQLite, QXmlStreamWriter and libzip alone ----

// The inventory document's XML as the export writes it for a workshop without a logo.
QByteArray inventoryXml() {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    beginInventoryXml(w, QuorrelDB::BusinessReportHeader() + QStringLiteral("\n\nInventory Status Report"));
    SQLite::Statement rows(QuorrelDB::Connection(), kInventoryQuery);
    while (rows.executeStep()) {
        w.writeStartElement(QStringLiteral("w:tr"));
        for (int column = 0; column < 5; ++column) {
            const SQLite::Column value = rows.getColumn(column);
            const char* utf8 = value.getText();
            writeCell(w, QString::fromUtf8(utf8, value.getBytes()));
        }
        w.writeEndElement();
    }
    endInventoryXml(w);
    return xml;
}

// At the writer's deflate level.
bool writeWithLibzip(const QString& path) {
    return zipWordPackage(path, inventoryXml(), 6);
}

void BM_LibzipAloneInventory10k(benchmark::State& state) {
    if (!openWorkshop(state, tenThousandPath())) return;
    const QString docx = outputFolder().filePath(QStringLiteral("libzip-alone.docx"));
    for (auto _ : state) {
        if (!writeWithLibzip(docx)) {
            state.SkipWithError("libzip could not write the file");
            return;
        }
    }
    state.counters["file_KB"] = fileKilobytes(docx);
}
BENCHMARK(BM_LibzipAloneInventory10k)->Apply(withRange)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- both must write the same document XML, or the ratio compares different work ----

bool sameDocumentXml() {
    QuorrelDB::OpenDatabase(tenThousandPath());
    const QString exported = outputFolder().filePath(QStringLiteral("check-export.docx"));
    const QString alone = outputFolder().filePath(QStringLiteral("check-libzip.docx"));
    if (!exportSucceeded(&ExportManager::ExportInventoryStatusDOCX, exported)) {
        std::fprintf(stderr, "%s\n", qPrintable(quietPrompts()->last));
        return false;
    }
    const QByteArray a = documentPart(exported);
    const bool same = writeWithLibzip(alone) && !a.isEmpty() && a == documentPart(alone);
    QFile::remove(exported);
    QFile::remove(alone);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    // The Word documents need no display: a console application runs them as the program would.
    QCoreApplication app(argc, argv);
    if (!sameDocumentXml()) {
        std::fputs("The export and the libzip-only way do not write the same document XML.\n", stderr);
        return 1;
    }
    return runBenchmarks(argc, argv, {{"BM_InventoryDocx10k", "BM_LibzipAloneInventory10k"}});
}
