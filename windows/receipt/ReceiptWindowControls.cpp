// The receipt window's frame and controls: where each control stands, how it looks, and which of its
// events reach which handler.
#include "windows/receipt/ReceiptWindow.h"

#include "platform/widgets/DesignedFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr QSize kWindowSize{760, 556};
constexpr Locks kLeftTop = Lock::Left | Lock::Top;
constexpr Locks kLeftBottom = Lock::Left | Lock::Bottom;
constexpr Locks kAllEdges = Lock::Left | Lock::Top | Lock::Right | Lock::Bottom;
constexpr Locks kNoEdge = 0;

// A fixed-size window with title bar, close and minimise buttons.
EditorFrame receiptWindowFrame() {
    return {QStringLiteral("Receipt"), kWindowSize, kWindowSize, kWindowSize,
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint};
}

}  // namespace

ReceiptWindow::ReceiptWindow() : EditorWindow(receiptWindowFrame()) {
    setObjectName(QStringLiteral("ReceiptWindow"));
    CreateControls();
    // Counted as failed until everything is loaded, whatever error may cut the loading short.
    loadFailed_ = true;
    guarded([this] {
        loadFailed_ =
            !runDataAction(QStringLiteral("Could not open the receipt: "), [this] { Event_Opening(); });
    });
}

void ReceiptWindow::setVisible(bool visible) {
    // A window that could not load closes instead of showing; the next request builds a new one.
    if (visible && loadFailed_) {
        close();
        return;
    }
    QWidget::setVisible(visible);
}

void ReceiptWindow::CreateControls() {
    CreateEntryControls();
    CreateListAndActions();
    // The buttons take no focus. The designed tab order puts the sales tax before the units and gives
    // two controls each of the places 7 to 9; a tie goes to the control made first.
    setTabChain({popProjects, txtSalesTax, txtUnitsSold, chkXLSX, lstReceiptItems, chkDOCX, chkPDF});
}

void ReceiptWindow::CreateEntryControls() {
    QLabel* lblProject = addLabel("lblProject", QStringLiteral("Project"), QRect(20, 20, 320, 20), kLeftTop);
    popProjects = addPicker("popProjects", QRect(20, 44, 350, 24), kLeftTop);
    lblProject->setBuddy(popProjects);
    QLabel* lblUnitsSold =
        addLabel("lblUnitsSold", QStringLiteral("Units Sold"), QRect(390, 20, 100, 20), kLeftTop);
    QLabel* lblSalesTax =
        addLabel("lblSalesTax", QStringLiteral("Sales Tax %"), QRect(510, 20, 100, 20), kLeftTop);
    // Connected after its design text is in place, so that building the window stores no rate.
    txtSalesTax = addField("txtSalesTax", QStringLiteral("0.00"), QRect(510, 44, 100, 24), kLeftTop);
    connectGuarded(txtSalesTax, &QLineEdit::textChanged, this, &ReceiptWindow::txtSalesTax_TextChanged);
    lblSalesTax->setBuddy(txtSalesTax);
    txtUnitsSold = addField("txtUnitsSold", QStringLiteral("1"), QRect(390, 44, 100, 24), kLeftTop);
    lblUnitsSold->setBuddy(txtUnitsSold);
    addButton("btnAddProject", QStringLiteral("Add Project"), QRect(620, 40, 120, 32), kNoEdge,
              &ReceiptWindow::btnAddProject_Pressed);
}

void ReceiptWindow::CreateListAndActions() {
    lstReceiptItems =
        addList("lstReceiptItems", 5, QStringLiteral("60,300,110,90,*"), QRect(20, 80, 720, 330), kAllEdges,
                &ReceiptWindow::lstReceiptItems_PaintHeaderContent);
    lstReceiptItems->setAccessibleName(QStringLiteral("Receipt Items"));
    lblTotal = addLabel("lblTotal", QStringLiteral("Subtotal: $0.00"), QRect(540, 416, 200, 60), kLeftBottom);
    lblTotal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    totalFont_ = lblTotal->font();
    chkXLSX = addFormatBox("chkXLSX", QStringLiteral("XLSX"), QRect(150, 500, 70, 24));
    chkDOCX = addFormatBox("chkDOCX", QStringLiteral("DOCX"), QRect(230, 500, 70, 24));
    chkPDF = addFormatBox("chkPDF", QStringLiteral("PDF"), QRect(310, 500, 70, 24));
    addButton("btnRemove", QStringLiteral("Remove"), QRect(20, 496, 100, 32), kLeftBottom,
              &ReceiptWindow::btnRemove_Pressed);
    addButton("btnExportReceipt", QStringLiteral("Export Receipt"), QRect(480, 496, 140, 32), kLeftBottom,
              &ReceiptWindow::btnExportReceipt_Pressed);
    addButton("btnClose", QStringLiteral("Close"), QRect(640, 496, 100, 32), kLeftBottom,
              &ReceiptWindow::btnClose_Pressed);
}

QCheckBox* ReceiptWindow::addFormatBox(const char* name, const QString& caption, QRect rect) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    // The editor helpers make no check box; its text is a designed font all the same.
    box->setFont(designedFont(12, Weight::Bold));
    anchors()->addAnchored(box, rect, kLeftBottom);
    return box;
}

bool ReceiptWindow::lstReceiptItems_PaintHeaderContent(QPainter& painter, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(painter, cell, column);
}
