#pragma once

#include "platform/widgets/EditorWindow.h"

class CustomButton;
class ListBox;
class QLabel;
class QLineEdit;
class QPainter;

// The tools editor: every tool in name order with the hourly depreciation the database derives from
// its purchase cost and lifespan, above a form of three fields. Save writes the form into the
// selected tool, or adds a new one when no row is selected.
class ToolEntryWindow : public EditorWindow<ToolEntryWindow> {
    Q_OBJECT
public:
    ToolEntryWindow();

    // Reloads the list from the database; afterwards no row is selected and the fields are untouched.
    void RefreshData();

private:
    void CreateControls();

    void lstTools_SelectionChanged();
    bool lstTools_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    void btnSave_Pressed();
    void btnNew_Pressed();
    void btnDelete_Pressed();
    void btnClose_Pressed();
    void Event_Opening();

    void ClearFields();
    void LoadSelected();

    ListBox* lstTools = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* txtPurchaseCost = nullptr;
    QLabel* lblPurchaseCost = nullptr;
    QLineEdit* txtLifespanHours = nullptr;
    QLabel* lblLifespanHours = nullptr;
    CustomButton* btnSave = nullptr;
    CustomButton* btnNew = nullptr;
    CustomButton* btnDelete = nullptr;
    CustomButton* btnClose = nullptr;
};
