/*
 * Gives the data store's tests a list kept in memory, a query for one number and a table of store
 * calls under their names. A filler writes its rows into the list through the RecordList
 * interface, and the test then reads the public rows or sets the selection directly. The query and
 * the calls in the table work on whatever database QuorrelDB has open when they run, so a test
 * opens one first.
 */
#pragma once

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "tests/support/QueryRows.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// A plain list for the fillers: rows of texts and a settable selection.
class VectorList : public RecordList {
public:
    // The selection goes with the rows, since an index kept from the old rows would point at an
    // unrelated record, or past the end, after a refill.
    void removeAllRows() override {
        rows.clear();
        selected = -1;
    }
    void addRow(QStringList cells) override { rows.push_back(std::move(cells)); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    // Handed back as the test set it, without a check against the number of rows; adding rows does
    // not move it.
    int selectedRowIndex() const override { return selected; }
    // The two indexes fail differently: a row out of range throws std::out_of_range, and -1 does
    // too because it becomes a huge size_t, while a column past the row's cells gives an empty
    // text.
    QString cellText(int row, int column) const override { return rows.at(static_cast<size_t>(row)).value(column); }

    std::vector<QStringList> rows;
    // -1 stands for no selection, for which SelectedID gives 0; otherwise this is a position in
    // rows, not a record's id.
    int selected = -1;
};

// Takes the first column of the first row and ignores further rows. No row gives -1.0, so a stored
// -1 looks the same as an empty result, while a NULL reads as 0.0. SQL that cannot be prepared
// throws.
inline double queryDouble(const char* sql) {
    SQLite::Statement q(QuorrelDB::Connection(), sql);
    return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
}

// Every operation of the data store that reads or writes the database, by name, for tests that break
// the database and check how each one fails. The list fillers fill `list`.
using StoreOperations = std::vector<std::pair<const char*, std::function<void()>>>;
// Building the table runs nothing; each call touches the database only when the test invokes it.
// The five Load entries keep a reference to the list, so it must outlive the returned table. The
// entries are not a scenario to play in order: DeleteProject(1) stands before
// AddProjectMaterial(1, 1, 1), for example.
inline StoreOperations everyStoreOperation(VectorList& list) {
    // Each lambda drops what its call returns, so a test sees the outcome only as an exception or
    // in the database and the list.
    return {
        {"Connection", [] { QuorrelDB::Connection(); }},
        {"RecalculateProjectCosts", [] { QuorrelDB::RecalculateProjectCosts(1); }},
        {"RecalculateAllProjectCosts", [] { QuorrelDB::RecalculateAllProjectCosts(); }},
        {"ProjectFinalPrice", [] { QuorrelDB::testing::ProjectFinalPrice(1); }},
        {"SellableFinalPrice", [] { QuorrelDB::SellableFinalPrice(1); }},
        {"UnworkedFigureRefusal",
         [] { QuorrelDB::UnworkedFigureRefusal(1, QuorrelDB::ProjectFigure::FinalPrice); }},
        {"UnworkedFigureOutOfDate",
         [] { QuorrelDB::UnworkedFigureOutOfDate(1, QuorrelDB::ProjectFigure::FinalPrice); }},
        {"UnsellablePrices", [] { QuorrelDB::UnsellablePrices({1}); }},
        {"ProjectName", [] { QuorrelDB::ProjectName(1); }},
        {"ProjectExists", [] { QuorrelDB::ProjectExists(1); }},
        {"DashboardCounts", [] { QuorrelDB::DashboardCounts(); }},
        {"ProjectDescription", [] { QuorrelDB::ProjectDescription(1); }},
        {"MaterialChoices", [] { QuorrelDB::MaterialChoices(); }},
        {"ToolChoices", [] { QuorrelDB::ToolChoices(); }},
        {"ProjectChoices", [] { QuorrelDB::ProjectChoices(); }},
        {"UnusableMaterialCost", [] { QuorrelDB::UnusableMaterialCost(1); }},
        {"AddMaterial", [] { QuorrelDB::AddMaterial("a", "", "m", 1, 1, 1); }},
        {"UpdateMaterial", [] { QuorrelDB::OverwriteMaterial(1, "a", "", "m", 1, 1, 1); }},
        {"DeleteMaterial", [] { QuorrelDB::DeleteMaterial(1); }},
        {"AddTool", [] { QuorrelDB::AddTool("a", 1, 1); }},
        {"UpdateTool", [] { QuorrelDB::OverwriteTool(1, "a", 1, 1); }},
        {"DeleteTool", [] { QuorrelDB::DeleteTool(1); }},
        {"AddProject", [] { QuorrelDB::AddProject("a", "", 1, 1, 1); }},
        {"UpdateProject", [] { QuorrelDB::OverwriteProject(1, "a", "", 1, 1, 1); }},
        {"DeleteProject", [] { QuorrelDB::DeleteProject(1); }},
        {"AddProjectMaterial", [] { QuorrelDB::AddProjectMaterial(1, 1, 1); }},
        {"AddProjectTool", [] { QuorrelDB::AddProjectTool(1, 1, 1); }},
        {"DeductProjectInventory", [] { QuorrelDB::DeductProjectInventory(1, 1); }},
        {"DeductReceiptInventory", [] { QuorrelDB::DeductReceiptInventory({{1, 1}}); }},
        {"LoadMaterials", [&list] { QuorrelDB::LoadMaterials(list); }},
        {"LoadTools", [&list] { QuorrelDB::LoadTools(list); }},
        {"LoadProjects", [&list] { QuorrelDB::LoadProjects(list); }},
        {"LoadProjectMaterials", [&list] { QuorrelDB::LoadProjectMaterials(1, list); }},
        {"LoadProjectTools", [&list] { QuorrelDB::LoadProjectTools(1, list); }},
        {"FirstColumnInteger", [] { QuorrelDB::testing::FirstColumnInteger("SELECT COUNT(*) FROM tools"); }},
        {"AppSetting", [] { QuorrelDB::AppSetting("k", "d"); }},
        {"SetAppSetting", [] { QuorrelDB::SetAppSetting("k", "v"); }},
        {"ReceiptTaxPercent", [] { QuorrelDB::testing::ReceiptTaxPercent(); }},
        {"ReceiptTaxPercentText", [] { QuorrelDB::ReceiptTaxPercentText(); }},
        {"SetReceiptTaxPercent", [] { QuorrelDB::SetReceiptTaxPercent(5); }},
        {"BusinessName", [] { QuorrelDB::BusinessName(); }},
        {"BusinessAddress", [] { QuorrelDB::BusinessAddress(); }},
        {"BusinessPhone", [] { QuorrelDB::BusinessPhone(); }},
        {"BusinessWebAddress", [] { QuorrelDB::BusinessWebAddress(); }},
        {"BusinessEmail", [] { QuorrelDB::BusinessEmail(); }},
        {"BusinessContactLine", [] { QuorrelDB::BusinessContactLine(); }},
        {"BusinessReportHeader", [] { QuorrelDB::BusinessReportHeader(); }},
        {"BusinessLogoData", [] { QuorrelDB::BusinessLogoData(); }},
        {"BusinessLogoFileName", [] { QuorrelDB::BusinessLogoFileName(); }},
        {"BusinessLogoPicture", [] { QuorrelDB::BusinessLogoPicture(); }},
        {"BusinessLogoPictureType", [] { QuorrelDB::BusinessLogoPictureType(); }},
        {"UpdateBusinessProfile", [] { QuorrelDB::OverwriteBusinessProfile("", "", "", "", "", {}, ""); }},
    };
}
