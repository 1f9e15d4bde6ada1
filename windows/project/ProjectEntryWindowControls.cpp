// The project window's frame and controls: where each control stands, how it looks, and which of
// its events reach which handler.
#include "windows/project/ProjectEntryWindow.h"

#include "platform/widgets/SpellChecking.h"
#include "windows/project/ProjectWindowLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

constexpr Locks kLeftBottom = Lock::Left | Lock::Bottom;
constexpr Locks kRightBottom = Lock::Right | Lock::Bottom;
constexpr Locks kAllEdges = Lock::Left | Lock::Top | Lock::Right | Lock::Bottom;

// What each line-list column would like to be given. The material lines' designed widths leave the
// last column ("Line Cost") no room at all, so it asks for room of its own and the layout narrows all
// seven in proportion; the tool lines fit as designed.
const QList<int> kMaterialColumns{45, 140, 80, 60, 70, 80, 100};
const QList<int> kToolColumns{45, 190, 80, 90, 80};

// An ordinary document window with title bar, close, minimise and maximise buttons, on the toolkit's
// default background.
EditorFrame projectWindowFrame() {
    return {QStringLiteral("Projects"),
            {ProjectWindowLayout::kDesignWidth, ProjectWindowLayout::kDesignHeight},
            {ProjectWindowLayout::kMinimumWidth, ProjectWindowLayout::kMinimumHeight},
            {32000, 32000},
            Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                Qt::WindowCloseButtonHint};
}

AnchorLayout* makeProjectWindowLayout(QWidget* window) {
    return new ProjectWindowLayout(window);
}

}  // namespace

ProjectEntryWindow::ProjectEntryWindow() : EditorWindow(projectWindowFrame(), makeProjectWindowLayout) {
    CreateControls();
    // Unguarded: without a database the window cannot work, so the error leaves the constructor.
    Event_Opening();
}

void ProjectEntryWindow::CreateControls() {
    lstProjects = addList("lstProjects", 7, QStringLiteral("50,210,90,100,90,110,*"), QRect(20, 20, 998, 250),
                          kAllEdges, &ProjectEntryWindow::lstProjects_PaintHeaderContent);
    connectGuarded(lstProjects, &ListBox::SelectionChanged, this,
                   &ProjectEntryWindow::lstProjects_SelectionChanged);

    CreateEditControls();
    CreateButtons();
    CreateLineLists();
    SetTabOrder();
}

void ProjectEntryWindow::CreateEditControls() {
    const QString zero = QStringLiteral("0.00");
    txtName = addField("txtName", QString(), QRect(20, 300, 220, 24), kLeftBottom);
    lblName = addLabel("lblName", QStringLiteral("Project Name"), QRect(20, 278, 220, 20), kLeftBottom);
    txtLaborHours = addField("txtLaborHours", zero, QRect(260, 300, 90, 24), kLeftBottom);
    lblLaborHours =
        addLabel("lblLaborHours", QStringLiteral("Labor Hours"), QRect(260, 278, 90, 20), kLeftBottom);
    txtLaborRate = addField("txtLaborRate", zero, QRect(370, 300, 100, 24), kLeftBottom);
    lblLaborRate =
        addLabel("lblLaborRate", QStringLiteral("Hourly Rate"), QRect(370, 278, 100, 20), kLeftBottom);
    txtMarkup = addField("txtMarkup", zero, QRect(490, 300, 90, 24), kLeftBottom);
    lblMarkup = addLabel("lblMarkup", QStringLiteral("Markup %"), QRect(490, 278, 90, 20), kLeftBottom);

    txtDescription =
        addTextArea("txtDescription", QRect(20, 358, 560, 70), kLeftBottom, Qt::ScrollBarAsNeeded);
    enableSpellChecking(txtDescription);
    lblDescription =
        addLabel("lblDescription", QStringLiteral("Description"), QRect(20, 336, 560, 20), kLeftBottom);

    popMaterials = addPicker("popMaterials", QRect(620, 300, 210, 24), kLeftBottom);
    lblMaterialID =
        addLabel("lblMaterialID", QStringLiteral("Material"), QRect(620, 278, 210, 20), kLeftBottom);
    txtQuantityUsed = addField("txtQuantityUsed", zero, QRect(850, 300, 100, 24), kLeftBottom);
    lblQuantityUsed =
        addLabel("lblQuantityUsed", QStringLiteral("Quantity"), QRect(850, 278, 100, 20), kLeftBottom);
    popTools = addPicker("popTools", QRect(620, 360, 210, 24), kLeftBottom);
    lblToolID = addLabel("lblToolID", QStringLiteral("Tool"), QRect(620, 338, 210, 20), kLeftBottom);
    txtToolHours = addField("txtToolHours", zero, QRect(850, 360, 100, 24), kLeftBottom);
    lblToolHours =
        addLabel("lblToolHours", QStringLiteral("Tool Hours"), QRect(850, 338, 100, 20), kLeftBottom);
}

