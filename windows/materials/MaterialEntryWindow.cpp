/*
 * Runs the materials editor, with data going from the database into the list and from the selected
 * row into the form. The constructor builds the controls, then sets the headings and loads the
 * list. A selection change fills the fields through shown_, which also holds what they showed for
 * the next save. Save writes through the data store and then reloads by way of ShowStored, so the
 * form is filled again from fresh rows.
 */
#include "windows/materials/MaterialEntryWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/BusyCursor.h"
#include "windows/common/RecordSave.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The rectangles in CreateControls are laid out for this size: the list ends at 20 + 820 = 840 and
// the buttons at 468 + 32 = 500, which leaves a margin of 20 at the right and bottom.
const QSize kDesignSize(860, 520);
const QSize kMinimumSize(720, 420);
const Locks kLeftBottom = Lock::Left | Lock::Bottom;

const QString kSavePrefix = QStringLiteral("Could not save material: ");
const QString kDeletePrefix = QStringLiteral("Could not delete material: ");
const QString kZero = QStringLiteral("0.00");

}  // namespace

MaterialEntryWindow::MaterialEntryWindow()
    : EditorWindow({QStringLiteral("Materials"), kDesignSize, kMinimumSize}) {
    // Must come before Event_Opening, which uses lstMaterials and txtName; both are null until
    // this call creates them.
    CreateControls();
    // Without a database the window still opens, empty, after saying why.
    guarded([this] { Event_Opening(); });
}

void MaterialEntryWindow::CreateControls() {
    // Seven columns, in the order of the headings in ConfigureList. The six fixed widths add up to
    // 650, so about 170 of the 820 is left for the last one at the design size.
    lstMaterials = addList("lstMaterials", 7, QStringLiteral("50,180,110,90,110,110,*"),
                           QRect(20, 20, 820, 378), Lock::Left | Lock::Top | Lock::Right | Lock::Bottom,
                           &MaterialEntryWindow::lstMaterials_PaintHeaderContent);
    lstMaterials->setAccessibleName(QStringLiteral("Materials"));
    connectGuarded(lstMaterials, &ListBox::SelectionChanged, this,
                   &MaterialEntryWindow::lstMaterials_SelectionChanged);

    txtName = addField("txtName", QString(), QRect(20, 432, 180, 24), kLeftBottom,
                       {"lblName", QStringLiteral("Name")});
    txtSKU = addField("txtSKU", QString(), QRect(212, 432, 110, 24), kLeftBottom,
                      {"lblSKU", QStringLiteral("SKU")});
    txtUnitType = addField("txtUnitType", QString(), QRect(334, 432, 90, 24), kLeftBottom,
                           {"lblUnitType", QStringLiteral("Unit")});
    txtCost = addField("txtCost", kZero, QRect(436, 432, 100, 24), kLeftBottom,
                       {"lblCost", QStringLiteral("Cost / Unit")});
    txtStock = addField("txtStock", kZero, QRect(548, 432, 100, 24), kLeftBottom,
                        {"lblStock", QStringLiteral("Stock")});
    txtLowStock = addField("txtLowStock", kZero, QRect(660, 432, 100, 24), kLeftBottom,
                           {"lblLowStock", QStringLiteral("Low Alert")});

    addRecordButtons("btnSave", QStringLiteral("Save"), 100, 468, kLeftBottom,
                     &MaterialEntryWindow::btnSave_Pressed, &MaterialEntryWindow::btnDelete_Pressed);
    addButton("btnClose", QStringLiteral("Close"), QRect(740, 468, 100, 32), Lock::Right | Lock::Bottom,
              &MaterialEntryWindow::btnClose_Pressed);

    // Has to follow the addField calls, because the field pointers are handed over here by value.
    // The fields stand in the order of list columns 1 to 6, after the ID.
    shown_.setFields({textLineField("name", txtName),
                      // A cleared SKU is none at all, so that any number of materials may have none.
                      lineField("sku", txtSKU,
                                [this] {
                                    // Trimmed before the test, so a SKU of spaces counts as
                                    // cleared too, while " A-1 " is stored as "A-1".
                                    const QString sku = txtSKU->text().trimmed();
                                    return sku.isEmpty() ? StoredValue() : StoredValue::text(sku);
                                }),
                      textLineField("unit_type", txtUnitType), numberLineField("cost_per_unit", txtCost),
                      numberLineField("current_stock", txtStock),
                      numberLineField("low_stock_alert", txtLowStock)});

    // The buttons never take the focus, so Tab runs through the list and the six fields only.
    setTabChain({lstMaterials, txtName, txtSKU, txtUnitType, txtCost, txtStock, txtLowStock});
}

