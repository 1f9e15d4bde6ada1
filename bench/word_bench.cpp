// Writing the inventory document of a large workshop with the program's Word writer, next to writing
// the same document XML with QXmlStreamWriter straight into a zip with libzip, so the ratio shows in
// one run. Each benchmark also reports the size of the file and the process's peak memory.
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/WordPackageBaseline.h"

#include "platform/word/WordDocument.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <cstdio>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Material {
    QString name, sku, unit, stock, alert;
};

const QString kHeader = QStringLiteral(
    "Maple & Oak Woodworks\n12 Elm Street\nPhone: 555-0100 | Web: example.com\n\n"
    "Inventory Status Report");
const QString kHeadings[] = {QStringLiteral("Material"), QStringLiteral("SKU"), QStringLiteral("Unit"),
                             QStringLiteral("Current Stock"), QStringLiteral("Low Alert")};

// Texts made before timing, as the export would have them from its query.
const std::vector<Material>& materials(qint64 count) {
    static std::map<qint64, std::vector<Material>> made;
    std::vector<Material>& rows = made[count];
    if (rows.empty()) {
        rows.reserve(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i) {
            rows.push_back({QStringLiteral("Material %1").arg(i, 6, 10, QLatin1Char('0')),
                            QStringLiteral("SKU-%1").arg(i), QStringLiteral("board feet"),
                            QString::number(static_cast<double>(i % 500) * 0.25), QString::number(i % 40)});
        }
    }
    return rows;
}

QString outputPath(const char* name) {
    return QDir::temp().filePath(QString::fromLatin1(name));
}

void writeWithWriter(const QString& path, const std::vector<Material>& rows) {
    WordDocument document(path);
    document.AppendParagraph(kHeader).SetAlignment(WordAlignment::Left);
    WordTable table = document.AppendTable(5, 1);
    for (int part = 0; part < 6; ++part) {
        table.Border(static_cast<WordBorderPart>(part))
            .SetBorderStyle(WordBorderStyle::Single, 4, 0, QColor::fromHsvF(0, 0, part < 4 ? 0.45 : 0.65));
    }
    table.Row(0).SetRepeatAsHeaderRow(true);
    for (int column = 0; column < 5; ++column)
        table.Row(0).Cell(column).Paragraph(0).AppendRun(kHeadings[column]);
    for (const Material& material : rows) {
        WordTableRow row = table.AppendRow();
        row.Cell(0).Paragraph(0).AppendRun(material.name);
        row.Cell(1).Paragraph(0).AppendRun(material.sku);
        row.Cell(2).Paragraph(0).AppendRun(material.unit);
        row.Cell(3).Paragraph(0).AppendRun(material.stock);
        row.Cell(4).Paragraph(0).AppendRun(material.alert);
    }
    document.Save();
}

// --- The same package with QXmlStreamWriter and libzip alone ---

QByteArray documentXml(const std::vector<Material>& rows) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    beginInventoryXml(w, kHeader);
    for (const Material& material : rows) {
        w.writeStartElement(QStringLiteral("w:tr"));
        writeCell(w, material.name);
        writeCell(w, material.sku);
        writeCell(w, material.unit);
        writeCell(w, material.stock);
        writeCell(w, material.alert);
        w.writeEndElement();
    }
    endInventoryXml(w);
    return xml;
}

bool writeWithLibzip(const QString& path, const std::vector<Material>& rows, zip_uint32_t level) {
    return zipWordPackage(path, documentXml(rows), level);
}

// --- Benchmarks ---

// peak_MB is the process's peak resident size so far: it stands for one benchmark when that benchmark
// runs alone (--benchmark_filter), and then includes the texts prepared before timing.
void BM_WordWriter(benchmark::State& state) {
    const std::vector<Material>& rows = materials(state.range(0));
    const QString path = outputPath("tesmor-quorrel-bench-writer.docx");
    for (auto _ : state) {
        try {
            writeWithWriter(path, rows);
        } catch (const WordError& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["file_KB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
    QFile::remove(path);
}

// Second argument: the deflate level. The writer uses 6; 9 is libzip's default, 1 the fastest.
void BM_LibzipOnly(benchmark::State& state) {
    const std::vector<Material>& rows = materials(state.range(0));
    const QString path = outputPath("tesmor-quorrel-bench-libzip.docx");
    for (auto _ : state) {
        if (!writeWithLibzip(path, rows, static_cast<zip_uint32_t>(state.range(1)))) {
            state.SkipWithError("libzip could not write the file");
            break;
        }
    }
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["file_KB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
    QFile::remove(path);
}

// Each size's pair runs one after the other, so that both meet the same state of the machine.
BENCHMARK(BM_WordWriter)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipOnly)->Args({10000, 6})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WordWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipOnly)->Args({100000, 6})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipOnly)->Args({10000, 1})->Args({10000, 9})->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, followed by the writer's time as a multiple of libzip alone at the same level.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark (the machine may be shared),
            // without them its one run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((median || run.run_type == Run::RT_Iteration) && !run.error_occurred) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* rows : {"10000", "100000"}) {
            const auto writer = times_.find(std::string("BM_WordWriter/") + rows + "/real_time");
            const auto raw = times_.find(std::string("BM_LibzipOnly/") + rows + "/6/real_time");
            if (writer != times_.end() && raw != times_.end() && raw->second > 0) {
                GetOutputStream() << rows << " rows: writer / libzip alone = " << std::fixed
                                  << std::setprecision(2) << writer->second / raw->second << std::endl;
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

// Both ways must write the same document XML, or the ratio compares different work.
bool sameDocumentXml() {
    const QString writer = outputPath("tesmor-quorrel-bench-check-writer.docx");
    const QString raw = outputPath("tesmor-quorrel-bench-check-libzip.docx");
    try {
        writeWithWriter(writer, materials(3));
    } catch (const WordError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    const bool written = writeWithLibzip(raw, materials(3), 6);
    const QByteArray a = documentPart(writer);
    const QByteArray b = documentPart(raw);
    QFile::remove(writer);
    QFile::remove(raw);
    return written && !a.isEmpty() && a == b;
}

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (!sameDocumentXml()) {
        std::fputs("The writer and the libzip-only benchmark do not write the same document XML.\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
