#include "data/ColumnText.h"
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

void refuseUnknownColumns(const EditedTable& table, const std::vector<FieldEdit>& fields) {
    for (const FieldEdit& field : fields) {
        if (field.column == nullptr || std::find(table.columns.begin(), table.columns.end(),
                                                 std::string_view(field.column)) == table.columns.end()) {
            throw std::logic_error(std::string("no edited column of ") + table.name + ": " +
                                   (field.column != nullptr ? field.column : "(none)"));
        }
    }
}

StoredValue storedValue(const SQLite::Column& column) {
    if (column.isInteger()) return StoredValue::wholeNumber(column.getInt64());
    if (column.isFloat()) return StoredValue::number(column.getDouble());
    if (column.isText()) return StoredValue::text(columnText(column));
    if (column.isBlob()) {
        return StoredValue::bytes(QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes()));
    }
    return {};
}

// Whether the file holds what the window showed of the field.
bool heldAsShown(const SQLite::Column& now, const FieldEdit& field) {
    switch (field.shownAs) {
        case QuorrelDB::ShownAs::Value:
            return storedValue(now) == field.shown;
        case QuorrelDB::ShownAs::Text:
            return columnText(now) == field.shown.asText();
        case QuorrelDB::ShownAs::TrimmedText:
            return columnText(now).trimmed() == field.shown.asText();
        case QuorrelDB::ShownAs::Bytes:
            return QByteArray(static_cast<const char*>(now.getBlob()), now.getBytes()) ==
                   field.shown.asBytes();
    }
    return false;
}

QString heldValueText(const FieldConflict& conflict) {
    if (conflict.held.isBytes()) {
        return conflict.held.asBytes().isEmpty() ? QStringLiteral("no picture")
                                                 : QStringLiteral("another picture");
    }
    return NumberText::quoted(conflict.heldText);
}

std::string conflictMessage(const std::vector<FieldConflict>& conflicts,
                            const std::vector<const FieldEdit*>& fields) {
    QString message;
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const FieldEdit& field = *fields[i];
        // A picture is named by what it is; only a typed text is quoted.
        const QString typed = field.saved.isBytes() ? field.typed : NumberText::quoted(field.typed);
        message += field.caption +
                   QStringLiteral(" was changed in the file since this window showed it: the file holds ") +
                   heldValueText(conflicts[i]) + QStringLiteral(", and you typed ") + typed +
                   QStringLiteral(". ");
    }
    message += conflicts.size() == 1
                   ? QStringLiteral(
                         "Nothing was saved. The window now shows what the file holds in that field and "
                         "keeps your other changes; type yours again there to save it.")
                   : QStringLiteral(
                         "Nothing was saved. The window now shows what the file holds in those fields and "
                         "keeps your other changes; type yours again there to save them.");
    return message.toStdString();
}

void bindSaved(SQLite::Statement& stmt, int index, const StoredValue& value) {
    if (value.isText()) {
        QuorrelDB::detail::bindText(stmt, index, value.asText());
    } else if (value.isWholeNumber()) {
        stmt.bind(index, static_cast<int64_t>(value.asWholeNumber()));
    } else if (value.isNumber()) {
        stmt.bind(index, value.asNumber());
    } else if (value.isBytes()) {
        QuorrelDB::detail::bindBytes(stmt, index, value.asBytes());
    } else {
        stmt.bind(index);  // NULL
    }
}

bool recordExists(SQLite::Database& conn, const EditedTable& table, std::int64_t id) {
    SQLite::Statement held(conn, std::string("SELECT 1 FROM ") + table.name + " WHERE id = ?");
    held.bind(1, static_cast<int64_t>(id));
    return held.executeStep();
}

// The fields of record `id` the user changed, checked against the file and written in one transaction
// that takes the write lock at its begin, so that no other program's commit comes between the check
// and the write; then `alsoWrite`, in the same transaction. False, writing nothing, where the record is
// gone.
// `putBack`, where given, runs first inside the save's transaction, so that a refused save takes it
// back with the rest.
bool saveEdits(const EditedTable& table, std::int64_t id, const std::vector<FieldEdit>& changed,
               const std::function<void()>& alsoWrite = {}, const char* putBack = nullptr) {
    return QuorrelDB::detail::translateErrors([&] {
        refuseUnknownColumns(table, changed);
        SQLite::Database& conn = QuorrelDB::Connection();
        // Nothing to write: a read says whether the record is still there, without taking the lock.
        if (changed.empty() && !alsoWrite) return recordExists(conn, table, id);
        Savepoint write(conn, "save_edits", Savepoint::Lock::AtBegin);
        if (putBack) conn.exec(putBack);
        std::string select = "SELECT id";
        std::string update = std::string("UPDATE ") + table.name + " SET ";
        for (const FieldEdit& field : changed) {
            select += std::string(", ") + field.column;
            update += std::string(&field == &changed.front() ? "" : ", ") + field.column + " = ?";
        }
        {
            SQLite::Statement held(conn, select + " FROM " + table.name + " WHERE id = ?");
            held.bind(1, static_cast<int64_t>(id));
            if (!held.executeStep()) return false;
            std::vector<FieldConflict> conflicts;
            std::vector<const FieldEdit*> conflicting;
            for (std::size_t i = 0; i < changed.size(); ++i) {
                const SQLite::Column now = held.getColumn(static_cast<int>(i + 1));
                // The same value saved elsewhere is no conflict, however it was typed there; a field
                // emptied here and there alike neither, whether the other program left NULL or ''.
                const StoredValue held = storedValue(now);
                const StoredValue& saved = changed[i].saved;
                if (heldAsShown(now, changed[i]) || held == saved ||
                    (held.holdsNothing() && saved.holdsNothing()))
                    continue;
                conflicts.push_back({changed[i].column, held, columnText(now)});
                conflicting.push_back(&changed[i]);
            }
            if (!conflicts.empty()) {
                std::string message = conflictMessage(conflicts, conflicting);
                throw ChangedSinceShownError(message, std::move(conflicts));
            }
        }
        if (!changed.empty()) {
            SQLite::Statement stmt(conn, update + " WHERE id = ?");
            int index = 1;
            for (const FieldEdit& field : changed) bindSaved(stmt, index++, field.saved);
            stmt.bind(index, static_cast<int64_t>(id));
            stmt.exec();
        }
        if (alsoWrite) alsoWrite();
        write.keep();
        return true;
    });
}

}  // namespace

namespace QuorrelDB {

bool UpdateMaterial(std::int64_t id, const std::vector<FieldEdit>& fields) {
    return saveEdits(kMaterials, id, fields);
}

bool UpdateTool(std::int64_t id, const std::vector<FieldEdit>& fields) {
    return saveEdits(kTools, id, fields);
}

bool UpdateProject(std::int64_t id, const std::vector<FieldEdit>& fields) {
    return saveEdits(kProjects, id, fields, [id] { RecalculateProjectCosts(id); });
}

void UpdateBusinessProfile(const std::vector<FieldEdit>& fields) {
    // The profile is one row: where another program deleted it, Save puts back a new workshop's row with
    // the fields the user changed, or nothing at all where the save is refused.
    if (!fields.empty()) saveEdits(kBusiness, 1, fields, {}, detail::kPutBackBusinessProfile);
}

}  // namespace QuorrelDB
