// The spreadsheet documents. Until they are written, each operation says so through the frame, with
// its own prefix, instead of quietly doing nothing.
#include "export/ExportFrame.h"
#include "export/ExportManager.h"

#include <stdexcept>

namespace {

void notBuiltYet() {
    throw std::runtime_error("not built yet");
}

}  // namespace

void ExportManager::ExportInventoryStatusXLSX(const QString&) {
    runExport(QStringLiteral("XLSX inventory export failed: "), notBuiltYet);
}

void ExportManager::ExportInvoiceXLSX(std::int64_t, const QString&) {
    runExport(QStringLiteral("XLSX invoice export failed: "), notBuiltYet);
}

void ExportManager::ExportLowStockXLSX(const QString&) {
    runExport(QStringLiteral("XLSX low-stock export failed: "), notBuiltYet);
}

bool ExportManager::ExportReceiptXLSX(const RecordList&, double, const QString&) {
    return runExport(QStringLiteral("XLSX receipt export failed: "), notBuiltYet);
}
