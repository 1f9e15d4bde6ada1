// The Word documents. Until they are written, each operation says so through the frame, with its own
// prefix, instead of quietly doing nothing.
#include "export/ExportFrame.h"
#include "export/ExportManager.h"

#include <stdexcept>

namespace {

void notBuiltYet() {
    throw std::runtime_error("not built yet");
}

}  // namespace

void ExportManager::ExportInventoryStatusDOCX(const QString&) {
    runExport(QStringLiteral("DOCX material export failed: "), notBuiltYet);
}

void ExportManager::ExportInvoiceDOCX(std::int64_t, const QString&) {
    runExport(QStringLiteral("DOCX invoice export failed: "), notBuiltYet);
}

void ExportManager::ExportLowStockDOCX(const QString&) {
    runExport(QStringLiteral("DOCX material export failed: "), notBuiltYet);
}

bool ExportManager::ExportReceiptDOCX(const RecordList&, double, const QString&) {
    return runExport(QStringLiteral("DOCX receipt export failed: "), notBuiltYet);
}
