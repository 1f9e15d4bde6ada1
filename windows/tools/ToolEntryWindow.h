#pragma once

#include "windows/common/EditorWindow.h"
#include "windows/common/ShownRecord.h"

// The tools editor: every tool in name order with the hourly depreciation the database derives from
// its purchase cost and lifespan, above a form of three fields. Save writes the form into the
// selected tool (only the fields the user changed), or adds a new one when no row is selected.
class ToolEntryWindow : public EditorWindow<ToolEntryWindow> {
    Q_OBJECT
public:
    ToolEntryWindow();

    // Reloads the list from the database; afterwards no row is selected and the fields are untouched.
    void RefreshData();
    // Empties the form and the selection, ready for a new tool.
    void ClearFields();

private:
    void CreateControls();

    void lstTools_SelectionChanged();
    bool lstTools_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
    void btnSave_Pressed();
    void btnDelete_Pressed();
    void Event_Opening();

    void LoadSelected();
    // Reloads the list and shows the stored tool `id` in the form, as the file holds it now; for 0
    // (a record just added) the form stays as it is.
    void ShowStored(std::int64_t id);

    ListBox* lstTools = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtPurchaseCost = nullptr;
    QLineEdit* txtLifespanHours = nullptr;
    ShownRecord shown_;
};
