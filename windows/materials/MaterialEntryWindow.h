#pragma once

#include "windows/common/EditorWindow.h"
#include "windows/common/ShownRecord.h"

// The materials editor: every material in name order above a form of six fields. Save writes the
// form into the selected material, or adds a new one when no row is selected. The list's selection
// says what is edited; the window keeps what its fields showed of it, so that Save writes only what
// the user changed.
class MaterialEntryWindow : public EditorWindow<MaterialEntryWindow> {
    Q_OBJECT
public:
    MaterialEntryWindow();

    // Reloads the list from the database; afterwards no row is selected and the form is untouched, still
    // holding the material it showed.
    void RefreshData();
    // Empties the form and the selection, ready for a new material.
    void ClearFields();

private:
    void CreateControls();

    void lstMaterials_SelectionChanged();
    bool lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    void btnSave_Pressed();
    void btnDelete_Pressed();
    void Event_Opening();

    void ConfigureList();
    void LoadSelected();
    // Reloads the list and shows the stored material `id` in the form, as the file holds it now; for 0
    // (a record just added) the form stays as it is.
    void ShowStored(std::int64_t id);

    ListBox* lstMaterials = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtSKU = nullptr;
    QLineEdit* txtUnitType = nullptr;
    QLineEdit* txtCost = nullptr;
    QLineEdit* txtStock = nullptr;
    QLineEdit* txtLowStock = nullptr;
    ShownRecord shown_;
};
