#include "windows/project/ProjectEntryWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"
#include "windows/common/PickerItems.h"
#include "windows/common/RecordSave.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextEdit>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

void chooseFirstItem(QComboBox* picker) {
    if (picker->count() > 0) picker->setCurrentIndex(0);
}

std::int64_t chosenItemId(const QComboBox* picker) {
    const int index = picker->currentIndex();
    return index < 0 ? 0 : PickerItems::idFromText(picker->itemText(index));
}

// Rebuilds a picker from every record the data store reads, in one step, and chooses its first item.
// When the records cannot be read, the picker is left empty, as if it had been emptied first.
template <class Choice>
void fillPicker(TextPicker* picker, std::vector<Choice> (*read)(), QString (*itemText)(const Choice&)) {
    QStringList texts;
    try {
        const std::vector<Choice> choices = read();
        texts.reserve(static_cast<qsizetype>(choices.size()));
        for (const Choice& choice : choices) texts.append(itemText(choice));
    } catch (...) {
        picker->setTexts({});
        throw;
    }
    picker->setTexts(std::move(texts));
}

// Another program can leave a tool whose time cannot be costed: a purchase cost or lifespan that is a
// text or not finite (an endless lifespan even makes a rate of 0, which the menu shows as an amount), or
// figures whose rate overflows. It is refused before a line is written, naming the tool, the field and
// the stored value.
void refuseToolWithoutRate(std::int64_t toolId) {
    if (const std::optional<std::string> unusable = QuorrelDB::UnusableToolRate(toolId)) {
        throw InvalidNumberError(*unusable);
    }
}

// Another program can leave a material whose cost per unit is no number (a text, a blob, an infinity).
// A line of it could not be costed, and the project's figures would be lost with it, so it is refused
// before a line is written, naming the material and the field.
void refuseMaterialWithoutCost(std::int64_t materialId) {
    if (const std::optional<std::string> unusable = QuorrelDB::UnusableMaterialCost(materialId)) {
        throw InvalidNumberError(*unusable);
    }
}

}  // namespace

// ---- window events ----

bool ProjectEntryWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate) guarded([this] { Event_Activated(); });
    if (openingWait_) {
        // The window answers once its first activation has built the pickers again.
        if (type == QEvent::WindowActivate || type == QEvent::Hide) {
            EndOpeningWait();
        } else if (type == QEvent::Show || type == QEvent::Paint) {
            openingWaitLimit_.start();
        }
    }
    // Last: a deferred deletion ends here with the window.
    return QWidget::event(event);
}

void ProjectEntryWindow::EndOpeningWait() {
    openingWaitLimit_.stop();
    openingWait_.reset();
}

void ProjectEntryWindow::Event_Opening() {
    lstProjects->setHeadings({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Labor Hrs"),
                              QStringLiteral("Labor Rate"), QStringLiteral("Markup %"),
                              QStringLiteral("Cost"), QStringLiteral("Final Price")});
    ConfigureDetailLists();
    RefreshData();
}

void ProjectEntryWindow::Event_Activated() {
    // Materials and tools may have changed in their own windows while this one was in the background.
    const BusyCursor busy;
    try {
        LoadMaterialMenu();
        LoadToolMenu();
        pickerFailureShown_ = false;
    } catch (const std::exception& e) {
        if (pickerFailureShown_) return;
        pickerFailureShown_ = true;
        prompts::showMessage(QStringLiteral("Could not load materials and tools: ") +
                             QString::fromUtf8(e.what()));
    }
}

void ProjectEntryWindow::ConfigureDetailLists() {
    lstProjectMaterials->setHeadings({QStringLiteral("ID"), QStringLiteral("Material"), QStringLiteral("SKU"),
                                      QStringLiteral("Unit"), QStringLiteral("Qty"),
                                      QStringLiteral("Unit Cost"), QStringLiteral("Line Cost")});
    lstProjectTools->setHeadings({QStringLiteral("ID"), QStringLiteral("Tool"), QStringLiteral("Hours"),
                                  QStringLiteral("Rate"), QStringLiteral("Line Cost")});
}

