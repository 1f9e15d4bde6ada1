#include "windows/receipt/ReceiptWindow.h"

#include "data/FigureWords.h"
#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/Receipt.h"
#include "export/ExportManager.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/FittingFont.h"
#include "windows/common/PickerItems.h"
#include "windows/main/winMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kAddPrefix = QStringLiteral("Could not add project to receipt: ");
const QString kTaxPrefix = QStringLiteral("Could not save the sales tax: ");
const QString kExportPrefix = QStringLiteral("Could not export the receipt: ");
// The tax line while the field holds a number over the limit, or no number at all: no percentage the
// field does not hold, and no tax, since the receipt counts none and sells nothing until it holds one.
const QString kTaxOverLimitLine = QStringLiteral("Sales Tax: % too large");
const QString kTaxNotANumberLine = QStringLiteral("Sales Tax: % not a number");
const QString kDeductPrefix = QStringLiteral("Could not deduct inventory: ");
// By the time the stock is deducted every document is written, and the deduction keeps nothing of a
// failed attempt: the user has to know both to decide what to do with the receipt still on screen.
const QString kDeductAftermath = QStringLiteral(
    "The receipt documents were written, but no stock was deducted; the receipt stays as it is.");
const QString kRefreshPrefix = QStringLiteral("Could not refresh the main window: ");

// An amount of the totals as the menus show it, and in their short form; for an amount that is no
// finite number (a price another program wrote, with a sales tax typed after it), the documents' words
// for it in both.
struct AmountForms {
    QString whole;
    QString brief;
};
AmountForms amountForms(double amount) {
    if (!std::isfinite(amount))
        return {QStringLiteral("not a finite number"), QStringLiteral("not a finite number")};
    return {PickerItems::compactMoney(amount), PickerItems::shortMoney(amount)};
}

// The first of a line's forms, longest first, that fits the label at the smallest size it may take, so
// that no line loses its last characters at the label's edge; the last, shortest one otherwise.
QString firstThatFits(const QStringList& forms, const QFontMetricsF& smallest, qreal room) {
    for (const QString& form : forms) {
        if (smallest.horizontalAdvance(form) <= room) return form;
    }
    return forms.last();
}

QString totalLine(const QString& caption, double amount, const QFontMetricsF& smallest, qreal room) {
    const AmountForms shown = amountForms(amount);
    const QString lead = caption + QStringLiteral(": ");
    return firstThatFits({lead + shown.whole, lead + shown.brief}, smallest, room);
}

// The sales-tax line shortens further: a rate of twelve digits next to a long amount does not fit even
// with the amount short, so its percentage takes the same short form ("Sales Tax (1.00e+12%)"), and
// where even that is too wide (no finite number for an amount), the line goes without it.
QString taxLine(double percent, double amount, const QFontMetricsF& smallest, qreal room) {
    const AmountForms shown = amountForms(amount);
    const QString caption = QString::fromLatin1(Receipt::kTaxCaption);
    const QString whole = Receipt::taxCaption(percent) + QStringLiteral(": ");
    const QString brief =
        caption + QStringLiteral(" (") + QString::number(percent, 'e', 2) + QStringLiteral("%): ");
    return firstThatFits({whole + shown.whole, whole + shown.brief, brief + shown.brief,
                          caption + QStringLiteral(": ") + shown.brief},
                         smallest, room);
}

}  // namespace

// ---- opening ----

void ReceiptWindow::Event_Opening() {
    ConfigureReceiptList();
    LoadProjectMenu();
    ShowStoredTaxPercent();
    RefreshTotal();
}

void ReceiptWindow::ShowStoredTaxPercent() {
    const QString stored = QuorrelDB::ReceiptTaxPercentText();
    std::optional<double> rate;
    try {
        rate = QuorrelDB::DoubleFromText(stored);
    } catch (const InvalidNumberError&) {
    }
    if (rate.has_value()) {
        // Runs the field's change handler, which stores the rate again in its stored form.
        txtSalesTax->setText(NumberText::percent(*rate));
        return;
    }
    // A rate another program wrote in a form that reads as no typed rate ("8,5", "8%", a size over the
    // limit) is shown as the file holds it, as a typo in the field would be: the totals say that it is
    // none, Export Receipt refuses it, and the file keeps it, written over only by a rate the user types.
    const QSignalBlocker quiet(txtSalesTax);
    txtSalesTax->setText(stored);
}

void ReceiptWindow::ConfigureReceiptList() {
    lstReceiptItems->setHeadings({QStringLiteral("ID"), QStringLiteral("Project"),
                                  QStringLiteral("Unit Price"), QStringLiteral("Units"),
                                  QStringLiteral("Total")});
}

// ---- project picker ----

