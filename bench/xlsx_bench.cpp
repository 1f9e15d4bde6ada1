// The inventory status workbook of a large workshop next to a bare libxlsxwriter program that writes
// the same cells and formats, in the same run; the peak memory of a 100,000-material workbook; and
// what the second writing that close() compares the workbook with costs, at 10,000 and at 80 rows.
#include "bench/ExportBenchSupport.h"
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/ColumnText.h"
#include "data/QuorrelDB.h"
#include "export/ExportData.h"
#include "export/ExportManager.h"
#include "platform/spreadsheet/SpreadsheetCloseSteps.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkbookCheck.h"
#include "platform/spreadsheet/WorkingFolder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the inventory workbook of the open workshop once per iteration; file_KB is its size.
void writeInventory(benchmark::State& state) {
    timeExport(state, &ExportManager::ExportInventoryStatusXLSX, "inventory.xlsx");
}

void BM_InventoryXlsx10k(benchmark::State& state) {
    if (openWorkshop(state, tenThousandPath())) writeInventory(state);
}
BENCHMARK(BM_InventoryXlsx10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// A small workshop, whose inventory workbook (80 rows) shows the fixed costs of a document: the
// destination checks, the working folder, the read-back and the second writing.
QString eightyPath() {
    const QString path = QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-workshop-80.sqlite"));
    if (!QFileInfo::exists(path) && !generateWorkshop(path, WorkshopSize{80, 10, 10, 5, 2})) std::abort();
    return path;
}

void BM_InventoryXlsx80(benchmark::State& state) {
    if (openWorkshop(state, eightyPath())) writeInventory(state);
}
BENCHMARK(BM_InventoryXlsx80)->Apply(withRange)->Unit(benchmark::kMillisecond);

// peak_MB: the highest resident memory of the whole process while the 100,000-material workbook is
// written, counted from what was resident once the workshop was open.
void BM_InventoryXlsx100kPeakMemory(benchmark::State& state) {
    if (!openWorkshop(state, benchmarkWorkshopPath())) return;
    if (!resetPeakResidentMemory()) state.SetLabel("peak since process start");
    writeInventory(state);
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_InventoryXlsx100kPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the bare program: the same cells and formats with libxlsxwriter alone ----

struct Material {
    std::string name, sku, unit;
    double cost = 0;
    double stock = 0;
};

struct ReportCells {
    std::string name, address, contact;
    std::vector<Material> rows;
};

ReportCells inventoryCells() {
    ReportCells t;
    t.name = QuorrelDB::BusinessName().toStdString();
    t.address = QuorrelDB::BusinessAddress().toStdString();
    t.contact = QuorrelDB::BusinessContactLine().toStdString();
    SQLite::Statement q(
        QuorrelDB::Connection(),
        "SELECT name, sku, unit_type, cost_per_unit, current_stock FROM materials ORDER BY name");
    while (q.executeStep()) {
        t.rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                          q.getColumn(3).getDouble(), q.getColumn(4).getDouble()});
    }
    return t;
}

lxw_format* borderedFormat(lxw_workbook* workbook, bool bold) {
    lxw_format* format = workbook_add_format(workbook);
    if (bold) format_set_bold(format);
    format_set_border(format, LXW_BORDER_THIN);
    format_set_border_color(format, 0x8C8C8C);
    return format;
}

// The library's working files go to `workingFolder`, or beside the document when it is empty.
void writeBare(const ReportCells& t, const QString& path, bool constantMemory,
               const QString& workingFolder = {}) {
    const QByteArray file = QFile::encodeName(path);
    QByteArray folder =
        QFile::encodeName(workingFolder.isEmpty() ? QFileInfo(path).absolutePath() : workingFolder);
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = folder.data();
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* title = workbook_add_format(workbook);
    format_set_bold(title);
    lxw_format* heading = borderedFormat(workbook, true);
    lxw_format* data = borderedFormat(workbook, false);
    worksheet_write_string(sheet, 0, 0, t.name.c_str(), title);
    worksheet_write_string(sheet, 1, 0, t.address.c_str(), nullptr);
    worksheet_write_string(sheet, 2, 0, t.contact.c_str(), nullptr);
    worksheet_write_string(sheet, 4, 0, "Inventory Status Report", title);
    const double widths[] = {28, 16, 14, 16, 16};
    for (lxw_col_t c = 0; c < 5; ++c) worksheet_set_column(sheet, c, c, widths[c], nullptr);
    const char* headings[] = {"Material", "SKU", "Unit", "Cost Per Unit", "Current Stock"};
    for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(sheet, 6, c, headings[c], heading);
    lxw_row_t row = 7;
    for (const Material& m : t.rows) {
        worksheet_write_string(sheet, row, 0, m.name.c_str(), data);
        worksheet_write_string(sheet, row, 1, m.sku.c_str(), data);
        worksheet_write_string(sheet, row, 2, m.unit.c_str(), data);
        worksheet_write_number(sheet, row, 3, m.cost, data);
        worksheet_write_number(sheet, row, 4, m.stock, data);
        ++row;
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) std::abort();
}

