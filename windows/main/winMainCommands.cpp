// The main window's buttons and menu commands.
#include "windows/main/winMain.h"

#include "data/QuorrelDB.h"
#include "export/ExportManager.h"
#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "windows/about/winAbout.h"
#include "windows/about/winLicense.h"
#include "windows/business/BusinessInfoWindow.h"
#include "windows/main/MainMenuBar.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/receipt/ReceiptWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <array>
#include <functional>

namespace {

// The workshop database as the New and Load dialogs offer it.
QList<FileType> databaseFileTypes() {
    return {FileType{QStringLiteral("database/sqlite"), QStringLiteral("sqlite")}};
}

// The export formats in the order their dialogs open: XLSX, DOCX, PDF.
constexpr int kFormatCount = 3;
using FormatWriters = std::array<std::function<void(const QString&)>, kFormatCount>;

// One save dialog per ticked format, each followed at once by that format's export, so a later dialog
// opens only after the earlier document is written. A cancelled dialog skips its own format only.
void exportTickedFormats(const std::array<bool, kFormatCount>& ticked, const QString& baseName,
                         const FormatWriters& writers) {
    static const std::array<FileType, kFormatCount> types = {
        FileType{QStringLiteral("excel/xlsx"), QStringLiteral("xlsx")},
        FileType{QStringLiteral("word/docx"), QStringLiteral("docx")},
        FileType{QStringLiteral("PDF/pdf"), QStringLiteral("pdf")}};
    for (int f = 0; f < kFormatCount; ++f) {
        if (!ticked[f]) continue;
        const QString path =
            prompts::current().chooseSaveFile({types[f]}, baseName + QLatin1Char('.') + types[f].extension);
        if (!path.isEmpty()) writers[f](path);
    }
}

std::array<bool, kFormatCount> tickedFormats(const QCheckBox* xlsx, const QCheckBox* docx,
                                             const QCheckBox* pdf) {
    return {xlsx->isChecked(), docx->isChecked(), pdf->isChecked()};
}

bool anyTicked(const std::array<bool, kFormatCount>& ticked) {
    return ticked[0] || ticked[1] || ticked[2];
}

void askForFormat() {
    prompts::showMessage(QStringLiteral("Please check a file type(s) - XLSX, DOCX, or PDF."));
}

// Shows a window beside the main window, not modal; one that is already open comes to the front.
void bringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// The receipt window reads the database as it opens; without one a request opens nothing.
void bringUpReceipt() {
    if (!QuorrelDB::DatabaseLoaded()) return;
    bringUp(ReceiptWindow::instance());
}

}  // namespace

void winMain::ConnectButtons() {
    connectGuarded(btnReceipt, &CustomButton::Pressed, this, &winMain::btnReceipt_Pressed);
    connectGuarded(btnMaterials, &CustomButton::Pressed, this, &winMain::btnMaterials_Pressed);
    connectGuarded(btnTools, &CustomButton::Pressed, this, &winMain::btnTools_Pressed);
    connectGuarded(btnProjects, &CustomButton::Pressed, this, &winMain::btnProjects_Pressed);
    connectGuarded(btnInventory, &CustomButton::Pressed, this, &winMain::btnInventory_Pressed);
    connectGuarded(btnLowStock, &CustomButton::Pressed, this, &winMain::btnLowStock_Pressed);
    connectGuarded(btnInvoice, &CustomButton::Pressed, this, &winMain::btnInvoice_Pressed);
    connectGuarded(btnRefresh, &CustomButton::Pressed, this, &winMain::btnRefresh_Pressed);
}

void winMain::AddMenuHandlers() {
    MainMenuBar* bar = MainMenuBar::instance();
    const auto attach = [this, bar](const char* name, void (winMain::*handler)()) {
        if (QAction* item = bar->item(QLatin1String(name)))
            connectGuarded(item, &QAction::triggered, this, handler);
    };
    attach("FileBusinessInfo", &winMain::FileBusinessInfo_Action);
    attach("FileLoad", &winMain::FileLoad_Action);
    attach("FileNew", &winMain::FileNew_Action);
    attach("FileReceipt", &winMain::FileReceipt_Action);
    attach("HelpAbout", &winMain::HelpAbout_Action);
    attach("HelpLicenseAgreement", &winMain::HelpLicenseAgreement_Action);
    attach("HelpUserDocumentation", &winMain::HelpUserDocumentation_Action);
}

// ---- buttons ----

void winMain::btnReceipt_Pressed() {
    bringUpReceipt();
}

