#include "windows/tools/ToolEntryWindow.h"

#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "windows/common/RecordSave.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>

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
std::int64_t lifespanFrom(const QLineEdit* field) {
    const QString text = field->text();
    QString digits = text.trimmed();
    if (digits.isEmpty()) return 1;
    // A plus sign is taken before a digit, as the decimal fields take it; "+-5" stays no number.
    if (digits.size() > 1 && digits[0] == QLatin1Char('+') && digits[1].isDigit()) digits.remove(0, 1);
    std::int64_t hours = 0;
    try {
        hours = QuorrelDB::IntegerFromText(digits);
    } catch (const InvalidNumberError&) {
        throw fieldRefusal(field, NumberText::quoted(text) + QStringLiteral(" is not a whole number."));
    }
    return std::max<std::int64_t>(hours, 1);
}

}  // namespace

ToolEntryWindow::ToolEntryWindow() : EditorWindow({QStringLiteral("Tools"), kDesignSize, kMinimumSize}) {
    CreateControls();
    // Without a database the window still opens, empty, after saying why.
    guarded([this] { Event_Opening(); });
}

void ToolEntryWindow::CreateControls() {
    lstTools = addList("lstTools", 5, QStringLiteral("50,240,130,120,*"), QRect(20, 20, 680, 288),
                       Lock::Left | Lock::Top | Lock::Right | Lock::Bottom,
                       &ToolEntryWindow::lstTools_PaintHeaderContent);
    lstTools->setAccessibleName(QStringLiteral("Tools"));
    connectGuarded(lstTools, &ListBox::SelectionChanged, this, &ToolEntryWindow::lstTools_SelectionChanged);

    txtName = addField("txtName", QString(), QRect(20, 342, 240, 24), kLeftBottom,
                       {"lblName", QStringLiteral("Tool Name")});
    txtPurchaseCost = addField("txtPurchaseCost", kNoCost, QRect(280, 342, 130, 24), kLeftBottom,
                               {"lblPurchaseCost", QStringLiteral("Purchase Cost")});
    txtLifespanHours = addField("txtLifespanHours", kOneHour, QRect(430, 342, 120, 24), kLeftBottom,
                                {"lblLifespanHours", QStringLiteral("Lifespan Hours")});

    addRecordButtons("btnSave", QStringLiteral("Save"), 100, 378, kLeftBottom,
                     &ToolEntryWindow::btnSave_Pressed, &ToolEntryWindow::btnDelete_Pressed);
    addButton("btnClose", QStringLiteral("Close"), QRect(600, 378, 100, 32), Lock::Right | Lock::Bottom,
              &ToolEntryWindow::btnClose_Pressed);

    shown_.setFields(
        {textLineField("name", txtName), numberLineField("purchase_cost", txtPurchaseCost),
         lineField(
             "lifespan_hours", txtLifespanHours,
             [this] { return StoredValue::wholeNumber(lifespanFrom(txtLifespanHours)); }, true)});

    // The buttons never take the focus, so Tab runs through the list and the three fields only.
    setTabChain({lstTools, txtName, txtPurchaseCost, txtLifespanHours});
}

void ToolEntryWindow::lstTools_SelectionChanged() {
    LoadSelected();
}

bool ToolEntryWindow::lstTools_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(g, cell, column);
}

void ToolEntryWindow::btnSave_Pressed() {
    saveRecord(shown_, {kSavePrefix, QStringLiteral("Tool"), &QuorrelDB::UpdateTool,
                        [this] {
                            // Both numbers are converted before anything is written, so a bad one writes
                            // nothing.
                            const std::int64_t lifespan = lifespanFrom(txtLifespanHours);
                            const double cost = typedNumber(txtPurchaseCost);
                            QuorrelDB::AddTool(txtName->text().trimmed(), cost, lifespan);
                        },
                        [this](std::int64_t id) { ShowStored(id); }});
}

void ToolEntryWindow::btnDelete_Pressed() {
    DeleteSelectedRecord(kDeletePrefix, *lstTools, &QuorrelDB::DeleteTool);
}

void ToolEntryWindow::Event_Opening() {
    lstTools->setHeadings({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Purchase Cost"),
                           QStringLiteral("Lifespan Hours"), QStringLiteral("Hourly Depreciation")});
    RefreshData();
}

void ToolEntryWindow::RefreshData() {
    QuorrelDB::LoadTools(*lstTools);
    repaint();
}

void ToolEntryWindow::ClearFields() {
    lstTools->setSelectedRowIndex(-1);
    shown_.clear();
    txtName->setText(QString());
    txtPurchaseCost->setText(kNoCost);
    txtLifespanHours->setText(kOneHour);
    txtName->setFocus();
}

void ToolEntryWindow::LoadSelected() {
    shown_.showSelectedRow(*lstTools);
}

void ToolEntryWindow::ShowStored(std::int64_t id) {
    RefreshData();
    if (id == 0) return;
    if (selectRecordRow(*lstTools, id)) {
        LoadSelected();
    } else {
        ClearFields();
    }
}
