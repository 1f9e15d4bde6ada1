#pragma once

#include "data/DataErrors.h"
#include "data/StoredValue.h"
#include "platform/lists/RecordList.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Database;
}

// Tells windows that the database was replaced: another one was created or loaded, or a load failed.
// Windows holding record ids of the previous database close themselves on it.
class DatabaseNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void databaseReplaced();
};

// The data store: one SQLite connection for the process and every operation on the workshop database.
// Windows use only the named operations below; the raw connection is for the exports and for tests.
// The engine's errors leave every operation as DatabaseError.
namespace QuorrelDB {

// The dashboard's four figures.
struct RecordCounts {
    std::int64_t materials = 0;
    std::int64_t tools = 0;
    std::int64_t projects = 0;
    std::int64_t lowStock = 0;  // materials whose stock is at or below their alert level
};

// One entry of a picker of records, as the database holds it.
struct MaterialChoice {
    std::int64_t id = 0;
    QString name;
    QString sku;
    QString unitType;
};
struct ToolChoice {
    std::int64_t id = 0;
    QString name;
    double hourlyDepreciation = 0.0;
};
struct ProjectChoice {
    std::int64_t id = 0;
    QString name;
    double finalPrice = 0.0;
    // The price was not worked out, but what stopped its costing has changed since: saving the project
    // prices it anew. finalPrice is then NaN.
    bool priceOutOfDate = false;
};

// The two figures the costing stores for a project.
enum class ProjectFigure { CalculatedCost, FinalPrice };

// One line of a sold receipt: which project, and how many units of it.
struct ReceiptLine {
    std::int64_t projectId = 0;
    double unitsSold = 0.0;
};

// How an editor window showed a stored value: as the value itself, as the engine's text of it (NULL as
// the empty text), as that text trimmed, or as the bytes it holds whatever its kind (a picture, which
// the window shows from the bytes of a text as well as of a blob).
enum class ShownAs { Value, Text, TrimmedText, Bytes };

// One field of a record that the user changed in an editor window, and what its Save writes there.
struct FieldEdit {
    const char* column = nullptr;  // the table's column
    QString caption;               // names the field in a refusal ("Cost / Unit")
    StoredValue shown;             // what the window showed of the stored value, as `shownAs` says
    ShownAs shownAs = ShownAs::Text;
    StoredValue saved;  // what Save writes
    QString typed;      // the user's value as a refusal gives it
};

// ---- connection and file ----
void Initialize();
SQLite::Database& Connection();
bool DatabaseLoaded();
QString CurrentDatabaseDisplayName();
// Absolute path of the open database file; empty when none is open. Exports refuse to write over it.
QString CurrentDatabasePath();
// An empty path means no file was chosen: nothing happens. Failures are shown through the prompts.
void CreateNewDatabase(const QString& path, bool overwrite);
void OpenDatabase(const QString& path);
DatabaseNotifier& Notifier();

// ---- costing ----
// The project's figures worked out anew and written, together with the mark of what the costing found
// (CostingMarks.h), which goes wherever the transaction they are written in goes.
void RecalculateProjectCosts(std::int64_t projectId);
// Every project, in one transaction of its own (or the caller's). A failure part-way keeps the
// projects worked out before it.
void RecalculateAllProjectCosts();
// The final price as a receipt line sells it; 0 for no project. Raises InvalidNumberError, naming the
// project's final price, where the stored figure does not stand (UnworkedFigureRefusal) or where the
// stored value is no finite number, as another program can write it at any time: "the final price of
// project 17 is not a number ("12,5").".
double SellableFinalPrice(std::int64_t projectId);
QString ProjectName(std::int64_t projectId);
bool ProjectExists(std::int64_t projectId);
// How a refusal goes on after the name of a project's stored figure that is no figure of the project,
// true of what the file holds now; nothing for a figure that stands. A costing that cannot work the
// figures out, from an input that holds no number (a text another program wrote into a number column)
// or is not finite, or because a line cost, a sum of them or the result lies beyond the range of
// numbers, either way or both (lines of +inf and -inf add up to no number at all), stores cost and
// price 0 so that the file still opens, and marks them; a price is worked out only from a cost that
// was. The file decides before the marks: a stored figure that is exactly what the costing works out
// now stands, whoever wrote it, and a stored 0 that cannot be worked out now does not, whoever wrote it
// (another instance of the program writes that 0 too, and this one holds no mark of it). Otherwise a
// marked figure does not stand, and the refusal says: where a value stops its costing now, "cannot be
// worked out: " and that value by field, record and stored value ("the cost per unit of material 12 is
// not a number ("12,5")."), or, for a figure that itself comes out beyond the range of numbers, "is not
// a finite number (inf)."; where the figures were worked out but the row held others after their
// write (another program's trigger can ignore or undo it), "was worked out but could not be stored: the
// database file kept the figures of project 3 that it holds."; and where nothing would stop it any
// more, "was not worked out when project 3 was last priced, and the values it is worked out from have
// changed since: save project 3 to price it anew.". An unmarked figure other than 0 stands as the last
// costing left it, behind later changes of the materials and tools it was worked out from.
std::optional<std::string> UnworkedFigureRefusal(std::int64_t projectId, ProjectFigure figure);
// Whether a stored figure that does not stand would be worked out from what is stored now: the project
// is to be saved to be priced anew. False for a figure that stands.
bool UnworkedFigureOutOfDate(std::int64_t projectId, ProjectFigure figure);
// The projects among these whose final price does not stand, each with the refusal UnworkedFigureRefusal
// gives for it, asked of the database in a few queries however many they are.
std::unordered_map<std::int64_t, std::string> UnsellablePrices(const std::vector<std::int64_t>& projectIds);
// Why the material's cost per unit cannot go into a project's cost, in a refusal's words: "the cost
// per unit of material 12 is not a number ("12,5")." or "... is not a finite number (inf).". Nothing
// when it can (NULL counts as none) or when there is no such material.
std::optional<std::string> UnusableMaterialCost(std::int64_t materialId);
// Why the tool's time cannot go into a project's cost, in a refusal's words: its purchase cost or
// lifespan is no figure the costing takes ("the purchase cost of tool 4 is not a number ("12,5")."; an
// infinite lifespan makes a rate of 0, but is refused all the same), or the rate worked out from them
// is not finite ("the rate of tool 4 is not a finite number (inf)."). Nothing when the rate can be used
// (NULL counts as none) or when there is no such tool.
std::optional<std::string> UnusableToolRate(std::int64_t toolId);

// ---- what the windows show besides the record lists ----
RecordCounts DashboardCounts();
// The stored description (NULL reads as empty text); nothing when there is no such project.
std::optional<QString> ProjectDescription(std::int64_t projectId);
// Every material, tool or project in name order, for the pickers.
std::vector<MaterialChoice> MaterialChoices();
std::vector<ToolChoice> ToolChoices();
std::vector<ProjectChoice> ProjectChoices();

// ---- records ----
void AddMaterial(const QString& name, const QString& sku, const QString& unit, double costPerUnit,
                 double currentStock, double lowStockAlert);
// An editor's Save of a stored record writes the fields the user changed, and only those, over what the
// file holds now: a field the user left as it was keeps whatever the file holds, however another window,
// copy or program changed it since the window showed it (a stock a sale has lowered). A changed field
// the file holds as the window showed it, or holds the very value the save writes, is written; where
// the file holds another value in any changed field, nothing is written and ChangedSinceShownError
// names every such field, what the user typed and what the file holds. Returns false, writing nothing,
// where the record is gone from the file.
bool UpdateMaterial(std::int64_t id, const std::vector<FieldEdit>& fields);
void DeleteMaterial(std::int64_t id);
void AddTool(const QString& name, double purchaseCost, std::int64_t lifespanHours);
bool UpdateTool(std::int64_t id, const std::vector<FieldEdit>& fields);
void DeleteTool(std::int64_t id);
void AddProject(const QString& name, const QString& description, double laborHours, double hourlyLaborRate,
                double markupPercentage);
// Prices the project too, in the same transaction, as every save of a project does.
bool UpdateProject(std::int64_t id, const std::vector<FieldEdit>& fields);
void DeleteProject(std::int64_t id);

// ---- project lines and stock ----
// A line is written together with the project's figures or not at all. A line the costing could not
// take is refused with InvalidNumberError and nothing is written: one whose own cost would overflow
// ("the line cost of material 1 in project 2 would not be a finite number (inf)."), or after which the
// project's figures are stopped by something that did not stop them before (a sum or the price that
// would overflow, a stored value the costing cannot use), named by field and record. A markup that holds
// no number stops the price whatever the lines, so it refuses none.
void AddProjectMaterial(std::int64_t projectId, std::int64_t materialId, double quantity);
void AddProjectTool(std::int64_t projectId, std::int64_t toolId, double hours);
void DeductProjectInventory(std::int64_t projectId, double unitsSold);
// Books a whole receipt: DeductProjectInventory for every line, in order, inside one transaction of its
// own, so that either every line is deducted or, when any of them fails, none is and the error goes to
// the caller. A receipt that failed can then be booked again without deducting its first lines twice.
void DeductReceiptInventory(const std::vector<ReceiptLine>& lines);

// ---- lists and number input ----
void LoadMaterials(RecordList& list);
void LoadTools(RecordList& list);
void LoadProjects(RecordList& list);
void LoadProjectMaterials(std::int64_t projectId, RecordList& list);
void LoadProjectTools(std::int64_t projectId, RecordList& list);
std::int64_t SelectedID(const RecordList& list);
// A typed number: locale-free, blank is 0, no number or a size above NumberText::kTypedLimit raises
// InvalidNumberError (NumberText::readTyped).
double DoubleFromText(const QString& text);
// Whole number without regard to locale: optional sign and decimal digits, nothing else.
std::int64_t IntegerFromText(const QString& text);

// ---- settings ----
QString AppSetting(const QString& key, const QString& defaultValue);
void SetAppSetting(const QString& key, const QString& value);
// The text the file holds for the rate, as it holds it; "0.00" where it holds none.
QString ReceiptTaxPercentText();
void SetReceiptTaxPercent(double percent);

// ---- business profile ----
QString BusinessColumn(const QString& column);
QString BusinessName();
QString BusinessAddress();
QString BusinessPhone();
QString BusinessWebAddress();
QString BusinessEmail();
QString BusinessContactLine();
QString BusinessReportHeader();
QByteArray BusinessLogoData();
QString BusinessLogoFileName();
QImage BusinessLogoPicture();   // a null image when there is no usable logo
int BusinessLogoPictureType();  // 1 for PNG, 2 for JPEG
// The profile's fields as UpdateMaterial(id, fields) writes a record's. The profile is one row, put back
// where another program deleted it, so there is always a record to save into.
void UpdateBusinessProfile(const std::vector<FieldEdit>& fields);

// Every field of a record written over whatever the file holds, another copy's changes included. For
// setting up tests and generated workshops; an editor window saves with the Update functions above.
void OverwriteMaterial(std::int64_t id, const QString& name, const QString& sku, const QString& unit,
                       double costPerUnit, double currentStock, double lowStockAlert);
void OverwriteTool(std::int64_t id, const QString& name, double purchaseCost, std::int64_t lifespanHours);
void OverwriteProject(std::int64_t id, const QString& name, const QString& description, double laborHours,
                      double hourlyLaborRate, double markupPercentage);
void OverwriteBusinessProfile(const QString& name, const QString& address, const QString& phone,
                              const QString& webAddress, const QString& email, const QByteArray& logoData,
                              const QString& logoFileName);

}  // namespace QuorrelDB