void MaterialEntryWindow::lstMaterials_SelectionChanged() {
    LoadSelected();
}

bool MaterialEntryWindow::lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(g, cell, column);
}

// saveRecord is given both ways to write: UpdateMaterial for a material the form shows, and the
// first lambda for a new one.
void MaterialEntryWindow::btnSave_Pressed() {
    // Saving a material writes the material only: the projects that use it keep the figures they were
    // priced with until they are saved again.
    saveRecord(shown_, {kSavePrefix, QStringLiteral("Material"), &QuorrelDB::UpdateMaterial,
                        [this] {
                            // Every number is converted before anything is written, so a bad one writes
                            // nothing.
                            const double cost = typedNumber(txtCost);
                            const double stock = typedNumber(txtStock);
                            const double alert = typedNumber(txtLowStock);
                            QuorrelDB::AddMaterial(txtName->text().trimmed(), txtSKU->text().trimmed(),
                                                   txtUnitType->text().trimmed(), cost, stock, alert);
                        },
                        [this](std::int64_t id) { ShowStored(id); }});
}

void MaterialEntryWindow::btnDelete_Pressed() {
    DeleteSelectedRecord(kDeletePrefix, *lstMaterials, &QuorrelDB::DeleteMaterial);
}

void MaterialEntryWindow::Event_Opening() {
    // Headings go first, so they are in place even when reading the materials throws and guarded
    // ends the opening early.
    ConfigureList();
    RefreshData();
    txtName->setFocus();
    txtName->setCursorPosition(static_cast<int>(txtName->text().size()));
}

void MaterialEntryWindow::RefreshData() {
    // Reloading a million materials takes seconds.
    const BusyCursor busy;
    QuorrelDB::LoadMaterials(*lstMaterials);
    // Paints at once instead of on the return to the event loop, so the new rows appear while the
    // busy cursor is still up.
    repaint();
}

void MaterialEntryWindow::ClearFields() {
    txtName->setText(QString());
    txtSKU->setText(QString());
    txtUnitType->setText(QString());
    txtCost->setText(kZero);
    txtStock->setText(kZero);
    txtLowStock->setText(kZero);
    lstMaterials->setSelectedRowIndex(-1);
    // Forgets the material as well as its texts; otherwise the next Save would still take the form
    // for that record instead of adding a new one.
    shown_.clear();
    txtName->setFocus();
}

void MaterialEntryWindow::ConfigureList() {
    lstMaterials->setHeadings({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("SKU"),
                               QStringLiteral("Unit"), QStringLiteral("Cost"), QStringLiteral("Stock"),
                               QStringLiteral("Low Alert")});
}

void MaterialEntryWindow::LoadSelected() {
    // Reads the row from the list, not the database, so the form is only as fresh as the last
    // RefreshData.
    shown_.showSelectedRow(*lstMaterials);
}

void MaterialEntryWindow::ShowStored(std::int64_t id) {
    // Reloaded first because LoadSelected copies from the list; the old rows would bring back the
    // values from before the save.
    RefreshData();
    if (id == 0) return;
    if (selectRecordRow(*lstMaterials, id)) {
        LoadSelected();
    } else {
        // The material is no longer in the reloaded list, so the form is emptied rather than left
        // showing a record that is gone.
        ClearFields();
    }
}