// ---- refresh and selection ----

void ProjectEntryWindow::RefreshData() {
    const BusyCursor busy;
    // The project the form shows, even where an earlier reload failed and left the list empty.
    const std::int64_t keptId = shown_.id();
    QuorrelDB::LoadProjects(*lstProjects);
    LoadMaterialMenu();
    LoadToolMenu();
    bool reselected = false;
    if (keptId >= 1) {
        // By id, not by name or position: names need not be unique and a new name moves the row.
        for (int row = 0; row < lstProjects->rowCount() && !reselected; ++row) {
            if (QuorrelDB::IntegerFromText(lstProjects->cellText(row, 0)) == keptId) {
                SelectRowAndLoad(row);
                reselected = true;
            }
        }
    }
    // Loading the re-selected project has filled its line lists already; otherwise they are emptied.
    if (!reselected) LoadProjectDetails(0);
    repaint();
}

void ProjectEntryWindow::SelectRowAndLoad(int row) {
    // Loaded here rather than through the selection signal, so that an error while loading reaches
    // the action that refreshed instead of being reported a second time by the selection handler.
    {
        const QSignalBlocker quiet(lstProjects);
        lstProjects->setSelectedRowIndex(row);
    }
    LoadSelected();
}

void ProjectEntryWindow::lstProjects_SelectionChanged() {
    runDataAction(QStringLiteral("Could not load project: "), [this] { LoadSelected(); });
}

void ProjectEntryWindow::LoadSelected() {
    const int row = lstProjects->selectedRowIndex();
    if (row < 0) {
        shown_.clear();  // the user took the selection away: Save adds the form as a new project
        return;
    }
    const std::int64_t id = QuorrelDB::SelectedID(*lstProjects);
    const std::optional<QString> description = QuorrelDB::ProjectDescription(id);
    std::vector<ShownValue> values;
    for (int column = 1; column <= 4; ++column) {
        const QString cell = lstProjects->cellText(row, column);
        values.push_back({StoredValue::text(cell), cell});
    }
    // The stored description as it is: the area shows every line end as one break, and a description
    // the user did not touch is not written again.
    const QString stored = description.value_or(QString());
    values.push_back({StoredValue::text(stored), stored});
    shown_.show(id, values);
    LoadProjectDetails(id);
}

void ProjectEntryWindow::SetUpShownRecord() {
    FormField description;
    description.column = "description";
    description.caption = fieldCaption(txtDescription);
    description.formText = [this] { return txtDescription->toPlainText(); };
    description.typedValue = [this] { return StoredValue::text(txtDescription->toPlainText().trimmed()); };
    description.show = [this](const QString& text, const StoredValue&) {
        txtDescription->setPlainText(text);
    };
    shown_.setFields({textLineField("name", txtName), numberLineField("labor_hours", txtLaborHours),
                      numberLineField("hourly_labor_rate", txtLaborRate),
                      numberLineField("markup_percentage", txtMarkup), std::move(description)});
}

void ProjectEntryWindow::LoadProjectDetails(std::int64_t projectId) {
    QuorrelDB::LoadProjectMaterials(projectId, *lstProjectMaterials);
    QuorrelDB::LoadProjectTools(projectId, *lstProjectTools);
}

// ---- pickers ----

void ProjectEntryWindow::LoadMaterialMenu() {
    fillPicker(popMaterials, &QuorrelDB::MaterialChoices, &PickerItems::materialText);
}

void ProjectEntryWindow::LoadToolMenu() {
    fillPicker(popTools, &QuorrelDB::ToolChoices, &PickerItems::toolText);
}

std::int64_t ProjectEntryWindow::SelectedMaterialID() const {
    return chosenItemId(popMaterials);
}

std::int64_t ProjectEntryWindow::SelectedToolID() const {
    return chosenItemId(popTools);
}

