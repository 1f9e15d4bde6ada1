// One export of a generated workshop, timed in a process of its own by the process's CPU clock (user
// and system time of all its threads, as getrusage gives them) with its minor page faults and its peak
// resident memory. Unlike instruction counts, these include what the allocator and the kernel do
// between the pages of a document. compare_exports.py runs it beside the reportlab peer and with and
// without the program's allocator settings.
//
//   export-cpu EXPORT [--workshop 10k|100k] [--runs N] [--warmups N] [--no-list] [--glibc-defaults]
//              [--pause SECONDS]
//
// EXPORT is inventory, low-stock, invoice or receipt, a dash, and pdf, xlsx or docx ("inventory-pdf").
// Before the timed runs the workshop is opened, its materials are listed as the main window lists them
// (unless --no-list), and the document is written --warmups times (1 by default). --glibc-defaults
// leaves the allocator as glibc sets it up, as the program did before it tuned the allocator. Each
// timed run prints one line:
//
//   inventory-pdf run 1 cpu_ms 318.2 user_ms 301.0 sys_ms 17.2 minflt 402 peak_MB 27.9 file_KB 1217.4
//       rss_before_MB 27.8 rss_after_MB 27.8
//
// peak_MB is the highest resident memory of the process during that run (VmHWM, first lowered to what
// was resident when the run began). rss_before_MB and rss_after_MB are what was resident (VmRSS) just
// before the document and once the export operation had returned: the difference is what the process
// kept of the memory the document took. --pause waits that many seconds after each run and adds
// rss_later_MB, what is still resident then.
#include "bench/ExportBenchSupport.h"
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"

#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string exportName;
    bool largeWorkshop = false;
    int runs = 1;
    int warmups = 1;
    bool listFirst = true;
    bool glibcDefaults = false;
    int pauseSeconds = 0;
};

// The receipt window's rows: id, project, unit price, units, line total. The lines go round the
// workshop's projects, since a receipt refuses a line whose project is not there.
const RowSink& receiptItems(int lines, int projects) {
    static RowSink items = [lines, projects] {
        RowSink sink;
        for (int i = 1; i <= lines; ++i) {
            sink.addRow({QString::number((i - 1) % projects + 1), QStringLiteral("Project %1").arg(i),
                         QStringLiteral("12.50"), QStringLiteral("3"), QStringLiteral("37.50")});
        }
        return sink;
    }();
    return items;
}

using Export = std::function<void(ExportManager&, const QString&)>;

std::map<std::string, Export> exports(int receiptLines, int projects) {
    const RowSink& items = receiptItems(receiptLines, projects);
    return {
        {"inventory-pdf", [](ExportManager& m, const QString& p) { m.ExportInventoryStatusPDF(p); }},
        {"inventory-xlsx", [](ExportManager& m, const QString& p) { m.ExportInventoryStatusXLSX(p); }},
        {"inventory-docx", [](ExportManager& m, const QString& p) { m.ExportInventoryStatusDOCX(p); }},
        {"low-stock-pdf", [](ExportManager& m, const QString& p) { m.ExportLowStockPDF(p); }},
        {"low-stock-xlsx", [](ExportManager& m, const QString& p) { m.ExportLowStockXLSX(p); }},
        {"low-stock-docx", [](ExportManager& m, const QString& p) { m.ExportLowStockDOCX(p); }},
        {"invoice-pdf", [](ExportManager& m, const QString& p) { m.ExportInvoicePDF(1, p); }},
        {"invoice-xlsx", [](ExportManager& m, const QString& p) { m.ExportInvoiceXLSX(1, p); }},
        {"invoice-docx", [](ExportManager& m, const QString& p) { m.ExportInvoiceDOCX(1, p); }},
        {"receipt-pdf", [&items](ExportManager& m, const QString& p) { m.ExportReceiptPDF(items, 8.25, p); }},
        {"receipt-xlsx",
         [&items](ExportManager& m, const QString& p) { m.ExportReceiptXLSX(items, 8.25, p); }},
        {"receipt-docx",
         [&items](ExportManager& m, const QString& p) { m.ExportReceiptDOCX(items, 8.25, p); }},
    };
}

int count(const char* text) {
    const int n = std::atoi(text);
    return n < 0 ? 0 : n;
}

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.exportName = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--workshop" && hasValue) {
            o.largeWorkshop = std::strcmp(argv[++i], "100k") == 0;
        } else if (a == "--runs" && hasValue) {
            o.runs = count(argv[++i]);
        } else if (a == "--warmups" && hasValue) {
            o.warmups = count(argv[++i]);
        } else if (a == "--no-list") {
            o.listFirst = false;
        } else if (a == "--glibc-defaults") {
            o.glibcDefaults = true;
        } else if (a == "--pause" && hasValue) {
            o.pauseSeconds = count(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// Writes the document once; false, with the export's message on stderr, when it failed.
bool writeOnce(const Export& write, const QString& path) {
    quietPrompts()->last.clear();
    ExportManager manager;
    write(manager, path);
    if (quietPrompts()->last.isEmpty()) return true;
    std::fprintf(stderr, "%s\n", qPrintable(quietPrompts()->last));
    return false;
}

bool timedRun(const Options& o, const Export& write, const QString& path, int run) {
    const double residentBefore = residentMegabytes();
    resetPeakResidentMemory();
    const Usage before = usageNow();
    if (!writeOnce(write, path)) return false;
    const Usage after = usageNow();
    const double residentAfter = residentMegabytes();
    const double user = after.userMs - before.userMs;
    const double sys = after.sysMs - before.sysMs;
    std::printf(
        "%s run %d cpu_ms %.1f user_ms %.1f sys_ms %.1f minflt %ld peak_MB %.1f file_KB %.1f "
        "rss_before_MB %.1f rss_after_MB %.1f",
        o.exportName.c_str(), run, user + sys, user, sys, after.minorFaults - before.minorFaults,
        peakResidentMegabytes(), fileKilobytes(path), residentBefore, residentAfter);
    if (o.pauseSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(o.pauseSeconds));
        std::printf(" rss_later_MB %.1f", residentMegabytes());
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

int runExports(const Options& o) {
    const auto all = exports(o.largeWorkshop ? 100000 : 10000, o.largeWorkshop ? 10000 : 100);
    const auto found = all.find(o.exportName);
    if (found == all.end()) {
        std::fprintf(stderr, "no export named %s\n", o.exportName.c_str());
        return 2;
    }
    QuorrelDB::OpenDatabase(o.largeWorkshop ? benchmarkWorkshopPath() : tenThousandPath());
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    if (o.listFirst) listMaterials();
    const QString extension = QString::fromStdString(o.exportName.substr(o.exportName.rfind('-') + 1));
    const QString path = outputFolder().filePath(QStringLiteral("document.") + extension);
    for (int i = 0; i < o.warmups; ++i) {
        if (!writeOnce(found->second, path)) return 1;
    }
    for (int i = 1; i <= o.runs; ++i) {
        if (!timedRun(o, found->second, path, i)) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(
            "usage: export-cpu EXPORT [--workshop 10k|100k] [--runs N] [--warmups N] [--no-list] "
            "[--glibc-defaults] [--pause SECONDS]\n",
            stderr);
        return 2;
    }
    if (!options.glibcDefaults) tuneAllocatorAsTheProgramDoes();
    const OffscreenGuiApplication app(argc, argv);
    return runExports(options);
}
