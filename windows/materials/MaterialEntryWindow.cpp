#include "windows/materials/MaterialEntryWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DatabaseSwitch.h"
#include "platform/widgets/EditorControls.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

namespace {

const QSize kDesignSize(860, 520);
const QSize kMinimumSize(720, 420);
const Locks kLeftBottom = Lock::Left | Lock::Bottom;

const QString kSavePrefix = QStringLiteral("Could not save material: ");
const QString kDeletePrefix = QStringLiteral("Could not delete material: ");
const QString kZero = QStringLiteral("0.00");

}  // namespace

MaterialEntryWindow::MaterialEntryWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    ApplyFrame();
    CreateControls();
    // Rows of the list carry ids of the database they were read from; never apply them to another one.
    closeOnDatabaseReplaced(this);
    Event_Opening();
}

void MaterialEntryWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}

void MaterialEntryWindow::ApplyFrame() {
    setWindowTitle(QStringLiteral("Materials"));
    resize(kDesignSize);
    setMinimumSize(kMinimumSize);
    setMaximumSize(32000, 32000);
    centreOnMainScreen(this);
}

void MaterialEntryWindow::CreateControls() {
    auto* layout = new AnchorLayout(this, kDesignSize, kMinimumSize);

    auto* list = new ListBox(this);
    list->setObjectName(QStringLiteral("lstMaterials"));
    list->setColumnCount(7);
    list->setColumnWidths(QStringLiteral("50,180,110,90,110,110,*"));
    layout->addAnchored(list, QRect(20, 20, 820, 378), Lock::Left | Lock::Top | Lock::Right | Lock::Bottom);
    connect(list, &ListBox::SelectionChanged, this, &MaterialEntryWindow::lstMaterials_SelectionChanged);
    list->setHeaderPainter([this](QPainter& g, const QRect& cell, int column) {
        return lstMaterials_PaintHeaderContent(g, cell, column);
    });

    addEditorField(this, layout, "txtName", QString(), QRect(20, 432, 180, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblName", QStringLiteral("Name"), QRect(20, 410, 180, 20), kLeftBottom);
    addEditorField(this, layout, "txtSKU", QString(), QRect(212, 432, 110, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblSKU", QStringLiteral("SKU"), QRect(212, 410, 110, 20), kLeftBottom);
    addEditorField(this, layout, "txtUnitType", QString(), QRect(334, 432, 90, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblUnitType", QStringLiteral("Unit"), QRect(334, 410, 90, 20), kLeftBottom);
    addEditorField(this, layout, "txtCost", kZero, QRect(436, 432, 100, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblCost", QStringLiteral("Cost / Unit"), QRect(436, 410, 100, 20),
                   kLeftBottom);
    addEditorField(this, layout, "txtStock", kZero, QRect(548, 432, 100, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblStock", QStringLiteral("Stock"), QRect(548, 410, 100, 20), kLeftBottom);
    addEditorField(this, layout, "txtLowStock", kZero, QRect(660, 432, 100, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblLowStock", QStringLiteral("Low Alert"), QRect(660, 410, 100, 20),
                   kLeftBottom);

    connect(addEditorButton(this, layout, "btnSave", QStringLiteral("Save"), QRect(20, 468, 100, 32),
                            kLeftBottom),
            &CustomButton::Pressed, this, &MaterialEntryWindow::btnSave_Pressed);
    connect(
        addEditorButton(this, layout, "btnNew", QStringLiteral("New"), QRect(132, 468, 100, 32), kLeftBottom),
        &CustomButton::Pressed, this, &MaterialEntryWindow::btnNew_Pressed);
    connect(addEditorButton(this, layout, "btnDelete", QStringLiteral("Delete"), QRect(244, 468, 100, 32),
                            kLeftBottom),
            &CustomButton::Pressed, this, &MaterialEntryWindow::btnDelete_Pressed);
    connect(addEditorButton(this, layout, "btnClose", QStringLiteral("Close"), QRect(740, 468, 100, 32),
                            Lock::Right | Lock::Bottom),
            &CustomButton::Pressed, this, &MaterialEntryWindow::btnClose_Pressed);

    // The buttons never take the focus, so Tab runs through the list and the six fields only.
    QWidget::setTabOrder(list, txtName());
    QWidget::setTabOrder(txtName(), txtSKU());
    QWidget::setTabOrder(txtSKU(), txtUnitType());
    QWidget::setTabOrder(txtUnitType(), txtCost());
    QWidget::setTabOrder(txtCost(), txtStock());
    QWidget::setTabOrder(txtStock(), txtLowStock());
}

template <class T>
T* MaterialEntryWindow::control(const char* name) const {
    T* found = findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (found == nullptr)
        throw std::logic_error(std::string("The materials window has no control ") + name + ".");
    return found;
}

ListBox* MaterialEntryWindow::lstMaterials() const {
    return control<ListBox>("lstMaterials");
}
QLineEdit* MaterialEntryWindow::txtName() const {
    return control<QLineEdit>("txtName");
}
QLabel* MaterialEntryWindow::lblName() const {
    return control<QLabel>("lblName");
}
QLineEdit* MaterialEntryWindow::txtSKU() const {
    return control<QLineEdit>("txtSKU");
}
QLabel* MaterialEntryWindow::lblSKU() const {
    return control<QLabel>("lblSKU");
}
QLineEdit* MaterialEntryWindow::txtUnitType() const {
    return control<QLineEdit>("txtUnitType");
}
QLabel* MaterialEntryWindow::lblUnitType() const {
    return control<QLabel>("lblUnitType");
}
QLineEdit* MaterialEntryWindow::txtCost() const {
    return control<QLineEdit>("txtCost");
}
QLabel* MaterialEntryWindow::lblCost() const {
    return control<QLabel>("lblCost");
}
QLineEdit* MaterialEntryWindow::txtStock() const {
    return control<QLineEdit>("txtStock");
}
QLabel* MaterialEntryWindow::lblStock() const {
    return control<QLabel>("lblStock");
}
QLineEdit* MaterialEntryWindow::txtLowStock() const {
    return control<QLineEdit>("txtLowStock");
}
QLabel* MaterialEntryWindow::lblLowStock() const {
    return control<QLabel>("lblLowStock");
}
CustomButton* MaterialEntryWindow::btnSave() const {
    return control<CustomButton>("btnSave");
}
CustomButton* MaterialEntryWindow::btnNew() const {
    return control<CustomButton>("btnNew");
}
CustomButton* MaterialEntryWindow::btnDelete() const {
    return control<CustomButton>("btnDelete");
}
CustomButton* MaterialEntryWindow::btnClose() const {
    return control<CustomButton>("btnClose");
}

void MaterialEntryWindow::lstMaterials_SelectionChanged() {
    guarded([&] { LoadSelected(); });
}

bool MaterialEntryWindow::lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    bool drawnHere = false;
    guarded([&] { drawnHere = ListBox::paintStandardHeader(g, cell, column); });
    return drawnHere;
}

void MaterialEntryWindow::btnSave_Pressed() {
    guarded([&] {
        runDataAction(kSavePrefix, [&] {
            const std::int64_t id = QuorrelDB::SelectedID(*lstMaterials());
            const QString name = txtName()->text().trimmed();
            const QString sku = txtSKU()->text().trimmed();
            const QString unit = txtUnitType()->text().trimmed();
            // Every number is converted before anything is written, so a bad one writes nothing.
            const double cost = QuorrelDB::DoubleFromText(txtCost()->text());
            const double stock = QuorrelDB::DoubleFromText(txtStock()->text());
            const double alert = QuorrelDB::DoubleFromText(txtLowStock()->text());
            if (id != 0) {
                QuorrelDB::UpdateMaterial(id, name, sku, unit, cost, stock, alert);
            } else {
                QuorrelDB::AddMaterial(name, sku, unit, cost, stock, alert);
            }
            RefreshData();
        });
    });
}

void MaterialEntryWindow::btnNew_Pressed() {
    guarded([&] { ClearFields(); });
}

void MaterialEntryWindow::btnDelete_Pressed() {
    guarded([&] {
        runDataAction(kDeletePrefix, [&] {
            const std::int64_t id = QuorrelDB::SelectedID(*lstMaterials());
            if (id < 1) return;
            QuorrelDB::DeleteMaterial(id);
            RefreshData();
            ClearFields();
        });
    });
}

void MaterialEntryWindow::btnClose_Pressed() {
    guarded([&] { close(); });
}

void MaterialEntryWindow::Event_Opening() {
    guarded([&] {
        ConfigureList();
        RefreshData();
        QLineEdit* name = txtName();
        name->setFocus();
        name->setCursorPosition(static_cast<int>(name->text().size()));
    });
}

void MaterialEntryWindow::RefreshData() {
    QuorrelDB::LoadMaterials(*lstMaterials());
    repaint();
}

void MaterialEntryWindow::ClearFields() {
    txtName()->setText(QString());
    txtSKU()->setText(QString());
    txtUnitType()->setText(QString());
    txtCost()->setText(kZero);
    txtStock()->setText(kZero);
    txtLowStock()->setText(kZero);
    lstMaterials()->setSelectedRowIndex(-1);
    txtName()->setFocus();
}

void MaterialEntryWindow::ConfigureList() {
    lstMaterials()->setHeadings({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("SKU"),
                                 QStringLiteral("Unit"), QStringLiteral("Cost"), QStringLiteral("Stock"),
                                 QStringLiteral("Low Alert")});
}

void MaterialEntryWindow::LoadSelected() {
    ListBox* list = lstMaterials();
    const int row = list->selectedRowIndex();
    if (row < 0) return;
    txtName()->setText(list->cellText(row, 1));
    txtSKU()->setText(list->cellText(row, 2));
    txtUnitType()->setText(list->cellText(row, 3));
    txtCost()->setText(list->cellText(row, 4));
    txtStock()->setText(list->cellText(row, 5));
    txtLowStock()->setText(list->cellText(row, 6));
}
