// Writing the inventory document of a large workshop with the program's Word writer, next to writing
// the same document XML with QXmlStreamWriter straight into a zip with libzip, so the ratio shows in
// one run. Each benchmark also reports the size of the file and the process's peak memory.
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

void element(QXmlStreamWriter& w, const QString& name,
             std::initializer_list<std::pair<QString, QString>> attributes) {
    w.writeEmptyElement(name);
    for (const auto& [key, value] : attributes) w.writeAttribute(key, value);
}

void cell(QXmlStreamWriter& w, const QString& text) {
    w.writeStartElement(QStringLiteral("w:tc"));
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:r"));
    w.writeTextElement(QStringLiteral("w:t"), text);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

QByteArray documentXml(const std::vector<Material>& rows) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main"),
                     QStringLiteral("w"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                     QStringLiteral("r"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"),
                     QStringLiteral("wp"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main"),
                     QStringLiteral("a"));
    w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture"),
                     QStringLiteral("pic"));
    w.writeStartElement(QStringLiteral("w:body"));
    w.writeEmptyElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:pPr"));
    element(w, QStringLiteral("w:jc"), {{QStringLiteral("w:val"), QStringLiteral("left")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:r"));
    const QStringList lines = kHeader.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) w.writeEmptyElement(QStringLiteral("w:br"));
        if (!lines[i].isEmpty()) w.writeTextElement(QStringLiteral("w:t"), lines[i]);
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    element(
        w, QStringLiteral("w:tblW"),
        {{QStringLiteral("w:w"), QStringLiteral("9360")}, {QStringLiteral("w:type"), QStringLiteral("dxa")}});
    w.writeStartElement(QStringLiteral("w:tblBorders"));
    for (const char* edge : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        const bool outer = edge[2] != 'i';
        element(w, QString::fromLatin1(edge),
                {{QStringLiteral("w:val"), QStringLiteral("single")},
                 {QStringLiteral("w:sz"), QStringLiteral("4")},
                 {QStringLiteral("w:space"), QStringLiteral("0")},
                 {QStringLiteral("w:color"), outer ? QStringLiteral("737373") : QStringLiteral("A6A6A6")}});
    }
    w.writeEndElement();
    element(w, QStringLiteral("w:tblLayout"), {{QStringLiteral("w:type"), QStringLiteral("fixed")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    for (int column = 0; column < 5; ++column) {
        element(w, QStringLiteral("w:gridCol"), {{QStringLiteral("w:w"), QStringLiteral("1872")}});
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tr"));
    w.writeStartElement(QStringLiteral("w:trPr"));
    w.writeEmptyElement(QStringLiteral("w:tblHeader"));
    w.writeEndElement();
    for (const QString& heading : kHeadings) cell(w, heading);
    w.writeEndElement();
    for (const Material& material : rows) {
        w.writeStartElement(QStringLiteral("w:tr"));
        cell(w, material.name);
        cell(w, material.sku);
        cell(w, material.unit);
        cell(w, material.stock);
        cell(w, material.alert);
        w.writeEndElement();
    }
    w.writeEndElement();  // w:tbl
    w.writeEmptyElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:sectPr"));
    element(
        w, QStringLiteral("w:pgSz"),
        {{QStringLiteral("w:w"), QStringLiteral("12240")}, {QStringLiteral("w:h"), QStringLiteral("15840")}});
    element(w, QStringLiteral("w:pgMar"),
            {{QStringLiteral("w:top"), QStringLiteral("1440")},
             {QStringLiteral("w:right"), QStringLiteral("1440")},
             {QStringLiteral("w:bottom"), QStringLiteral("1440")},
             {QStringLiteral("w:left"), QStringLiteral("1440")},
             {QStringLiteral("w:header"), QStringLiteral("720")},
             {QStringLiteral("w:footer"), QStringLiteral("720")},
             {QStringLiteral("w:gutter"), QStringLiteral("0")}});
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></"
    "Types>\n";
const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>\n";
const char kDocumentRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>\n";

bool addPart(zip_t* zip, const char* name, const char* data, size_t size, zip_uint32_t level) {
    zip_source_t* source = zip_source_buffer(zip, data, size, 0);
    const zip_int64_t index = source != nullptr ? zip_file_add(zip, name, source, 0) : -1;
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level) == 0;
}

bool writeWithLibzip(const QString& path, const std::vector<Material>& rows, zip_uint32_t level) {
    const QByteArray document = documentXml(rows);
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (zip == nullptr) return false;
    const bool added =
        addPart(zip, "[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1, level) &&
        addPart(zip, "_rels/.rels", kPackageRelationships, sizeof kPackageRelationships - 1, level) &&
        addPart(zip, "word/document.xml", document.constData(), static_cast<size_t>(document.size()),
                level) &&
        addPart(zip, "word/_rels/document.xml.rels", kDocumentRelationships,
                sizeof kDocumentRelationships - 1, level);
    if (!added || zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

QByteArray documentPart(const QString& path) {
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (zip == nullptr) return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(zip, "word/document.xml", 0, &stat) == 0) {
        bytes.resize(static_cast<qsizetype>(stat.size));
        zip_file_t* file = zip_fopen(zip, "word/document.xml", 0);
        if (file == nullptr ||
            zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            bytes.clear();
        if (file != nullptr) zip_fclose(file);
    }
    zip_discard(zip);
    return bytes;
}

// --- Peak memory ---

// The process's peak resident size so far, in MB. It stands for one benchmark when that benchmark
// runs alone (--benchmark_filter), and then includes the texts prepared before timing.
double peakMemoryMB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return static_cast<double>(kb) / 1024.0;
}

// --- Benchmarks ---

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
    state.counters["peak_MB"] = peakMemoryMB();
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
    state.counters["peak_MB"] = peakMemoryMB();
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