void winMain::btnMaterials_Pressed() {
    bringUp(MaterialEntryWindow::instance());
}

void winMain::btnTools_Pressed() {
    bringUp(ToolEntryWindow::instance());
}

void winMain::btnProjects_Pressed() {
    bringUp(ProjectEntryWindow::instance());
}

void winMain::btnInventory_Pressed() {
    ExportInventorySelected();
}

void winMain::btnLowStock_Pressed() {
    ExportLowStockSelected();
}

void winMain::btnInvoice_Pressed() {
    ExportInvoiceSelected();
}

void winMain::btnRefresh_Pressed() {
    refreshReporting();
}

// ---- export commands ----
// Each export reports its own failure and the command goes on with the next format; the command
// itself shows nothing after an export.

void winMain::ExportInventorySelected() {
    const auto ticked = tickedFormats(chkXLSX, chkDOCX, chkPDF);
    if (!anyTicked(ticked)) {
        askForFormat();
        return;
    }
    ExportManager exporter;
    exportTickedFormats(ticked, QStringLiteral("Inventory Status"),
                        {[&](const QString& path) { exporter.ExportInventoryStatusXLSX(path); },
                         [&](const QString& path) { exporter.ExportInventoryStatusDOCX(path); },
                         [&](const QString& path) { exporter.ExportInventoryStatusPDF(path); }});
}

void winMain::ExportLowStockSelected() {
    const auto ticked = tickedFormats(chkXLSX, chkDOCX, chkPDF);
    if (!anyTicked(ticked)) {
        askForFormat();
        return;
    }
    ExportManager exporter;
    exportTickedFormats(ticked, QStringLiteral("Low Stock Report"),
                        {[&](const QString& path) { exporter.ExportLowStockXLSX(path); },
                         [&](const QString& path) { exporter.ExportLowStockDOCX(path); },
                         [&](const QString& path) { exporter.ExportLowStockPDF(path); }});
}

void winMain::ExportInvoiceSelected() {
    const auto ticked = tickedFormats(chkXLSX, chkDOCX, chkPDF);
    if (!anyTicked(ticked)) {
        askForFormat();
        return;
    }
    // Read once, before the first dialog: closing a dialog activates this window, whose refresh
    // refills the project list and clears its selection.
    const std::int64_t projectId = QuorrelDB::SelectedID(*lstProjects);
    if (projectId == 0) {
        prompts::showMessage(QStringLiteral("Select a project before exporting an invoice."));
        return;
    }
    ExportManager exporter;
    exportTickedFormats(ticked, QStringLiteral("Invoice"),
                        {[&](const QString& path) { exporter.ExportInvoiceXLSX(projectId, path); },
                         [&](const QString& path) { exporter.ExportInvoiceDOCX(projectId, path); },
                         [&](const QString& path) { exporter.ExportInvoicePDF(projectId, path); }});
}

// ---- menu commands ----

void winMain::FileNew_Action() {
    const QString path =
        prompts::current().chooseSaveFile(databaseFileTypes(), QStringLiteral("Tesmor Quorrel.sqlite"));
    if (path.isEmpty()) return;
    // Busy until the new database and the dashboard are ready; a failure's message shows the normal cursor.
    const BusyCursor busy;
    // The data store reports its own failures; the dashboard then shows whatever state it was left in.
    QuorrelDB::CreateNewDatabase(path, true);
    refreshReporting();
}

void winMain::FileLoad_Action() {
    const QString path = prompts::current().chooseOpenFile(databaseFileTypes());
    if (path.isEmpty()) return;
    // Opening upgrades the file and recomputes every project's cost, which takes a while on a large one.
    const BusyCursor busy;
    QuorrelDB::OpenDatabase(path);
    refreshReporting();
}

void winMain::FileBusinessInfo_Action() {
    // The profile window reads the database as it opens; without one the command is off and does nothing.
    if (!QuorrelDB::DatabaseLoaded()) return;
    bringUp(BusinessInfoWindow::instance());
}

void winMain::FileReceipt_Action() {
    bringUpReceipt();
}

void winMain::HelpAbout_Action() {
    bringUp(winAbout::instance());
}

void winMain::HelpLicenseAgreement_Action() {
    bringUp(winLicense::instance());
}

void winMain::HelpUserDocumentation_Action() {
    // Handed to the browser whether or not the file is there; the browser says so if it is missing.
    const QFileInfo guide(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("User.html")));
    const QString path = guide.isSymLink() ? guide.symLinkTarget() : guide.absoluteFilePath();
    prompts::current().openUrl(QUrl::fromLocalFile(path));
}
