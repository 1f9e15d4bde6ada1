#include "windows/tools/ToolEntryWindow.h"

#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DatabaseSwitch.h"
#include "platform/widgets/EditorControls.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

const QSize kDesignSize(720, 430);
const QSize kMinimumSize(620, 360);
const Locks kLeftBottom = Lock::Left | Lock::Bottom;

const QString kSavePrefix = QStringLiteral("Could not save tool: ");
const QString kDeletePrefix = QStringLiteral("Could not delete tool: ");
const QString kNoCost = QStringLiteral("0.00");
const QString kOneHour = QStringLiteral("1");

// The lifespan typed into the form: a whole number of hours, blank counting as 0, anything below 1
// giving 1 so that the database never divides by zero. A fraction such as "2.5" is refused rather
// than cut to another number of hours.
std::int64_t lifespanFromText(const QString& text) {
    QString digits = text.trimmed();
    if (digits.isEmpty()) return 1;
    // A plus sign is taken before a digit, as the decimal fields take it; "+-5" stays no number.
    if (digits.size() > 1 && digits[0] == QLatin1Char('+') && digits[1].isDigit()) digits.remove(0, 1);
    std::int64_t hours = 0;
    try {
        hours = QuorrelDB::IntegerFromText(digits);
    } catch (const InvalidNumberError&) {
        throw InvalidNumberError(
            (NumberText::quoted(text) + QStringLiteral(" is not a whole number.")).toStdString());
    }
    return std::max<std::int64_t>(hours, 1);
}

}  // namespace

ToolEntryWindow::ToolEntryWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    ApplyFrame();
    CreateControls();
    // Rows of the list carry ids of the database they were read from; never apply them to another one.
    closeOnDatabaseReplaced(this);
    Event_Opening();
}

void ToolEntryWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}

void ToolEntryWindow::ApplyFrame() {
    setWindowTitle(QStringLiteral("Tools"));
    resize(kDesignSize);
    setMinimumSize(kMinimumSize);
    setMaximumSize(32000, 32000);
    centreOnMainScreen(this);
}

