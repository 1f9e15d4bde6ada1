#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

class CustomButton;
class ListBox;
class QLabel;
class QLineEdit;
class QPainter;

// The tools editor: every tool in name order with the hourly depreciation the database derives from
// its purchase cost and lifespan, above a form of three fields. Save writes the form into the
// selected tool, or adds a new one when no row is selected. Controls are found by name.
class ToolEntryWindow : public QWidget, public SingleInstance<ToolEntryWindow> {
    Q_OBJECT
public:
    ToolEntryWindow();

    ListBox* lstTools() const;
    QLineEdit* txtName() const;
    QLabel* lblName() const;
    QLineEdit* txtPurchaseCost() const;
    QLabel* lblPurchaseCost() const;
    QLineEdit* txtLifespanHours() const;
    QLabel* lblLifespanHours() const;
    CustomButton* btnSave() const;
    CustomButton* btnNew() const;
    CustomButton* btnDelete() const;
    CustomButton* btnClose() const;

    void lstTools_SelectionChanged();
    bool lstTools_PaintHeaderContent(QPainter& g, const QRect& cell, int column);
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
    void LoadSelected();
    template <class T>
    T* control(const char* name) const;
};
