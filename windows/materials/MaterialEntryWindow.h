#pragma once

#include "platform/widgets/EditorWindow.h"

class CustomButton;
class ListBox;
class QLabel;
class QLineEdit;
class QPainter;

// The materials editor: every material in name order above a form of six fields. Save writes the
// form into the selected material, or adds a new one when no row is selected. The window keeps no
// record of its own: the list's selection says what is edited.
class MaterialEntryWindow : public EditorWindow<MaterialEntryWindow> {
    Q_OBJECT
public:
    MaterialEntryWindow();

    // Reloads the list from the database; afterwards no row is selected and the fields are untouched.
    void RefreshData();

private:
    void CreateControls();

    void lstMaterials_SelectionChanged();
    bool lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    void btnSave_Pressed();
    void btnNew_Pressed();
    void btnDelete_Pressed();
    void btnClose_Pressed();
    void Event_Opening();

    void ClearFields();
    void ConfigureList();
    void LoadSelected();

    ListBox* lstMaterials = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* txtSKU = nullptr;
    QLabel* lblSKU = nullptr;
    QLineEdit* txtUnitType = nullptr;
    QLabel* lblUnitType = nullptr;
    QLineEdit* txtCost = nullptr;
    QLabel* lblCost = nullptr;
    QLineEdit* txtStock = nullptr;
    QLabel* lblStock = nullptr;
    QLineEdit* txtLowStock = nullptr;
    QLabel* lblLowStock = nullptr;
    CustomButton* btnSave = nullptr;
    CustomButton* btnNew = nullptr;
    CustomButton* btnDelete = nullptr;
    CustomButton* btnClose = nullptr;
};
