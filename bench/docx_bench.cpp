// The inventory status Word document of a large workshop next to the least a program could do for the
// same file: step the same query, write the same document XML with QXmlStreamWriter into one array and
// zip it with libzip. Both run in the same process, so the ratio can be read off whatever the machine;
// and the peak memory of the 100,000-material document.
#include "bench/ProcessMemory.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"
#include "platform/prompts/core/Prompts.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Remembers the last message, so that a failed export stops its benchmark instead of being timed.
class QuietPrompts : public Prompts {
public:
    void showMessage(const QString& text) override { last = text; }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
    QString last;
};

QuietPrompts* quietPrompts() {
    static QuietPrompts* installed = [] {
        auto owned = std::make_unique<QuietPrompts>();
        QuietPrompts* p = owned.get();
        prompts::install(std::move(owned));
        return p;
    }();
    return installed;
}

QTemporaryDir& outputFolder() {
    static QTemporaryDir dir;
    return dir;
}

// The generator's workshop with 10,000 materials, made once in the temporary folder (the PDF
// benchmark shares it).
QString tenThousandPath() {
    const QString path = QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-workshop-10k.sqlite"));
    if (!QFileInfo::exists(path) && !generateWorkshop(path, WorkshopSize{10000, 200, 100, 5, 2}))
        std::abort();
    return path;
}

bool openWorkshop(benchmark::State& state, const QString& path) {
    quietPrompts()->last.clear();
    QuorrelDB::OpenDatabase(path);
    if (!QuorrelDB::DatabaseLoaded()) {
        state.SkipWithError("the workshop could not be opened");
        return false;
    }
    return true;
}

const char kInventoryQuery[] =
    "SELECT name, sku, unit_type, current_stock, low_stock_alert FROM materials ORDER BY name";

// ---- the program's export ----

bool exportInventory(const QString& path) {
    ExportManager().ExportInventoryStatusDOCX(path);
    return quietPrompts()->last.isEmpty();
}