// ---- form actions ----

void ProjectEntryWindow::btnSaveProject_Pressed() {
    saveRecord(shown_, {QStringLiteral("Could not save project: "), QStringLiteral("Project"),
                        &QuorrelDB::UpdateProject,
                        [this] {
                            // Every number is read before anything is written, so a text that is no
                            // number writes nothing.
                            const double laborHours = typedNumber(txtLaborHours);
                            const double laborRate = typedNumber(txtLaborRate);
                            const double markup = typedNumber(txtMarkup);
                            QuorrelDB::AddProject(txtName->text().trimmed(),
                                                  txtDescription->toPlainText().trimmed(), laborHours,
                                                  laborRate, markup);
                        },
                        [this](std::int64_t id) {
                            RefreshData();
                            if (id != 0 && QuorrelDB::SelectedID(*lstProjects) != id) ClearFields();
                        }});
}

void ProjectEntryWindow::btnDelete_Pressed() {
    DeleteSelectedRecord(QStringLiteral("Could not delete project: "), *lstProjects,
                         &QuorrelDB::DeleteProject);
}

void ProjectEntryWindow::ClearFields() {
    lstProjects->setSelectedRowIndex(-1);
    shown_.clear();
    txtName->clear();
    txtDescription->clear();
    for (QLineEdit* number : {txtLaborHours, txtLaborRate, txtMarkup, txtQuantityUsed, txtToolHours}) {
        number->setText(QStringLiteral("0.00"));
    }
    chooseFirstItem(popMaterials);
    chooseFirstItem(popTools);
    lstProjectMaterials->removeAllRows();
    lstProjectTools->removeAllRows();
}

// ---- linking lines ----

// What differs between linking a material and linking tool time to the selected project.
struct ProjectEntryWindow::LineLink {
    QString failurePrefix;
    QString noProjectMessage;
    QString noRecordMessage;
    std::int64_t (ProjectEntryWindow::*chosenRecord)() const;
    const QLineEdit* amount;
    void (*link)(std::int64_t projectId, std::int64_t recordId, double amount);
    void (*refuseUnusable)(std::int64_t recordId) = nullptr;  // raises for a record that cannot be costed
};

void ProjectEntryWindow::LinkLine(const LineLink& line) {
    bool linked = false;
    runDataAction(line.failurePrefix, [&] {
        const BusyCursor busy;
        const std::int64_t projectId = QuorrelDB::SelectedID(*lstProjects);
        if (projectId == 0) {
            prompts::showMessage(line.noProjectMessage);
            return;
        }
        const std::int64_t recordId = (this->*line.chosenRecord)();
        if (recordId == 0) {
            prompts::showMessage(line.noRecordMessage);
            return;
        }
        const double amount = typedNumber(line.amount);
        if (line.refuseUnusable != nullptr) line.refuseUnusable(recordId);
        line.link(projectId, recordId, amount);
        linked = true;
    });
    // A line that was linked is never reported as not linked: a reload that fails after it says so.
    if (linked) reloadAfterWrite(QStringLiteral("Saved."), [this] { RefreshData(); });
}

void ProjectEntryWindow::btnAddMaterial_Pressed() {
    LinkLine({QStringLiteral("Could not link material: "),
              QStringLiteral("Select a project before adding material."),
              QStringLiteral("Add a material in the Materials window before linking materials to a project."),
              &ProjectEntryWindow::SelectedMaterialID, txtQuantityUsed, &QuorrelDB::AddProjectMaterial,
              &refuseMaterialWithoutCost});
}

void ProjectEntryWindow::btnAddTool_Pressed() {
    LinkLine({QStringLiteral("Could not link tool: "),
              QStringLiteral("Select a project before adding tool time."),
              QStringLiteral("Add a tool in the Tools window before linking tool time to a project."),
              &ProjectEntryWindow::SelectedToolID, txtToolHours, &QuorrelDB::AddProjectTool,
              &refuseToolWithoutRate});
}
