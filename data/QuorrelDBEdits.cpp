#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/Savepoint.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using QuorrelDB::FieldEdit;

namespace {

// A table an editor saves into, with the columns its windows edit: the statements are built from
// these names only.
struct EditedTable {
    const char* name;
    std::initializer_list<std::string_view> columns;
};

const EditedTable kMaterials{
    "materials", {"name", "sku", "unit_type", "cost_per_unit", "current_stock", "low_stock_alert"}};
const EditedTable kTools{"tools", {"name", "purchase_cost", "lifespan_hours"}};
const EditedTable kProjects{"projects",
                            {"name", "description", "labor_hours", "hourly_labor_rate", "markup_percentage"}};
const EditedTable kBusiness{
    "business_profile",
    {"business_name", "address", "phone", "web_address", "email", "logo_data", "logo_file_name"}};

std::vector<const FieldEdit*> changedFields(const EditedTable& table, const std::vector<FieldEdit>& fields) {
    std::vector<const FieldEdit*> changed;
    for (const FieldEdit& field : fields) {
        if (field.column == nullptr || std::find(table.columns.begin(), table.columns.end(),
                                                 std::string_view(field.column)) == table.columns.end()) {
            throw std::logic_error(std::string("no edited column of ") + table.name + ": " +
                                   (field.column != nullptr ? field.column : "(none)"));
        }
        if (field.changed) changed.push_back(&field);
    }
    return changed;
}

bool holdsBytes(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray;
}

// Whether the file holds what the window showed of the field.
bool heldAsShown(const SQLite::Column& now, const FieldEdit& field) {
    if (holdsBytes(field.shown)) {
        const QByteArray shown = field.shown.toByteArray();
        return now.getBytes() == shown.size() &&
               (shown.isEmpty() || std::memcmp(now.getBlob(), shown.constData(), shown.size()) == 0);
    }
    const QString held = columnText(now);
    return (field.shownTrimmed ? held.trimmed() : held) == field.shown.toString();
}

// Whether the file holds what the save would write: the same change made elsewhere is no conflict.
bool heldAsSaved(const SQLite::Column& now, const FieldEdit& field) {
    switch (field.saved.typeId()) {
        case QMetaType::QString:
            return now.isText() && columnText(now) == field.saved.toString();
        case QMetaType::Double:
        case QMetaType::LongLong:
            return (now.isFloat() || now.isInteger()) && now.getDouble() == field.saved.toDouble();
        default:
            return false;
    }
}

QString heldValueText(const SQLite::Column& now, const FieldEdit& field) {
    if (holdsBytes(field.shown)) {
        return now.getBytes() == 0 ? QStringLiteral("none") : QStringLiteral("another picture");
    }
    return NumberText::quoted(columnText(now));
}

ChangedSinceShownError changedSinceShown(const SQLite::Column& now, const FieldEdit& field) {
    const QString typed = holdsBytes(field.shown) ? field.typed : NumberText::quoted(field.typed);
    return ChangedSinceShownError(
        (field.caption +
         QStringLiteral(" was changed in the file since this window showed it: the file holds ") +
         heldValueText(now, field) + QStringLiteral(", and you typed ") + typed +
         QStringLiteral(". The window now shows what the file holds; type your change again to save it."))
            .toStdString());
}

void bindSaved(SQLite::Statement& stmt, int index, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            QuorrelDB::detail::bindText(stmt, index, value.toString());
            break;
        case QMetaType::Double:
            stmt.bind(index, value.toDouble());
            break;
        case QMetaType::LongLong:
            stmt.bind(index, static_cast<int64_t>(value.toLongLong()));
            break;
        case QMetaType::QByteArray:
            QuorrelDB::detail::bindBytes(stmt, index, value.toByteArray());
            break;
        default:
            stmt.bind(index);  // NULL
    }
}

// The fields of record `id` the user changed, checked against the file and written in one transaction
// that takes the write lock at its begin, so that no other program's commit comes between the check
// and the write; then `alsoWrite`, in the same transaction.
void saveEdits(const EditedTable& table, std::int64_t id, const std::vector<FieldEdit>& fields,
               const std::function<void()>& alsoWrite = {}) {
    QuorrelDB::detail::translateErrors([&] {
        const std::vector<const FieldEdit*> changed = changedFields(table, fields);
        if (changed.empty() && !alsoWrite) return;
        SQLite::Database& conn = QuorrelDB::Connection();
        Savepoint write(conn, "save_edits", Savepoint::Lock::AtBegin);
        std::string select = "SELECT id";
        std::string update = std::string("UPDATE ") + table.name + " SET ";
        for (const FieldEdit* field : changed) {
            select += std::string(", ") + field->column;
            update += std::string(field == changed.front() ? "" : ", ") + field->column + " = ?";
        }
        {
            SQLite::Statement held(conn, select + " FROM " + table.name + " WHERE id = ?");
            held.bind(1, static_cast<int64_t>(id));
            if (!held.executeStep()) return;  // gone: nothing to save into
            for (std::size_t i = 0; i < changed.size(); ++i) {
                const SQLite::Column now = held.getColumn(static_cast<int>(i + 1));
                if (!heldAsShown(now, *changed[i]) && !heldAsSaved(now, *changed[i]))
                    throw changedSinceShown(now, *changed[i]);
            }
        }
        if (!changed.empty()) {
            SQLite::Statement stmt(conn, update + " WHERE id = ?");
            int index = 1;
            for (const FieldEdit* field : changed) bindSaved(stmt, index++, field->saved);
            stmt.bind(index, static_cast<int64_t>(id));
            stmt.exec();
        }
        if (alsoWrite) alsoWrite();
        write.keep();
    });
}

}  // namespace

namespace QuorrelDB {

void UpdateMaterial(std::int64_t id, const std::vector<FieldEdit>& fields) {
    saveEdits(kMaterials, id, fields);
}

void UpdateTool(std::int64_t id, const std::vector<FieldEdit>& fields) {
    saveEdits(kTools, id, fields);
}

void UpdateProject(std::int64_t id, const std::vector<FieldEdit>& fields) {
    saveEdits(kProjects, id, fields, [id] { RecalculateProjectCosts(id); });
}

void UpdateBusinessProfile(const std::vector<FieldEdit>& fields) {
    detail::translateErrors([&] {
        // The profile is one row, which the window reads as empty where another program deleted it:
        // Save puts it back with the fields the user typed.
        Connection().exec("INSERT OR IGNORE INTO business_profile (id, business_name) VALUES (1, '')");
    });
    saveEdits(kBusiness, 1, fields);
}

}  // namespace QuorrelDB