void ReceiptWindow::LoadProjectMenu() {
    popProjects->clear();
    const std::vector<QuorrelDB::ProjectChoice> projects = QuorrelDB::ProjectChoices();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(projects.size()));
    for (const QuorrelDB::ProjectChoice& project : projects) texts.append(PickerItems::projectText(project));
    // In one insertion: a workshop of thousands of projects would otherwise update the menu once a project.
    popProjects->addItems(texts);
    if (popProjects->count() > 0) popProjects->setCurrentIndex(0);
}

std::int64_t ReceiptWindow::SelectedProjectID() const {
    const int index = popProjects->currentIndex();
    return index < 0 ? 0 : PickerItems::idFromText(popProjects->itemText(index));
}

// ---- receipt lines ----

void ReceiptWindow::btnAddProject_Pressed() {
    runDataAction(kAddPrefix, [this] {
        const std::int64_t id = SelectedProjectID();
        if (id == 0) {
            prompts::showMessage(QStringLiteral("Create a project before adding receipt items."));
            return;
        }
        const double units = typedNumber(txtUnitsSold);
        if (units <= 0) {
            prompts::showMessage(QStringLiteral("Units sold must be greater than zero."));
            return;
        }
        // The menu is read when the window opens; a project deleted since then would come in as a line
        // with no name at $0.00.
        if (!QuorrelDB::ProjectExists(id)) {
            prompts::showMessage(QStringLiteral("Project %1 no longer exists. The list of projects has been "
                                                "read again.")
                                     .arg(id));
            LoadProjectMenu();
            return;
        }
        // A price the costing could not work out is stored as 0, and a text or an infinity another
        // program wrote in its place is no price either: none is sold, and the refusal names the value.
        const double price = QuorrelDB::SellableFinalPrice(id);
        const double lineTotal = units * price;
        // Typed sizes keep every product finite, but a price written by another program need not be
        // one of them; a line whose total or whose totals no number can hold is not added at all.
        const double subtotal = ReceiptSubtotal() + lineTotal;
        const double total = Receipt::total(subtotal, Receipt::taxAmount(subtotal, ReceiptTaxPercent()));
        if (!std::isfinite(lineTotal))
            FigureWords::refuseWouldNotBeFinite("the line total of project " + std::to_string(id), lineTotal);
        if (!std::isfinite(subtotal))
            FigureWords::refuseWouldNotBeFinite(Receipt::kSubtotalSubject, subtotal);
        if (!std::isfinite(total)) FigureWords::refuseWouldNotBeFinite(Receipt::kTotalSubject, total);
        lstReceiptItems->addRow(Receipt::rowTexts(id, QuorrelDB::ProjectName(id), price, units, lineTotal));
        RefreshTotal();
    });
}

void ReceiptWindow::btnRemove_Pressed() {
    const int row = lstReceiptItems->selectedRowIndex();
    if (row < 0) return;
    lstReceiptItems->removeRowAt(row);
    RefreshTotal();
}

// ---- sales tax and totals ----

double ReceiptWindow::ReceiptSubtotal() const {
    return Receipt::subtotal(*lstReceiptItems);
}

std::optional<double> ReceiptWindow::TypedTaxPercent() const {
    try {
        return QuorrelDB::DoubleFromText(txtSalesTax->text());
    } catch (const InvalidNumberError&) {
        return std::nullopt;
    }
}

double ReceiptWindow::ReceiptTaxPercent() const {
    // Text that is no number yet (a typo, a lone "-") counts as no tax in the totals, which say so, and
    // no receipt is exported with it.
    return Receipt::countedTaxPercent(TypedTaxPercent().value_or(0.0));
}

double ReceiptWindow::ReceiptTaxAmount() const {
    return Receipt::taxAmount(ReceiptSubtotal(), ReceiptTaxPercent());
}

bool ReceiptWindow::TaxPercentOverLimit() const {
    return NumberText::exceedsTypedLimit(txtSalesTax->text());
}

void ReceiptWindow::txtSalesTax_TextChanged() {
    // Only a number within the limit is stored: a typo on the way to the right rate must not wipe the
    // remembered one, and neither must a number over the limit. Neither is said in a message box, which
    // would take the next keystrokes from the field: the totals say "% too large" or "% not a number" as
    // the user types, and Export Receipt refuses the field's text, naming it.
    if (TypedTaxPercent().has_value()) StoreTaxPercent(ReceiptTaxPercent());
    RefreshTotal();
}

void ReceiptWindow::StoreTaxPercent(double percent) {
    try {
        QuorrelDB::SetReceiptTaxPercent(percent);
        taxStoreFailureShown_ = false;
    } catch (const std::exception& e) {
        if (taxStoreFailureShown_) return;
        taxStoreFailureShown_ = true;
        prompts::showMessage(kTaxPrefix + QString::fromUtf8(e.what()));
    }
}