// Unpacks every part of a package, as the program does to make sure a workbook was written whole.
void readBack(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) std::abort();
    std::array<char, 64 * 1024> buffer{};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        while (zip_fread(entry, buffer.data(), buffer.size()) > 0) {
        }
        zip_fclose(entry);
    }
    zip_discard(archive);
}

enum class Bare { Default, ConstantMemory, ConstantMemoryInMemory, ConstantMemoryAndReadBack };

void bare(benchmark::State& state, Bare kind) {
    if (!openWorkshop(state, tenThousandPath())) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("bare.xlsx"));
    // A folder of its own in the file system in memory that the program's working folder goes to when
    // $XDG_RUNTIME_DIR has none.
    QTemporaryDir inMemory(QStringLiteral("/dev/shm/tq-bench-bare-XXXXXX"));
    if (kind == Bare::ConstantMemoryInMemory && !inMemory.isValid()) {
        state.SkipWithError("no folder could be made in /dev/shm");
        return;
    }
    const QString workingFolder = kind == Bare::ConstantMemoryInMemory ? inMemory.path() : QString();
    for (auto _ : state) {
        writeBare(cells, xlsx, kind != Bare::Default, workingFolder);
        if (kind == Bare::ConstantMemoryAndReadBack) readBack(xlsx);
    }
    state.counters["file_KB"] = fileKilobytes(xlsx);
}

