#pragma once

#include "windows/common/EditorWindow.h"

#include <QFont>

#include <cstdint>
#include <optional>

class QCheckBox;

// The sales receipt: projects picked with the units sold into a list of receipt lines, the sales-tax
// percent that each database remembers, the running totals, and Export Receipt, which writes the
// receipt in every ticked format and only then books the sale: the sold materials leave stock, the list
// empties and the main window shows the new stock. Until then the receipt lives in the window's
// controls alone, and closing the window discards it.
//
// A receipt line is a row of lstReceiptItems: the project id, the project's name, its unit price, the
// units sold and the line total, the three numbers as the shortest text that reads back to the same
// number. The totals, the documents and the stock deduction all read them back from those texts.
class ReceiptWindow : public EditorWindow<ReceiptWindow> {
    Q_OBJECT
public:
    // Builds the window hidden, then loads it: list headings, project picker, the stored sales tax and
    // the totals. Needs a loaded database. When the loading fails the window says why and never shows,
    // and the next request builds a new one that tries again.
    ReceiptWindow();

    void setVisible(bool visible) override;

private:
    // ---- controls ----
    void CreateControls();
    void CreateEntryControls();
    void CreateListAndActions();
    QCheckBox* addFormatBox(const char* name, const QString& caption, QRect rect);

    // ---- control handlers ----
    void txtSalesTax_TextChanged();
    void btnAddProject_Pressed();
    bool lstReceiptItems_PaintHeaderContent(QPainter& painter, const QRect& cell, int column);
    void btnRemove_Pressed();
    void btnExportReceipt_Pressed();
    void Event_Opening();

    // ---- behaviour ----
    void ConfigureReceiptList();
    void LoadProjectMenu();
    void ShowStoredTaxPercent();
    std::int64_t SelectedProjectID() const;
    double ReceiptSubtotal() const;
    std::optional<double> TypedTaxPercent() const;
    double ReceiptTaxPercent() const;
    double ReceiptTaxAmount() const;
    // The field holds a number, but one over the typed-number limit: no rate, and said so.
    bool TaxPercentOverLimit() const;
    void StoreTaxPercent(double percent);
    void RefreshTotal();
    bool ExportTickedFormats();
    bool BookSale();
    void DeductInventory();

    // ---- controls the window works with ----
    QComboBox* popProjects = nullptr;
    QLineEdit* txtSalesTax = nullptr;
    QLineEdit* txtUnitsSold = nullptr;
    ListBox* lstReceiptItems = nullptr;
    QLabel* lblTotal = nullptr;
    QCheckBox* chkXLSX = nullptr;
    QCheckBox* chkDOCX = nullptr;
    QCheckBox* chkPDF = nullptr;

    // The totals label's designed font, from which each new totals text is fitted to the label's width.
    QFont totalFont_;
    // Set when the window could not load; such a window never shows.
    bool loadFailed_ = false;
    // A failed write of the sales tax has been reported and no write has succeeded since: every
    // keystroke writes the rate, and one message is enough until the writes work again.
    bool taxStoreFailureShown_ = false;
};
