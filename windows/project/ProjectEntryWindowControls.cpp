// The project window's frame and controls: where each control stands, how it looks, and which of
// its events reach which handler.
#include "windows/project/ProjectEntryWindow.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/EditorControls.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/SpellChecking.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/project/ProjectWindowLayout.h"

#include <QApplication>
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

// The pickers and the description area use the system font at 12 points, like every control here.
QFont windowFont() {
    QFont f = QApplication::font();
    f.setPointSize(12);
    return f;
}

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

template <class T>
T* ProjectEntryWindow::control(const char* name) const {
    return findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// ---- accessors ----

ListBox* ProjectEntryWindow::lstProjects() const {
    return control<ListBox>("lstProjects");
}
QLineEdit* ProjectEntryWindow::txtName() const {
    return control<QLineEdit>("txtName");
}
QLabel* ProjectEntryWindow::lblName() const {
    return control<QLabel>("lblName");
}
QLineEdit* ProjectEntryWindow::txtLaborHours() const {
    return control<QLineEdit>("txtLaborHours");
}
QLabel* ProjectEntryWindow::lblLaborHours() const {
    return control<QLabel>("lblLaborHours");
}
QLineEdit* ProjectEntryWindow::txtLaborRate() const {
    return control<QLineEdit>("txtLaborRate");
}
QLabel* ProjectEntryWindow::lblLaborRate() const {
    return control<QLabel>("lblLaborRate");
}
QLineEdit* ProjectEntryWindow::txtMarkup() const {
    return control<QLineEdit>("txtMarkup");
}
QLabel* ProjectEntryWindow::lblMarkup() const {
    return control<QLabel>("lblMarkup");
}
QTextEdit* ProjectEntryWindow::txtDescription() const {
    return control<QTextEdit>("txtDescription");
}
QLabel* ProjectEntryWindow::lblDescription() const {
    return control<QLabel>("lblDescription");
}
QComboBox* ProjectEntryWindow::popMaterials() const {
    return control<QComboBox>("popMaterials");
}
QLabel* ProjectEntryWindow::lblMaterialID() const {
    return control<QLabel>("lblMaterialID");
}
QLineEdit* ProjectEntryWindow::txtQuantityUsed() const {
    return control<QLineEdit>("txtQuantityUsed");
}
QLabel* ProjectEntryWindow::lblQuantityUsed() const {
    return control<QLabel>("lblQuantityUsed");
}
QComboBox* ProjectEntryWindow::popTools() const {
    return control<QComboBox>("popTools");
}
QLabel* ProjectEntryWindow::lblToolID() const {
    return control<QLabel>("lblToolID");
}
QLineEdit* ProjectEntryWindow::txtToolHours() const {
    return control<QLineEdit>("txtToolHours");
}
QLabel* ProjectEntryWindow::lblToolHours() const {
    return control<QLabel>("lblToolHours");
}
CustomButton* ProjectEntryWindow::btnSaveProject() const {
    return control<CustomButton>("btnSaveProject");
}
CustomButton* ProjectEntryWindow::btnNew() const {
    return control<CustomButton>("btnNew");
}
CustomButton* ProjectEntryWindow::btnDelete() const {
    return control<CustomButton>("btnDelete");
}
CustomButton* ProjectEntryWindow::btnAddMaterial() const {
    return control<CustomButton>("btnAddMaterial");
}
CustomButton* ProjectEntryWindow::btnAddTool() const {
    return control<CustomButton>("btnAddTool");
}
CustomButton* ProjectEntryWindow::btnClose() const {
    return control<CustomButton>("btnClose");
}
QLabel* ProjectEntryWindow::lblProjectMaterials() const {
    return control<QLabel>("lblProjectMaterials");
}
ListBox* ProjectEntryWindow::lstProjectMaterials() const {
    return control<ListBox>("lstProjectMaterials");
}
QLabel* ProjectEntryWindow::lblProjectTools() const {
    return control<QLabel>("lblProjectTools");
}
ListBox* ProjectEntryWindow::lstProjectTools() const {
    return control<ListBox>("lstProjectTools");
}

// ---- frame ----

void ProjectEntryWindow::LayoutWindow() {
    // An ordinary document window with title bar, close, minimise and maximise buttons, on the
    // toolkit's default background.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Projects"));
    setMinimumSize(ProjectWindowLayout::kMinimumWidth, ProjectWindowLayout::kMinimumHeight);
    setMaximumSize(32000, 32000);
    resize(ProjectWindowLayout::kDesignWidth, ProjectWindowLayout::kDesignHeight);
    new ProjectWindowLayout(this);
    centreOnMainScreen(this);
}

void ProjectEntryWindow::CreateControls() {
    auto* list = named(new ListBox(this), "lstProjects");
    list->setColumnCount(7);
    list->setColumnWidths(QStringLiteral("50,210,90,100,90,110,*"));
    static_cast<AnchorLayout*>(layout())->addAnchored(list, QRect(20, 20, 998, 250), kAllEdges);
    connectGuarded(list, &ListBox::SelectionChanged, this, &ProjectEntryWindow::lstProjects_SelectionChanged);
    list->setHeaderPainter([this](QPainter& p, const QRect& cell, int column) {
        return lstProjects_PaintHeaderContent(p, cell, column);
    });

    CreateEditControls();
    CreateButtons();
    CreateLineLists();
    SetTabOrder();
}

void ProjectEntryWindow::CreateEditControls() {
    auto* anchors = static_cast<AnchorLayout*>(layout());
    const auto caption = [&](const char* name, const char* text, QRect rect) {
        addEditorLabel(this, anchors, name, QString::fromUtf8(text), rect, kLeftBottom);
    };
    const auto field = [&](const char* name, const char* initial, QRect rect) {
        addEditorField(this, anchors, name, QString::fromUtf8(initial), rect, kLeftBottom);
    };
    const auto picker = [&](const char* name, QRect rect) {
        auto* pop = named(new QComboBox(this), name);
        pop->setFont(windowFont());
        anchors->addAnchored(pop, rect, kLeftBottom);
    };

    field("txtName", "", QRect(20, 300, 220, 24));
    caption("lblName", "Project Name", QRect(20, 278, 220, 20));
    field("txtLaborHours", "0.00", QRect(260, 300, 90, 24));
    caption("lblLaborHours", "Labor Hours", QRect(260, 278, 90, 20));
    field("txtLaborRate", "0.00", QRect(370, 300, 100, 24));
    caption("lblLaborRate", "Hourly Rate", QRect(370, 278, 100, 20));
    field("txtMarkup", "0.00", QRect(490, 300, 90, 24));
    caption("lblMarkup", "Markup %", QRect(490, 278, 90, 20));

    auto* description = named(new QTextEdit(this), "txtDescription");
    // Black on white whatever the desktop theme is, like the single-line fields.
    QPalette colors = description->palette();
    colors.setColor(QPalette::Base, Qt::white);
    colors.setColor(QPalette::Text, Qt::black);
    description->setPalette(colors);
    description->setFont(windowFont());
    description->setAcceptRichText(true);
    description->setTabChangesFocus(true);
    description->setLineWrapMode(QTextEdit::WidgetWidth);
    description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    enableSpellChecking(description);
    anchors->addAnchored(description, QRect(20, 358, 560, 70), kLeftBottom);
    caption("lblDescription", "Description", QRect(20, 336, 560, 20));

    picker("popMaterials", QRect(620, 300, 210, 24));
    caption("lblMaterialID", "Material", QRect(620, 278, 210, 20));
    field("txtQuantityUsed", "0.00", QRect(850, 300, 100, 24));
    caption("lblQuantityUsed", "Quantity", QRect(850, 278, 100, 20));
    picker("popTools", QRect(620, 360, 210, 24));
    caption("lblToolID", "Tool", QRect(620, 338, 210, 20));
    field("txtToolHours", "0.00", QRect(850, 360, 100, 24));
    caption("lblToolHours", "Tool Hours", QRect(850, 338, 100, 20));
}

void ProjectEntryWindow::CreateButtons() {
    auto* anchors = static_cast<AnchorLayout*>(layout());
    const auto button = [&](const char* name, const char* text, QRect rect, Locks locks,
                            void (ProjectEntryWindow::*handler)()) {
        connectGuarded(addEditorButton(this, anchors, name, QString::fromUtf8(text), rect, locks),
                       &CustomButton::Pressed, this, handler);
    };
    button("btnSaveProject", "Save Project", QRect(20, 450, 120, 32), kLeftBottom,
           &ProjectEntryWindow::btnSaveProject_Pressed);
    button("btnNew", "New", QRect(152, 450, 100, 32), kLeftBottom, &ProjectEntryWindow::btnNew_Pressed);
    button("btnDelete", "Delete", QRect(264, 450, 100, 32), kLeftBottom,
           &ProjectEntryWindow::btnDelete_Pressed);
    button("btnAddMaterial", "Add Material", QRect(678, 450, 120, 32), kRightBottom,
           &ProjectEntryWindow::btnAddMaterial_Pressed);
    button("btnAddTool", "Add Tool", QRect(810, 450, 100, 32), kRightBottom,
           &ProjectEntryWindow::btnAddTool_Pressed);
    button("btnClose", "Close", QRect(918, 710, 100, 32), kRightBottom,
           &ProjectEntryWindow::btnClose_Pressed);
}

void ProjectEntryWindow::CreateLineLists() {
    auto* anchors = static_cast<ProjectWindowLayout*>(layout());
    QLabel* materialsCaption =
        addEditorLabel(this, anchors, "lblProjectMaterials", QStringLiteral("Project Materials"),
                       QRect(20, 492, 450, 20), kLeftBottom);

    auto* materials = named(new ListBox(this), "lstProjectMaterials");
    materials->setColumnCount(7);
    materials->setColumnWidths(QStringLiteral("45,140,80,60,70,80,*"));
    anchors->addAnchored(materials, QRect(20, 515, 474, 183), kLeftBottom);
    materials->setHeaderPainter([this](QPainter& p, const QRect& cell, int column) {
        return lstProjectMaterials_PaintHeaderContent(p, cell, column);
    });

    QLabel* toolsCaption = addEditorLabel(this, anchors, "lblProjectTools", QStringLiteral("Project Tools"),
                                          QRect(514, 494, 460, 20), kRightBottom);

    auto* tools = named(new ListBox(this), "lstProjectTools");
    tools->setColumnCount(5);
    tools->setColumnWidths(QStringLiteral("45,190,80,90,*"));
    anchors->addAnchored(tools, QRect(514, 515, 504, 183), kRightBottom);
    tools->setHeaderPainter([this](QPainter& p, const QRect& cell, int column) {
        return lstProjectTools_PaintHeaderContent(p, cell, column);
    });

    anchors->setLineLists({materialsCaption, materials, kMaterialColumns},
                          {toolsCaption, tools, kToolColumns});
}

void ProjectEntryWindow::SetTabOrder() {
    // Buttons and captions take no focus; the rest in the order a user fills the form.
    const QList<QWidget*> order{lstProjects(), txtName(),        txtLaborHours(),       txtLaborRate(),
                                txtMarkup(),   txtDescription(), popMaterials(),        txtQuantityUsed(),
                                popTools(),    txtToolHours(),   lstProjectMaterials(), lstProjectTools()};
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---- header painting ----

bool ProjectEntryWindow::lstProjects_PaintHeaderContent(QPainter& painter, const QRect& cell, int column) {
    bool drawnHere = false;
    guarded([&] { drawnHere = ListBox::paintStandardHeader(painter, cell, column); });
    return drawnHere;
}

bool ProjectEntryWindow::lstProjectMaterials_PaintHeaderContent(QPainter& painter, const QRect& cell,
                                                                int column) {
    bool drawnHere = false;
    guarded([&] { drawnHere = ListBox::paintStandardHeader(painter, cell, column); });
    return drawnHere;
}

bool ProjectEntryWindow::lstProjectTools_PaintHeaderContent(QPainter& painter, const QRect& cell,
                                                            int column) {
    bool drawnHere = false;
    guarded([&] { drawnHere = ListBox::paintStandardHeader(painter, cell, column); });
    return drawnHere;
}
