#pragma once

#include <QMainWindow>

#include <exception>

class AnchorLayout;
class CustomButton;
class ListBox;
class QAction;
class QCheckBox;
class QLabel;
class QPainter;

// The start-up window and dashboard: record counts, the project and material lists, the buttons that
// open the editor windows, the export format choice, and the shared menu bar with its commands.
// There is one per process; closing it ends the program.
class winMain : public QMainWindow {
    Q_OBJECT
public:
    // The main window, created and shown on the first call.
    static winMain* instance();
    static winMain* existingInstance();
    // Deletes the main window, if any. Start-up calls it once the event loop has ended; tests call it
    // to start the next case from a fresh window.
    static void destroyInstance();

    ~winMain() override;

    // Brings title, counts, lists, buttons and the database commands in line with the data store.
    // A database error leaves it and goes to the caller.
    void RefreshDashboard();
    // A refresh's failure as a message: `prefix`, the file the connection is on, and the cause.
    static QString refreshFailureMessage(const QString& prefix, const std::exception& error);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    winMain();

    // ---- layout ----
    void CreateControls();
    QLabel* addMetricLabel(const char* name, const QString& caption, QRect rect);
    CustomButton* addButton(const char* name, const QString& caption, QRect rect, int locks);
    ListBox* addList(const char* name, QRect rect, int locks, const QString& widths);
    QCheckBox* addFormatBox(const char* name, const QString& caption, QRect rect);
    void SetTabOrder();
    void placeOnScreen();

    // ---- opening, lists and buttons ----
    void Event_Opening();
    void ConfigureLists();
    void SetActionButtonsEnabled(bool enabled);
    void SetDatabaseCommandsEnabled(bool enabled);
    void ConnectButtons();
    void AddMenuHandlers();
    void showConnectedFileName();
    void showNoRecords();
    void forgetReplacedDatabase();
    void refreshReporting();
    void refreshOnActivation();
    void reportRefreshFailure(const std::exception& error);
    void closeOtherWindows();

    bool lstProjects_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    bool lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column);

    void btnReceipt_Pressed();
    void btnMaterials_Pressed();
    void btnTools_Pressed();
    void btnProjects_Pressed();
    void btnInventory_Pressed();
    void btnLowStock_Pressed();
    void btnInvoice_Pressed();
    void btnRefresh_Pressed();

    // ---- export commands ----
    void ExportInventorySelected();
    void ExportLowStockSelected();
    void ExportInvoiceSelected();

    // ---- menu commands ----
    void FileNew_Action();
    void FileLoad_Action();
    void FileBusinessInfo_Action();
    void FileReceipt_Action();
    void HelpAbout_Action();
    void HelpLicenseAgreement_Action();
    void HelpUserDocumentation_Action();

    // The content area's layout; the content sits in a scroll area where the screen is too small for it.
    AnchorLayout* anchors_ = nullptr;
    QLabel* lblMaterialsMetric = nullptr;
    QLabel* lblToolsMetric = nullptr;
    QLabel* lblProjectsMetric = nullptr;
    QLabel* lblLowStockMetric = nullptr;
    CustomButton* btnReceipt = nullptr;
    ListBox* lstProjects = nullptr;
    ListBox* lstMaterials = nullptr;
    CustomButton* btnMaterials = nullptr;
    CustomButton* btnTools = nullptr;
    CustomButton* btnProjects = nullptr;
    CustomButton* btnInventory = nullptr;
    CustomButton* btnLowStock = nullptr;
    CustomButton* btnInvoice = nullptr;
    CustomButton* btnRefresh = nullptr;
    QCheckBox* chkXLSX = nullptr;
    QCheckBox* chkDOCX = nullptr;
    QCheckBox* chkPDF = nullptr;

    // A failed refresh has been reported and no refresh has succeeded since. Activations then stay
    // quiet: closing the message box activates the window again, which would report it once more.
    bool refreshFailureReported_ = false;
};
