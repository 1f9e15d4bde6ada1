// The project window's frame and controls: where each control stands, how it looks, and which of
// its events reach which handler.
#include "windows/project/ProjectEntryWindow.h"

#include "platform/prompts/core/BusyCursor.h"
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

// How long after it is shown or has last painted a window that the desktop does not activate keeps
// the wait cursor of its opening. A desktop activates the window it has just shown as soon as it is
// mapped, well within this, so the limit is reached only when no activation comes, and keeps a busy
// cursor from staying over a program that answers.
constexpr int kOpeningWaitLimitMs = 1000;

// What each line-list column would like to be given. The material lines' designed widths leave the
// last column ("Line Cost") no room at all, so it asks for room of its own and the layout narrows the
// seven in proportion, none below the width of its own heading; the tool lines fit as designed.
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
    // Held past the construction, until the window answers (event()); an error leaving the constructor
    // takes it along.
    openingWait_.emplace();
    openingWaitLimit_.setSingleShot(true);
    openingWaitLimit_.setInterval(kOpeningWaitLimitMs);
    connect(&openingWaitLimit_, &QTimer::timeout, this, &ProjectEntryWindow::EndOpeningWait);
    CreateControls();
    // Unguarded: without a database the window cannot work, so the error leaves the constructor.
    Event_Opening();
}

void ProjectEntryWindow::CreateControls() {
    lstProjects = addList("lstProjects", 7, QStringLiteral("50,210,90,100,90,110,*"), QRect(20, 20, 998, 250),
                          kAllEdges, &ProjectEntryWindow::lstProjects_PaintHeaderContent);
    lstProjects->setAccessibleName(QStringLiteral("Projects"));
    connectGuarded(lstProjects, &ListBox::SelectionChanged, this,
                   &ProjectEntryWindow::lstProjects_SelectionChanged);

    CreateEditControls();
    CreateButtons();
    CreateLineLists();
    SetTabOrder();
}

void ProjectEntryWindow::CreateEditControls() {
    const QString zero = QStringLiteral("0.00");
    txtName = addField("txtName", QString(), QRect(20, 300, 220, 24), kLeftBottom,
                       {"lblName", QStringLiteral("Project Name")});
    txtLaborHours = addField("txtLaborHours", zero, QRect(260, 300, 90, 24), kLeftBottom,
                             {"lblLaborHours", QStringLiteral("Labor Hours")});
    txtLaborRate = addField("txtLaborRate", zero, QRect(370, 300, 100, 24), kLeftBottom,
                            {"lblLaborRate", QStringLiteral("Hourly Rate")});
    txtMarkup = addField("txtMarkup", zero, QRect(490, 300, 90, 24), kLeftBottom,
                         {"lblMarkup", QStringLiteral("Markup %")});
    txtDescription = addTextArea("txtDescription", QRect(20, 358, 560, 70), kLeftBottom,
                                 Qt::ScrollBarAsNeeded, {"lblDescription", QStringLiteral("Description")});
    enableSpellChecking(txtDescription);
    popMaterials = addTextPicker("popMaterials", QRect(620, 300, 210, 24), kLeftBottom,
                                 {"lblMaterialID", QStringLiteral("Material")});
    txtQuantityUsed = addField("txtQuantityUsed", zero, QRect(850, 300, 100, 24), kLeftBottom,
                               {"lblQuantityUsed", QStringLiteral("Quantity")});
    popTools = addTextPicker("popTools", QRect(620, 360, 210, 24), kLeftBottom,
                             {"lblToolID", QStringLiteral("Tool")});
    txtToolHours = addField("txtToolHours", zero, QRect(850, 360, 100, 24), kLeftBottom,
                            {"lblToolHours", QStringLiteral("Tool Hours")});
}

void ProjectEntryWindow::CreateButtons() {
    addRecordButtons("btnSaveProject", QStringLiteral("Save Project"), 120, 450, kLeftBottom,
                     &ProjectEntryWindow::btnSaveProject_Pressed, &ProjectEntryWindow::btnDelete_Pressed);
    addButton("btnAddMaterial", QStringLiteral("Add Material"), QRect(678, 450, 120, 32), kRightBottom,
              &ProjectEntryWindow::btnAddMaterial_Pressed);
    addButton("btnAddTool", QStringLiteral("Add Tool"), QRect(810, 450, 100, 32), kRightBottom,
              &ProjectEntryWindow::btnAddTool_Pressed);
    addButton("btnClose", QStringLiteral("Close"), QRect(918, 710, 100, 32), kRightBottom,
              &ProjectEntryWindow::btnClose_Pressed);
}

void ProjectEntryWindow::CreateLineLists() {
    QLabel* materialsCaption = addLabel("lblProjectMaterials", QStringLiteral("Project Materials"),
                                        QRect(20, 492, 450, 20), kLeftBottom);
    lstProjectMaterials =
        addList("lstProjectMaterials", 7, QStringLiteral("45,140,80,60,70,80,*"), QRect(20, 515, 474, 183),
                kLeftBottom, &ProjectEntryWindow::lstProjectMaterials_PaintHeaderContent);
    QLabel* toolsCaption =
        addLabel("lblProjectTools", QStringLiteral("Project Tools"), QRect(514, 494, 460, 20), kRightBottom);
    lstProjectTools =
        addList("lstProjectTools", 5, QStringLiteral("45,190,80,90,*"), QRect(514, 515, 504, 183),
                kRightBottom, &ProjectEntryWindow::lstProjectTools_PaintHeaderContent);
    // A list is named by the caption above it, for a screen reader.
    lstProjectMaterials->setAccessibleName(materialsCaption->text());
    lstProjectTools->setAccessibleName(toolsCaption->text());

    static_cast<ProjectWindowLayout*>(anchors())->setLineLists(
        {materialsCaption, lstProjectMaterials, kMaterialColumns},
        {toolsCaption, lstProjectTools, kToolColumns});
}

void ProjectEntryWindow::SetTabOrder() {
    // Buttons and captions take no focus; the rest in the order a user fills the form.
    SetUpShownRecord();
    setTabChain({lstProjects, txtName, txtLaborHours, txtLaborRate, txtMarkup, txtDescription, popMaterials,
                 txtQuantityUsed, popTools, txtToolHours, lstProjectMaterials, lstProjectTools});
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