void ProjectEntryWindow::CreateButtons() {
    btnSaveProject = addButton("btnSaveProject", QStringLiteral("Save Project"), QRect(20, 450, 120, 32),
                               kLeftBottom, &ProjectEntryWindow::btnSaveProject_Pressed);
    btnNew = addButton("btnNew", QStringLiteral("New"), QRect(152, 450, 100, 32), kLeftBottom,
                       &ProjectEntryWindow::btnNew_Pressed);
    btnDelete = addButton("btnDelete", QStringLiteral("Delete"), QRect(264, 450, 100, 32), kLeftBottom,
                          &ProjectEntryWindow::btnDelete_Pressed);
    btnAddMaterial = addButton("btnAddMaterial", QStringLiteral("Add Material"), QRect(678, 450, 120, 32),
                               kRightBottom, &ProjectEntryWindow::btnAddMaterial_Pressed);
    btnAddTool = addButton("btnAddTool", QStringLiteral("Add Tool"), QRect(810, 450, 100, 32), kRightBottom,
                           &ProjectEntryWindow::btnAddTool_Pressed);
    btnClose = addButton("btnClose", QStringLiteral("Close"), QRect(918, 710, 100, 32), kRightBottom,
                         &ProjectEntryWindow::btnClose_Pressed);
}

void ProjectEntryWindow::CreateLineLists() {
    lblProjectMaterials = addLabel("lblProjectMaterials", QStringLiteral("Project Materials"),
                                   QRect(20, 492, 450, 20), kLeftBottom);
    lstProjectMaterials =
        addList("lstProjectMaterials", 7, QStringLiteral("45,140,80,60,70,80,*"), QRect(20, 515, 474, 183),
                kLeftBottom, &ProjectEntryWindow::lstProjectMaterials_PaintHeaderContent);
    lblProjectTools =
        addLabel("lblProjectTools", QStringLiteral("Project Tools"), QRect(514, 494, 460, 20), kRightBottom);
    lstProjectTools =
        addList("lstProjectTools", 5, QStringLiteral("45,190,80,90,*"), QRect(514, 515, 504, 183),
                kRightBottom, &ProjectEntryWindow::lstProjectTools_PaintHeaderContent);

    static_cast<ProjectWindowLayout*>(anchors())->setLineLists(
        {lblProjectMaterials, lstProjectMaterials, kMaterialColumns},
        {lblProjectTools, lstProjectTools, kToolColumns});
}

void ProjectEntryWindow::SetTabOrder() {
    // Buttons and captions take no focus; the rest in the order a user fills the form.
    const QList<QWidget*> order{lstProjects, txtName,        txtLaborHours,       txtLaborRate,
                                txtMarkup,   txtDescription, popMaterials,        txtQuantityUsed,
                                popTools,    txtToolHours,   lstProjectMaterials, lstProjectTools};
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---- header painting ----

bool ProjectEntryWindow::lstProjects_PaintHeaderContent(QPainter& painter, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(painter, cell, column);
}

bool ProjectEntryWindow::lstProjectMaterials_PaintHeaderContent(QPainter& painter, const QRect& cell,
                                                                int column) {
    return ListBox::paintStandardHeader(painter, cell, column);
}

bool ProjectEntryWindow::lstProjectTools_PaintHeaderContent(QPainter& painter, const QRect& cell,
                                                            int column) {
    return ListBox::paintStandardHeader(painter, cell, column);
}