// In the library's constant-memory mode, as the program writes: each row goes out as the next one
// begins, and texts stay in their cells instead of in a shared table.
void BM_BareConstantMemory10k(benchmark::State& state) {
    bare(state, Bare::ConstantMemory);
}
BENCHMARK(BM_BareConstantMemory10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The same with the library's working files in a folder in /dev/shm instead of beside the document:
// what keeping them in memory alone is worth.
void BM_BareConstantMemoryShm10k(benchmark::State& state) {
    bare(state, Bare::ConstantMemoryInMemory);
}
BENCHMARK(BM_BareConstantMemoryShm10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The same in the library's default mode, which keeps every cell until the workbook is closed.
void BM_BareLibxlsxwriter10k(benchmark::State& state) {
    bare(state, Bare::Default);
}
BENCHMARK(BM_BareLibxlsxwriter10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The constant-memory program followed by unpacking its file once: what the program's read-back
// check of a finished workbook costs.
void BM_BareAndReadBack10k(benchmark::State& state) {
    bare(state, Bare::ConstantMemoryAndReadBack);
}
BENCHMARK(BM_BareAndReadBack10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The same cells, formats and widths given to the program's spreadsheet writer, which records what
// each sheet is given.
void fillWithWriter(SpreadsheetWorkbook& workbook, const ReportCells& t) {
    SpreadsheetSheet sheet = workbook.addWorksheet();
    SpreadsheetFormat title = workbook.addFormat();
    title.setBold(true);
    // The export's formats: the headings bold, headings and data with a thin grey border.
    SpreadsheetFormat heading = workbook.addFormat();
    heading.setBold(true);
    heading.setBorder(1);
    heading.setBorderColor(QColor(140, 140, 140));
    SpreadsheetFormat data = workbook.addFormat();
    data.setBold(false);
    data.setBorder(1);
    data.setBorderColor(QColor(140, 140, 140));
    sheet.writeText(0, 0, t.name.c_str(), t.name.size(), &title);
    sheet.writeText(0, 1, t.address.c_str(), t.address.size());
    sheet.writeText(0, 2, t.contact.c_str(), t.contact.size());
    sheet.writeText(0, 4, QStringLiteral("Inventory Status Report"), &title);
    const double widths[] = {28, 16, 14, 16, 16};
    for (std::uint16_t c = 0; c < 5; ++c) sheet.setColumnWidth(c, widths[c]);
    std::uint16_t column = 0;
    for (const char* h : {"Material", "SKU", "Unit", "Cost Per Unit", "Current Stock"})
        sheet.writeText(column++, 6, QString::fromLatin1(h), &heading);
    std::uint32_t row = 7;
    for (const Material& m : t.rows) {
        sheet.writeText(0, row, m.name.c_str(), m.name.size(), &data);
        sheet.writeText(1, row, m.sku.c_str(), m.sku.size(), &data);
        sheet.writeText(2, row, m.unit.c_str(), m.unit.size(), &data);
        sheet.writeNumber(3, row, m.cost, &data);
        sheet.writeNumber(4, row, m.stock, &data);
        ++row;
    }
}

// The workbook written and closed, returned with its record, for the check to be timed alone.
std::unique_ptr<SpreadsheetWorkbook> writeWithWriter(const ReportCells& t, const QString& path) {
    auto workbook = std::make_unique<SpreadsheetWorkbook>(path, QFileInfo(path).absolutePath());
    fillWithWriter(*workbook, t);
    workbook->close();
    return workbook;
}

// The read-back check of a finished 10,000-material workbook alone: every part unpacked, the XML parts
// parsed, and the sheet's cells compared with what was written.
void BM_WorkbookCheck10k(benchmark::State& state) {
    if (!openWorkshop(state, tenThousandPath())) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("checked.xlsx"));
    const std::unique_ptr<SpreadsheetWorkbook> workbook = writeWithWriter(cells, xlsx);
    for (auto _ : state) checkWrittenWorkbook(xlsx, workbook->writtenSheets());
}
BENCHMARK(BM_WorkbookCheck10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The same file only unpacked, every part once with its checksum: what the check did before it read
// the parts.
void BM_WorkbookUnpack10k(benchmark::State& state) {
    if (!openWorkshop(state, tenThousandPath())) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("unpacked.xlsx"));
    writeWithWriter(cells, xlsx);
    for (auto _ : state) readBack(xlsx);
}
BENCHMARK(BM_WorkbookUnpack10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// ---- the second writing that close() compares every part but the rows with ----

// The inventory workbook of a workshop written through the writer and closed as the export closes it,
// with the second writing and its comparison, or closed with the first writing and its read-back only
// (the working folder then swept and removed by the workbook's destructor, as close() does at its end).
// Their difference is what the second writing costs where close() makes it.
void writerWorkbook(benchmark::State& state, const QString& workshop, bool secondWriting) {
    if (!openWorkshop(state, workshop)) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("writer.xlsx"));
    for (auto _ : state) {
        SpreadsheetWorkbook workbook(xlsx, outputFolder().path());
        fillWithWriter(workbook, cells);
        if (secondWriting) {
            workbook.close();
        } else {
            benchmark::DoNotOptimize(SpreadsheetCloseSteps::writeAndReadBack(workbook));
        }
    }
}
void BM_WriterWorkbook10k(benchmark::State& state) {
    writerWorkbook(state, tenThousandPath(), true);
}
BENCHMARK(BM_WriterWorkbook10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_WriterWorkbookFirstWritingOnly10k(benchmark::State& state) {
    writerWorkbook(state, tenThousandPath(), false);
}
BENCHMARK(BM_WriterWorkbookFirstWritingOnly10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_WriterWorkbook80(benchmark::State& state) {
    writerWorkbook(state, eightyPath(), true);
}
BENCHMARK(BM_WriterWorkbook80)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_WriterWorkbookFirstWritingOnly80(benchmark::State& state) {
    writerWorkbook(state, eightyPath(), false);
}
BENCHMARK(BM_WriterWorkbookFirstWritingOnly80)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The workbook written as an export writes it, through SpreadsheetWorkbook::write: in the first place
// that takes the working files, or, in BM_WriterRetry10k, once more from the start in the next place
// because the first failed as a failure of its working files fails it, after every row was written
// there. Their difference is what a retry costs when the first place fails that late; a failure at
// the very end of close() would cost the close as well, at most as much again as this whole write.
void writeInPlaces(benchmark::State& state, bool firstPlaceFails) {
    if (!openWorkshop(state, tenThousandPath())) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("places.xlsx"));
    for (auto _ : state) {
        bool failed = !firstPlaceFails;
        SpreadsheetWorkbook::write(xlsx, outputFolder().path(), [&](SpreadsheetWorkbook& workbook) {
            fillWithWriter(workbook, cells);
            if (failed) return;
            failed = true;
            throw SpreadsheetError::ofTheFile("the first place ran out of room.", ENOSPC);
        });
    }
}
void BM_WriterWrite10k(benchmark::State& state) {
    writeInPlaces(state, false);
}
BENCHMARK(BM_WriterWrite10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_WriterRetry10k(benchmark::State& state) {
    writeInPlaces(state, true);
}
BENCHMARK(BM_WriterRetry10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The second writing alone, with its comparison, of a closed inventory workbook, as close()
// makes it: a file made for it, the workbook without its rows written into it by the library through
// working files in memory, read back, and its outline compared with the first writing's. close() makes
// the second workbook in the first one's working folder; here it gets a folder of its own in memory
// (BM_WorkingFolder is what that adds).
void secondWriting(benchmark::State& state, const QString& workshop) {
    if (!openWorkshop(state, workshop)) return;
    const ReportCells cells = inventoryCells();
    const QString xlsx = outputFolder().filePath(QStringLiteral("first.xlsx"));
    const std::unique_ptr<SpreadsheetWorkbook> first = writeWithWriter(cells, xlsx);
    const WorkbookOutline written = checkWrittenWorkbook(xlsx, first->writtenSheets());
    const std::unique_ptr<WorkingFolder> folder = WorkingFolder::create(outputFolder().path());
    for (auto _ : state) {
        compareWithSecondWriting(written, SpreadsheetCloseSteps::writeSecond(*first, *folder));
        if (::unlinkat(folder->descriptor(), "second.xlsx", 0) != 0) std::abort();
    }
    state.counters["rows"] = static_cast<double>(cells.rows.size());
}
void BM_SecondWriting10k(benchmark::State& state) {
    secondWriting(state, tenThousandPath());
}
BENCHMARK(BM_SecondWriting10k)->Apply(withRange)->Unit(benchmark::kMillisecond);
void BM_SecondWriting80(benchmark::State& state) {
    secondWriting(state, eightyPath());
}
BENCHMARK(BM_SecondWriting80)->Apply(withRange)->Unit(benchmark::kMillisecond);

// A working folder made where the program makes it (in memory), swept and removed, as every workbook
// does once and the second writing above once more.
void BM_WorkingFolder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WorkingFolder::create(outputFolder().path()));
}
BENCHMARK(BM_WorkingFolder)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The export's own query alone (ExportData::kInventoryWorkbookQuery), stepped with SQLite and each of
// the workbook's columns read as the export reads it: a text as SQLite's UTF-8 bytes, a figure as a
// double. The bare program's cells were read before timing (without the id column the export's
// query selects for naming a refused value).
void BM_InventoryQuery10k(benchmark::State& state) {
    if (!openWorkshop(state, tenThousandPath())) return;
    for (auto _ : state) {
        SQLite::Statement q(QuorrelDB::Connection(), ExportData::kInventoryWorkbookQuery);
        const std::vector<int> indexes = ExportData::columnIndexes(q, ExportData::kInventoryWorkbookColumns);
        std::size_t bytes = 0;
        double sum = 0;
        while (q.executeStep()) {
            for (std::size_t c = 0; c < indexes.size(); ++c) {
                const SQLite::Column cell = q.getColumn(indexes[c]);
                if (ExportData::kInventoryWorkbookColumns[c].kind == ExportData::ColumnKind::Text) {
                    bytes += columnUtf8(cell).size();
                } else {
                    sum += cell.getDouble();
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_InventoryQuery10k)->Apply(withRange)->Unit(benchmark::kMillisecond);

// peak_MB of the bare program on the 100,000 materials, counted once their cells have been read.
void bareMemory(benchmark::State& state, bool constantMemory) {
    if (!openWorkshop(state, benchmarkWorkshopPath())) return;
    const ReportCells cells = inventoryCells();
    if (!resetPeakResidentMemory()) state.SetLabel("peak since process start");
    const QString xlsx = outputFolder().filePath(QStringLiteral("bare-100k.xlsx"));
    for (auto _ : state) writeBare(cells, xlsx, constantMemory);
    state.counters["peak_MB"] = peakResidentMegabytes();
}
void BM_Bare100kPeakMemory(benchmark::State& state) {
    bareMemory(state, false);
}
BENCHMARK(BM_Bare100kPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_BareConstantMemory100kPeakMemory(benchmark::State& state) {
    bareMemory(state, true);
}
BENCHMARK(BM_BareConstantMemory100kPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    const OffscreenGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_InventoryXlsx10k", "BM_BareConstantMemory10k+BM_InventoryQuery10k"},
                          {"BM_InventoryXlsx10k", "BM_BareConstantMemoryShm10k+BM_InventoryQuery10k"},
                          {"BM_BareConstantMemoryShm10k", "BM_BareConstantMemory10k"},
                          {"BM_InventoryXlsx10k", "BM_BareConstantMemory10k"},
                          {"BM_InventoryXlsx10k", "BM_BareLibxlsxwriter10k"},
                          {"BM_BareAndReadBack10k", "BM_BareConstantMemory10k"},
                          {"BM_WorkbookCheck10k", "BM_InventoryXlsx10k"},
                          {"BM_WorkbookUnpack10k", "BM_InventoryXlsx10k"},
                          {"BM_WriterWorkbook10k", "BM_WriterWorkbookFirstWritingOnly10k"},
                          {"BM_WriterWorkbook80", "BM_WriterWorkbookFirstWritingOnly80"},
                          {"BM_SecondWriting10k", "BM_InventoryXlsx10k"},
                          {"BM_SecondWriting80", "BM_InventoryXlsx80"},
                          {"BM_WorkingFolder", "BM_InventoryXlsx80"},
                          {"BM_WriterRetry10k", "BM_WriterWrite10k"}});
}
