// The receipt window's opening, and its Project menu's entries alone, on the generated workshop of
// 10,000 projects: with every project priced, with most of them unpriced (a text another program wrote
// as the cost of half the materials), and with the same projects out of date (those costs mended since
// the database was opened). Each state's Project menu is counted before timing, so the run shows what
// it measured. The openings are timed as they follow one another, and each after a commit of another
// program's, after which the program works out again which unpriced projects are out of date.
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "windows/receipt/ReceiptWindow.h"

#include <SQLiteCpp/Database.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

enum class Workshop { Priced, Unpriced, OutOfDate };

// A copy of the generated workshop for this benchmark alone, made afresh by each process.
QString workshopCopy() {
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-receipt.sqlite"));
        QFile::remove(p);
        if (!QFile::copy(benchmarkWorkshopPath(), p)) std::abort();
        return p;
    }();
    return path;
}

// What another program writes into the file while it is open or closed: the cost per unit of every
// material of an even id as a text, or that text mended to a number.
void writeAsAnotherProgram(const char* sql) {
    SQLite::Database other(workshopCopy().toStdString(), SQLite::OPEN_READWRITE);
    other.exec(sql);
}
const char* const kTextCosts = "UPDATE materials SET cost_per_unit = 'n/a' WHERE id % 2 = 0";
const char* const kMendedCosts =
    "UPDATE materials SET cost_per_unit = 2.5 WHERE typeof(cost_per_unit) = 'text'";

// Loads the workshop in the state asked for; the program prices every project as it opens a file.
void load(Workshop state) {
    static std::optional<Workshop> loaded;
    if (loaded == state) return;
    writeAsAnotherProgram(state == Workshop::Priced ? kMendedCosts : kTextCosts);
    QuorrelDB::OpenDatabase(workshopCopy());
    if (!QuorrelDB::DatabaseLoaded()) std::abort();
    if (state == Workshop::OutOfDate) writeAsAnotherProgram(kMendedCosts);
    loaded = state;
}

void closeWindow() {
    if (ReceiptWindow* open = ReceiptWindow::existingInstance()) open->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The entries of the open window's Project menu that end in `notice`.
double menuEntriesEndingIn(const char* notice) {
    const auto* menu =
        ReceiptWindow::existingInstance()->findChild<QComboBox*>(QStringLiteral("popProjects"));
    int count = 0;
    for (int i = 0; i < menu->count(); ++i)
        count += menu->itemText(i).endsWith(QLatin1String(notice)) ? 1 : 0;
    return count;
}

// A commit of another program's that changes nothing the costing reads: after it, which unpriced
// projects are out of date is worked out anew.
void commitAsAnotherProgram() {
    static int round = 0;
    SQLite::Database other(workshopCopy().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement note(other,
                           "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('bench_round', ?)");
    note.bind(1, ++round);
    note.exec();
}

// From the request to the window shown, its Project menu, stored rate and totals loaded, and painted.
// Closing it is not timed, nor, where `afterACommit`, the commit of another program's before each
// opening.
void openReceiptAfter(benchmark::State& state, Workshop workshop, bool afterACommit) {
    load(workshop);
    ReceiptWindow::instance()->show();
    QApplication::processEvents();
    state.counters["not_a_number"] = menuEntriesEndingIn("(price not a number)");
    state.counters["out_of_date"] = menuEntriesEndingIn("(price out of date)");
    closeWindow();
    for (auto _ : state) {
        if (afterACommit) {
            state.PauseTiming();
            commitAsAnotherProgram();
            state.ResumeTiming();
        }
        ReceiptWindow::instance()->show();
        QApplication::processEvents();
        state.PauseTiming();
        closeWindow();
        state.ResumeTiming();
    }
}

void openReceipt(benchmark::State& state, Workshop workshop) {
    openReceiptAfter(state, workshop, false);
}

void openReceiptAfterACommit(benchmark::State& state, Workshop workshop) {
    openReceiptAfter(state, workshop, true);
}

// The Project menu's entries alone, as the data store reads them for the window.
void readMenu(benchmark::State& state, Workshop workshop) {
    load(workshop);
    for (auto _ : state) benchmark::DoNotOptimize(QuorrelDB::ProjectChoices());
}

BENCHMARK_CAPTURE(openReceipt, priced, Workshop::Priced)->Apply(withRange)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openReceipt, unpriced, Workshop::Unpriced)->Apply(withRange)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openReceipt, out_of_date, Workshop::OutOfDate)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openReceiptAfterACommit, priced, Workshop::Priced)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openReceiptAfterACommit, unpriced, Workshop::Unpriced)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openReceiptAfterACommit, out_of_date, Workshop::OutOfDate)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readMenu, priced, Workshop::Priced)->Apply(withRange)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readMenu, unpriced, Workshop::Unpriced)->Apply(withRange)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readMenu, out_of_date, Workshop::OutOfDate)
    ->Apply(withRange)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    workshopCopy();  // generated and copied before timing
    return runBenchmarks(argc, argv,
                         {{"openReceipt/unpriced", "openReceipt/priced"},
                          {"openReceipt/out_of_date", "openReceipt/priced"},
                          {"openReceiptAfterACommit/unpriced", "openReceiptAfterACommit/priced"},
                          {"openReceiptAfterACommit/out_of_date", "openReceiptAfterACommit/priced"},
                          {"readMenu/unpriced", "readMenu/priced"},
                          {"readMenu/out_of_date", "readMenu/priced"}});
}
