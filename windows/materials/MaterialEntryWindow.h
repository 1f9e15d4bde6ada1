#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

class CustomButton;
class ListBox;
class QLabel;
class QLineEdit;
class QPainter;

// The materials editor: every material in name order above a form of six fields. Save writes the
// form into the selected material, or adds a new one when no row is selected. The window keeps no
// record of its own; its controls are found by name, and the list's selection says what is edited.
class MaterialEntryWindow : public QWidget, public SingleInstance<MaterialEntryWindow> {
    Q_OBJECT
public:
    MaterialEntryWindow();

    ListBox* lstMaterials() const;
    QLineEdit* txtName() const;
    QLabel* lblName() const;
    QLineEdit* txtSKU() const;
    QLabel* lblSKU() const;
    QLineEdit* txtUnitType() const;
    QLabel* lblUnitType() const;
    QLineEdit* txtCost() const;
    QLabel* lblCost() const;
    QLineEdit* txtStock() const;
    QLabel* lblStock() const;
    QLineEdit* txtLowStock() const;
    QLabel* lblLowStock() const;
    CustomButton* btnSave() const;
    CustomButton* btnNew() const;
    CustomButton* btnDelete() const;
    CustomButton* btnClose() const;

    void lstMaterials_SelectionChanged();
    bool lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    void btnSave_Pressed();
    void btnNew_Pressed();
    void btnDelete_Pressed();
    void btnClose_Pressed();
    void Event_Opening();
    // Reloads the list from the database; afterwards no row is selected and the fields are untouched.
    void RefreshData();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFrame();
    void CreateControls();
    void ClearFields();
    void ConfigureList();
    void LoadSelected();
    template <class T>
    T* control(const char* name) const;
};