void ToolEntryWindow::CreateControls() {
    auto* layout = new AnchorLayout(this, kDesignSize, kMinimumSize);

    auto* list = new ListBox(this);
    list->setObjectName(QStringLiteral("lstTools"));
    list->setColumnCount(5);
    list->setColumnWidths(QStringLiteral("50,240,130,120,*"));
    layout->addAnchored(list, QRect(20, 20, 680, 288), Lock::Left | Lock::Top | Lock::Right | Lock::Bottom);
    connect(list, &ListBox::SelectionChanged, this, &ToolEntryWindow::lstTools_SelectionChanged);
    list->setHeaderPainter([this](QPainter& g, const QRect& cell, int column) {
        return lstTools_PaintHeaderContent(g, cell, column);
    });

    addEditorField(this, layout, "txtName", QString(), QRect(20, 342, 240, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblName", QStringLiteral("Tool Name"), QRect(20, 320, 240, 20),
                   kLeftBottom);
    addEditorField(this, layout, "txtPurchaseCost", kNoCost, QRect(280, 342, 130, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblPurchaseCost", QStringLiteral("Purchase Cost"), QRect(280, 320, 130, 20),
                   kLeftBottom);
    addEditorField(this, layout, "txtLifespanHours", kOneHour, QRect(430, 342, 120, 24), kLeftBottom);
    addEditorLabel(this, layout, "lblLifespanHours", QStringLiteral("Lifespan Hours"),
                   QRect(430, 320, 120, 20), kLeftBottom);

    connect(addEditorButton(this, layout, "btnSave", QStringLiteral("Save"), QRect(20, 378, 100, 32),
                            kLeftBottom),
            &CustomButton::Pressed, this, &ToolEntryWindow::btnSave_Pressed);
    connect(
        addEditorButton(this, layout, "btnNew", QStringLiteral("New"), QRect(132, 378, 100, 32), kLeftBottom),
        &CustomButton::Pressed, this, &ToolEntryWindow::btnNew_Pressed);
    connect(addEditorButton(this, layout, "btnDelete", QStringLiteral("Delete"), QRect(244, 378, 100, 32),
                            kLeftBottom),
            &CustomButton::Pressed, this, &ToolEntryWindow::btnDelete_Pressed);
    connect(addEditorButton(this, layout, "btnClose", QStringLiteral("Close"), QRect(600, 378, 100, 32),
                            Lock::Right | Lock::Bottom),
            &CustomButton::Pressed, this, &ToolEntryWindow::btnClose_Pressed);

    // The buttons never take the focus, so Tab runs through the list and the three fields only.
    QWidget::setTabOrder(list, txtName());
    QWidget::setTabOrder(txtName(), txtPurchaseCost());
    QWidget::setTabOrder(txtPurchaseCost(), txtLifespanHours());
}

template <class T>
T* ToolEntryWindow::control(const char* name) const {
    T* found = findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (found == nullptr)
        throw std::logic_error(std::string("The tools window has no control ") + name + ".");
    return found;
}

ListBox* ToolEntryWindow::lstTools() const {
    return control<ListBox>("lstTools");
}
QLineEdit* ToolEntryWindow::txtName() const {
    return control<QLineEdit>("txtName");
}
QLabel* ToolEntryWindow::lblName() const {
    return control<QLabel>("lblName");
}
QLineEdit* ToolEntryWindow::txtPurchaseCost() const {
    return control<QLineEdit>("txtPurchaseCost");
}
QLabel* ToolEntryWindow::lblPurchaseCost() const {
    return control<QLabel>("lblPurchaseCost");
}
QLineEdit* ToolEntryWindow::txtLifespanHours() const {
    return control<QLineEdit>("txtLifespanHours");
}
QLabel* ToolEntryWindow::lblLifespanHours() const {
    return control<QLabel>("lblLifespanHours");
}
CustomButton* ToolEntryWindow::btnSave() const {
    return control<CustomButton>("btnSave");
}
CustomButton* ToolEntryWindow::btnNew() const {
    return control<CustomButton>("btnNew");
}
CustomButton* ToolEntryWindow::btnDelete() const {
    return control<CustomButton>("btnDelete");
}
CustomButton* ToolEntryWindow::btnClose() const {
    return control<CustomButton>("btnClose");
}

void ToolEntryWindow::lstTools_SelectionChanged() {
    guarded([&] { LoadSelected(); });
}

bool ToolEntryWindow::lstTools_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    bool drawnHere = false;
    guarded([&] { drawnHere = ListBox::paintStandardHeader(g, cell, column); });
    return drawnHere;
}

void ToolEntryWindow::btnSave_Pressed() {
    guarded([&] {
        runDataAction(kSavePrefix, [&] {
            const std::int64_t id = QuorrelDB::SelectedID(*lstTools());
            // Both numbers are converted before anything is written, so a bad one writes nothing.
            const std::int64_t lifespan = lifespanFromText(txtLifespanHours()->text());
            const QString name = txtName()->text().trimmed();
            const double cost = QuorrelDB::DoubleFromText(txtPurchaseCost()->text());
            if (id != 0) {
                QuorrelDB::UpdateTool(id, name, cost, lifespan);
            } else {
                QuorrelDB::AddTool(name, cost, lifespan);
            }
            RefreshData();
        });
    });
}

void ToolEntryWindow::btnNew_Pressed() {
    guarded([&] { ClearFields(); });
}

void ToolEntryWindow::btnDelete_Pressed() {
    guarded([&] {
        runDataAction(kDeletePrefix, [&] {
            const std::int64_t id = QuorrelDB::SelectedID(*lstTools());
            if (id < 1) return;
            QuorrelDB::DeleteTool(id);
            RefreshData();
            ClearFields();
        });
    });
}

void ToolEntryWindow::btnClose_Pressed() {
    guarded([&] { close(); });
}

void ToolEntryWindow::Event_Opening() {
    guarded([&] {
        lstTools()->setHeadings({QStringLiteral("ID"), QStringLiteral("Name"),
                                 QStringLiteral("Purchase Cost"), QStringLiteral("Lifespan Hours"),
                                 QStringLiteral("Hourly Depreciation")});
        RefreshData();
    });
}

void ToolEntryWindow::RefreshData() {
    QuorrelDB::LoadTools(*lstTools());
    repaint();
}

void ToolEntryWindow::ClearFields() {
    lstTools()->setSelectedRowIndex(-1);
    txtName()->setText(QString());
    txtPurchaseCost()->setText(kNoCost);
    txtLifespanHours()->setText(kOneHour);
    txtName()->setFocus();
}

void ToolEntryWindow::LoadSelected() {
    ListBox* list = lstTools();
    const int row = list->selectedRowIndex();
    if (row < 0) return;
    txtName()->setText(list->cellText(row, 1));
    txtPurchaseCost()->setText(list->cellText(row, 2));
    txtLifespanHours()->setText(list->cellText(row, 3));
}