void writeInventory(benchmark::State& state) {
    const QString docx = outputFolder().filePath(QStringLiteral("inventory.docx"));
    for (auto _ : state) {
        if (!exportInventory(docx)) {
            state.SkipWithError(qPrintable(quietPrompts()->last));
            return;
        }
    }
    state.counters["file_KB"] = static_cast<double>(QFileInfo(docx).size()) / 1024.0;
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

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

void emptyElement(QXmlStreamWriter& w, const char* name,
                  std::initializer_list<std::pair<const char*, QString>> attributes) {
    w.writeEmptyElement(QString::fromLatin1(name));
    for (const auto& [key, value] : attributes) w.writeAttribute(QString::fromLatin1(key), value);
}

void text(QXmlStreamWriter& w, const QString& value) {
    w.writeStartElement(QStringLiteral("w:t"));
    if (!value.isEmpty()) w.writeCharacters(value);
    w.writeEndElement();
}

void cell(QXmlStreamWriter& w, const QString& value) {
    w.writeStartElement(QStringLiteral("w:tc"));
    w.writeStartElement(QStringLiteral("w:p"));
    w.writeStartElement(QStringLiteral("w:r"));
    text(w, value);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

// The inventory document's XML as the export writes it for a workshop without a logo.
QByteArray inventoryXml() {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("w:document"));
    w.writeNamespace(kW, QStringLiteral("w"));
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
    emptyElement(w, "w:jc", {{"w:val", QStringLiteral("left")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:r"));
    const QStringList lines =
        (QuorrelDB::BusinessReportHeader() + QStringLiteral("\n\nInventory Status Report"))
            .split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) w.writeEmptyElement(QStringLiteral("w:br"));
        if (!lines[i].isEmpty()) text(w, lines[i]);
    }
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    emptyElement(w, "w:tblW", {{"w:w", QStringLiteral("9360")}, {"w:type", QStringLiteral("dxa")}});
    w.writeStartElement(QStringLiteral("w:tblBorders"));
    for (const char* edge : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        const bool outer = edge[2] != 'i';
        emptyElement(w, edge,
                     {{"w:val", QStringLiteral("single")},
                      {"w:sz", QStringLiteral("4")},
                      {"w:space", QStringLiteral("0")},
                      {"w:color", outer ? QStringLiteral("737373") : QStringLiteral("A6A6A6")}});
    }
    w.writeEndElement();
    emptyElement(w, "w:tblLayout", {{"w:type", QStringLiteral("fixed")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    for (int column = 0; column < 5; ++column)
        emptyElement(w, "w:gridCol", {{"w:w", QStringLiteral("1872")}});
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("w:tr"));
    w.writeStartElement(QStringLiteral("w:trPr"));
    w.writeEmptyElement(QStringLiteral("w:tblHeader"));
    w.writeEndElement();
    for (const char* heading : {"Material", "SKU", "Unit", "Current Stock", "Low Alert"})
        cell(w, QString::fromLatin1(heading));
    w.writeEndElement();

    SQLite::Statement rows(QuorrelDB::Connection(), kInventoryQuery);
    while (rows.executeStep()) {
        w.writeStartElement(QStringLiteral("w:tr"));
        for (int column = 0; column < 5; ++column) {
            const SQLite::Column value = rows.getColumn(column);
            const char* utf8 = value.getText();
            cell(w, QString::fromUtf8(utf8, value.getBytes()));
        }
        w.writeEndElement();
    }
    w.writeEndElement();  // w:tbl
    w.writeEmptyElement(QStringLiteral("w:p"));

    w.writeStartElement(QStringLiteral("w:sectPr"));
    emptyElement(w, "w:pgSz", {{"w:w", QStringLiteral("12240")}, {"w:h", QStringLiteral("15840")}});
    emptyElement(w, "w:pgMar",
                 {{"w:top", QStringLiteral("1440")},
                  {"w:right", QStringLiteral("1440")},
                  {"w:bottom", QStringLiteral("1440")},
                  {"w:left", QStringLiteral("1440")},
                  {"w:header", QStringLiteral("720")},
                  {"w:footer", QStringLiteral("720")},
                  {"w:gutter", QStringLiteral("0")}});
    w.writeEndElement();
    w.writeEndElement();  // w:body
    w.writeEndElement();  // w:document
    w.writeEndDocument();
    return xml;
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>\n";
const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>\n";
const char kDocumentRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>\n";

bool addPart(zip_t* zip, const char* name, const char* data, size_t size) {
    zip_source_t* source = zip_source_buffer(zip, data, size, 0);
    const zip_int64_t index = source != nullptr ? zip_file_add(zip, name, source, 0) : -1;
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // The writer's deflate level.
    return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) == 0;
}

bool writeWithLibzip(const QString& path) {
    const QByteArray document = inventoryXml();
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (zip == nullptr) return false;
    const bool added =
        addPart(zip, "[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1) &&
        addPart(zip, "_rels/.rels", kPackageRelationships, sizeof kPackageRelationships - 1) &&
        addPart(zip, "word/document.xml", document.constData(), static_cast<size_t>(document.size())) &&
        addPart(zip, "word/_rels/document.xml.rels", kDocumentRelationships,
                sizeof kDocumentRelationships - 1);
    if (!added || zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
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
    state.counters["file_KB"] = static_cast<double>(QFileInfo(docx).size()) / 1024.0;
}
BENCHMARK(BM_LibzipAloneInventory10k)->Apply(withRange)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- both must write the same document XML, or the ratio compares different work ----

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

bool sameDocumentXml() {
    QuorrelDB::OpenDatabase(tenThousandPath());
    const QString exported = outputFolder().filePath(QStringLiteral("check-export.docx"));
    const QString alone = outputFolder().filePath(QStringLiteral("check-libzip.docx"));
    if (!exportInventory(exported)) {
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
    // The Word documents need no display: a console application runs them as the program would.
    QCoreApplication app(argc, argv);
    if (!sameDocumentXml()) {
        std::fputs("The export and the libzip-only way do not write the same document XML.\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({std::make_pair("BM_InventoryDocx10k", "BM_LibzipAloneInventory10k")});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
