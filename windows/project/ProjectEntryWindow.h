#pragma once

#include "platform/prompts/core/BusyCursor.h"
#include "windows/common/EditorWindow.h"
#include "windows/common/ShownRecord.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

// The project editor. It lists every project, edits the selected one (or describes a new one when no
// row is selected), and links materials with a quantity and tool time with hours to the selected
// project. It keeps no record of its own: the project being edited is the selected row of
// lstProjects, and everything else it shows lives in its controls. Every write goes straight to the
// data store, after which the window reloads what it shows.
class ProjectEntryWindow : public EditorWindow<ProjectEntryWindow> {
    Q_OBJECT
public:
    // Builds the window hidden: frame, controls, then the opening load of the lists and pickers.
    // Needs a loaded database; the data store's error leaves the constructor otherwise.
    ProjectEntryWindow();

    // Reloads the project list and both pickers, selects the project that was selected before (by
    // its id) and reloads its lines. Errors go to the caller.
    void RefreshData();
    // Empties the form, the selection and the line lists, ready for a new project.
    void ClearFields();

protected:
    bool event(QEvent* event) override;

private:
    // ---- controls ----
    void CreateControls();
    void CreateEditControls();
    void CreateButtons();
    void CreateLineLists();
    void SetTabOrder();

    // ---- control handlers ----
    void lstProjects_SelectionChanged();
    bool lstProjects_PaintHeaderContent(QPainter& painter, const QRect& cell, int column);
    void btnSaveProject_Pressed();
    void btnDelete_Pressed();
    void btnAddMaterial_Pressed();
    void btnAddTool_Pressed();
    bool lstProjectMaterials_PaintHeaderContent(QPainter& painter, const QRect& cell, int column);
    bool lstProjectTools_PaintHeaderContent(QPainter& painter, const QRect& cell, int column);

    // ---- window events ----
    void Event_Activated();
    void Event_Opening();
    void EndOpeningWait();

    // ---- behaviour ----
    struct LineLink;
    void LinkLine(const LineLink& line);
    void ConfigureDetailLists();
    void LoadMaterialMenu();
    void LoadProjectDetails(std::int64_t projectId);
    void LoadSelected();
    void LoadToolMenu();
    std::int64_t SelectedMaterialID() const;
    std::int64_t SelectedToolID() const;
    void SelectRowAndLoad(int row);
    void SetUpShownRecord();

    // ---- controls the window works with ----
    ListBox* lstProjects = nullptr;
    QLineEdit* txtName = nullptr;
    QLineEdit* txtLaborHours = nullptr;
    QLineEdit* txtLaborRate = nullptr;
    QLineEdit* txtMarkup = nullptr;
    QTextEdit* txtDescription = nullptr;
    TextPicker* popMaterials = nullptr;
    QLineEdit* txtQuantityUsed = nullptr;
    TextPicker* popTools = nullptr;
    QLineEdit* txtToolHours = nullptr;
    ListBox* lstProjectMaterials = nullptr;
    ListBox* lstProjectTools = nullptr;

    // What the form showed of the selected project, so that Save writes only what the user changed:
    // the fields from the list, and the stored description.
    ShownRecord shown_;

    // Activation rebuilds the pickers; a failure is reported once, not at every return to the
    // window, because closing the message box activates the window again.
    bool pickerFailureShown_ = false;

    // The wait cursor from the request until the first activation has built the pickers again: on a
    // desktop the window is shown, paints itself and is only then activated, and the program does not
    // answer in between. It also ends when the window is hidden before that, and, for a desktop that
    // never activates the window, openingWaitLimit_ after the window was shown or last painted.
    std::optional<BusyCursor> openingWait_;
    QTimer openingWaitLimit_;
};
