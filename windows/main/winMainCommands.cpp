// The main window's buttons and menu commands.
#include "windows/main/winMain.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/EventGuard.h"
#include "windows/about/winAbout.h"
#include "windows/about/winLicense.h"
#include "windows/business/BusinessInfoWindow.h"
#include "windows/main/MainMenuBar.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// The workshop database as the New and Load dialogs offer it.
QList<FileType> databaseFileTypes() {
    return {FileType{QStringLiteral("database/sqlite"), QStringLiteral("sqlite")}};
}

// Shows a window beside the main window, not modal; one that is already open comes to the front.
void bringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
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
    // Opens the receipt window once it exists.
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
    // Runs the inventory status export in the ticked formats once the exporter exists.
}

void winMain::btnLowStock_Pressed() {
    // Runs the low-stock report export in the ticked formats once the exporter exists.
}

void winMain::btnInvoice_Pressed() {
    // Runs the invoice export of the selected project in the ticked formats once the exporter exists.
}

void winMain::btnRefresh_Pressed() {
    refreshReporting();
}

// ---- menu commands ----

void winMain::FileNew_Action() {
    const QString path =
        prompts::current().chooseSaveFile(databaseFileTypes(), QStringLiteral("Tesmor Quorrel.sqlite"));
    if (path.isEmpty()) return;
    // The data store reports its own failures; the dashboard then shows whatever state it was left in.
    QuorrelDB::CreateNewDatabase(path, true);
    refreshReporting();
}

void winMain::FileLoad_Action() {
    const QString path = prompts::current().chooseOpenFile(databaseFileTypes());
    if (path.isEmpty()) return;
    QuorrelDB::OpenDatabase(path);
    refreshReporting();
}

void winMain::FileBusinessInfo_Action() {
    // The profile window reads the database as it opens; without one the command is off and does nothing.
    if (!QuorrelDB::DatabaseLoaded()) return;
    bringUp(BusinessInfoWindow::instance());
}

void winMain::FileReceipt_Action() {
    if (!QuorrelDB::DatabaseLoaded()) return;
    // Opens the receipt window once it exists.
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