void ReceiptWindow::RefreshTotal() {
    const double subtotal = ReceiptSubtotal();
    const double tax = ReceiptTaxAmount();
    const qreal room = lblTotal->contentsRect().width();
    QFont smallest = totalFont_;
    smallest.setPixelSize(kSmallestFittingPixelSize);
    const QFontMetricsF metrics(smallest);
    QString taxText;
    if (TaxPercentOverLimit())
        taxText = kTaxOverLimitLine;
    else if (!TypedTaxPercent().has_value())
        taxText = kTaxNotANumberLine;
    else
        taxText = taxLine(ReceiptTaxPercent(), tax, metrics, room);
    const QString text =
        totalLine(QString::fromLatin1(Receipt::kSubtotalCaption), subtotal, metrics, room) +
        QLatin1Char('\n') + taxText + QLatin1Char('\n') +
        totalLine(QString::fromLatin1(Receipt::kTotalCaption), Receipt::total(subtotal, tax), metrics, room);
    // Long amounts take a smaller font rather than losing their last digits at the label's edge.
    lblTotal->setFont(fittingFont(totalFont_, text, room));
    lblTotal->setText(text);
}

// ---- export and booking ----

void ReceiptWindow::btnExportReceipt_Pressed() {
    if (lstReceiptItems->rowCount() == 0) {
        prompts::showMessage(QStringLiteral("Add at least one project to the receipt."));
        return;
    }
    if (!chkXLSX->isChecked() && !chkDOCX->isChecked() && !chkPDF->isChecked()) {
        prompts::showMessage(QStringLiteral("Select at least one receipt export format."));
        return;
    }
    // A field that holds no rate, a number over the limit or a text that is no number (typed, or read
    // from the file), is refused as every field refuses it, naming the text: the documents would sell at
    // no tax, a rate nobody typed.
    if (!runDataAction(kExportPrefix, [this] { typedNumber(txtSalesTax); })) return;
    if (!ExportTickedFormats() || !BookSale()) return;
    lstReceiptItems->removeAllRows();
    RefreshTotal();
    // The sale is booked whatever happens here; a failed refresh is only reported.
    try {
        winMain::instance()->RefreshDashboard();
    } catch (const std::exception& e) {
        prompts::showMessage(winMain::refreshFailureMessage(kRefreshPrefix, e));
    }
}

bool ReceiptWindow::ExportTickedFormats() {
    using ReceiptExport = bool (ExportManager::*)(const RecordList&, double, const QString&);
    struct Format {
        const QCheckBox* box;
        FileType type;
        ReceiptExport write;
    };
    const Format formats[] = {
        {chkXLSX, {QStringLiteral("excel/xlsx"), QStringLiteral("xlsx")}, &ExportManager::ExportReceiptXLSX},
        {chkDOCX, {QStringLiteral("word/docx"), QStringLiteral("docx")}, &ExportManager::ExportReceiptDOCX},
        {chkPDF, {QStringLiteral("PDF/pdf"), QStringLiteral("pdf")}, &ExportManager::ExportReceiptPDF},
    };
    ExportManager exporter;
    const double percent = ReceiptTaxPercent();
    // One dialog per format, each after the document before it was written. A cancelled dialog or a
    // failed document (which has shown its own message) ends the run with nothing booked.
    for (const Format& format : formats) {
        if (!format.box->isChecked()) continue;
        const QString path = prompts::current().chooseSaveFile(
            {format.type}, QStringLiteral("Receipt.") + format.type.extension);
        if (path.isEmpty()) return false;
        if (!(exporter.*format.write)(*lstReceiptItems, percent, path)) return false;
    }
    return true;
}

bool ReceiptWindow::BookSale() {
    try {
        DeductInventory();
        return true;
    } catch (const std::exception& e) {
        prompts::showMessage(kDeductPrefix + QString::fromUtf8(e.what()) + QLatin1Char('\n') +
                             kDeductAftermath);
        return false;
    }
}

void ReceiptWindow::DeductInventory() {
    // Read whole before anything is written: the receipt is deducted in one piece or not at all, so
    // that pressing Export Receipt again after a failure cannot deduct its first lines twice.
    std::vector<QuorrelDB::ReceiptLine> lines;
    lines.reserve(static_cast<size_t>(lstReceiptItems->rowCount()));
    for (int row = 0; row < lstReceiptItems->rowCount(); ++row) {
        lines.push_back({Receipt::projectIdAt(*lstReceiptItems, row),
                         Receipt::numberAt(*lstReceiptItems, row, Receipt::kUnitsColumn)});
    }
    QuorrelDB::DeductReceiptInventory(lines);
}
