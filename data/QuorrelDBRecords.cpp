#include "data/NumberText.h"
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"
#include "data/Savepoint.h"
#include "data/StoredNumber.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

using QuorrelDB::detail::bindText;
using QuorrelDB::detail::LineFactor;
using QuorrelDB::detail::linkAndPrice;
using QuorrelDB::detail::toolRateSql;
using QuorrelDB::detail::translateErrors;

namespace {

// Any number of materials may have no SKU, so a blank SKU is stored as NULL rather than as an
// empty text that the UNIQUE constraint would allow only once.
void bindSku(SQLite::Statement& stmt, int index, const QString& sku) {
    if (sku.isEmpty()) {
        stmt.bind(index);
    } else {
        bindText(stmt, index, sku);
    }
}

// The six material fields, bound as places 1 to 6 of both the insert and the update.
void bindMaterialFields(SQLite::Statement& stmt, const QString& name, const QString& sku, const QString& unit,
                        double costPerUnit, double currentStock, double lowStockAlert) {
    bindText(stmt, 1, name);
    bindSku(stmt, 2, sku);
    bindText(stmt, 3, unit);
    stmt.bind(4, costPerUnit);
    stmt.bind(5, currentStock);
    stmt.bind(6, lowStockAlert);
}

// The five project fields, bound as places 1 to 5 of both the insert and the update.
void bindProjectFields(SQLite::Statement& stmt, const QString& name, const QString& description,
                       double laborHours, double hourlyLaborRate, double markupPercentage) {
    bindText(stmt, 1, name);
    bindText(stmt, 2, description);
    stmt.bind(3, laborHours);
    stmt.bind(4, hourlyLaborRate);
    stmt.bind(5, markupPercentage);
}

// The database subtracts in the same double arithmetic as here, so this is the stock it would store. A
// stock that holds no number (another program's "12,5") is refused as well: the database would take
// the number at its start and store 12 minus the amount.
void requireFiniteStockAfter(std::int64_t materialId, double amount) {
    SQLite::Statement query(QuorrelDB::Connection(),
                            "SELECT current_stock, name FROM materials WHERE id = ?");
    query.bind(1, static_cast<int64_t>(materialId));
    if (!query.executeStep()) return;  // the update will change no row
    if (StoredNumber::holdsNoNumber(query.getColumn(0))) {
        throw InvalidNumberError("The stock of " + NumberText::quoted(columnText(query, 1)).toStdString() +
                                 " " + StoredNumber::notANumber(query.getColumn(0)));
    }
    const double stock = query.getColumn(0).getDouble();
    if (std::isfinite(amount) && std::isfinite(stock - amount)) return;
    const QString name = NumberText::quoted(columnText(query, 1));
    throw DatabaseError(
        (QStringLiteral("The stock of ") + name + QStringLiteral(" would become too large to store."))
            .toStdString(),
        SQLITE_CONSTRAINT);
}

void deleteById(const char* sql, std::int64_t id) {
    translateErrors([&] {
        SQLite::Statement stmt(QuorrelDB::Connection(), sql);
        stmt.bind(1, static_cast<int64_t>(id));
        stmt.exec();
    });
}

}  // namespace

namespace QuorrelDB {

void AddMaterial(const QString& name, const QString& sku, const QString& unit, double costPerUnit,
                 double currentStock, double lowStockAlert) {
    translateErrors([&] {
        SQLite::Statement stmt(
            Connection(),
            "INSERT INTO materials (name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        bindMaterialFields(stmt, name, sku, unit, costPerUnit, currentStock, lowStockAlert);
        stmt.exec();
    });
}

void OverwriteMaterial(std::int64_t id, const QString& name, const QString& sku, const QString& unit,
                    double costPerUnit, double currentStock, double lowStockAlert) {
    translateErrors([&] {
        SQLite::Statement stmt(
            Connection(),
            "UPDATE materials SET name = ?, sku = ?, unit_type = ?, cost_per_unit = ?, current_stock = ?, "
            "low_stock_alert = ? WHERE id = ?");
        bindMaterialFields(stmt, name, sku, unit, costPerUnit, currentStock, lowStockAlert);
        stmt.bind(7, static_cast<int64_t>(id));
        stmt.exec();
    });
}

void DeleteMaterial(std::int64_t id) { deleteById("DELETE FROM materials WHERE id = ?", id); }

void AddTool(const QString& name, double purchaseCost, std::int64_t lifespanHours) {
    translateErrors([&] {
        SQLite::Statement stmt(Connection(),
                               "INSERT INTO tools (name, purchase_cost, lifespan_hours) VALUES (?, ?, ?)");
        bindText(stmt, 1, name);
        stmt.bind(2, purchaseCost);
        stmt.bind(3, static_cast<int64_t>(lifespanHours));
        stmt.exec();
    });
}

void OverwriteTool(std::int64_t id, const QString& name, double purchaseCost, std::int64_t lifespanHours) {
    translateErrors([&] {
        SQLite::Statement stmt(
            Connection(), "UPDATE tools SET name = ?, purchase_cost = ?, lifespan_hours = ? WHERE id = ?");
        bindText(stmt, 1, name);
        stmt.bind(2, purchaseCost);
        stmt.bind(3, static_cast<int64_t>(lifespanHours));
        stmt.bind(4, static_cast<int64_t>(id));
        stmt.exec();
    });
}

void DeleteTool(std::int64_t id) { deleteById("DELETE FROM tools WHERE id = ?", id); }

void AddProject(const QString& name, const QString& description, double laborHours, double hourlyLaborRate,
                double markupPercentage) {
    translateErrors([&] {
        SQLite::Database& conn = Connection();
        // A project whose figures could not be written is not added: it would stand at price 0 as if
        // worked out.
        Savepoint write(conn, "add_project");
        SQLite::Statement stmt(
            conn,
            "INSERT INTO projects (name, description, labor_hours, hourly_labor_rate, markup_percentage) "
            "VALUES (?, ?, ?, ?, ?)");
        bindProjectFields(stmt, name, description, laborHours, hourlyLaborRate, markupPercentage);
        stmt.exec();
        SQLite::Statement lastId(conn, "SELECT last_insert_rowid()");
        lastId.executeStep();
        const std::int64_t id = lastId.getColumn(0).getInt64();
        RecalculateProjectCosts(id);
        write.keep();
    });
}

void OverwriteProject(std::int64_t id, const QString& name, const QString& description, double laborHours,
                   double hourlyLaborRate, double markupPercentage) {
    translateErrors([&] {
        // The new fields and the figures worked out from them are saved together: a project whose
        // figures could not be written keeps its old fields with the figures they gave.
        Savepoint write(Connection(), "update_project");
        SQLite::Statement stmt(
            Connection(),
            "UPDATE projects SET name = ?, description = ?, labor_hours = ?, hourly_labor_rate = ?, "
            "markup_percentage = ? WHERE id = ?");
        bindProjectFields(stmt, name, description, laborHours, hourlyLaborRate, markupPercentage);
        stmt.bind(6, static_cast<int64_t>(id));
        stmt.exec();
        RecalculateProjectCosts(id);
        write.keep();
    });
}

void DeleteProject(std::int64_t id) { deleteById("DELETE FROM projects WHERE id = ?", id); }

void AddProjectMaterial(std::int64_t projectId, std::int64_t materialId, double quantity) {
    translateErrors([&] {
        const LineFactor cost{"SELECT cost_per_unit FROM materials WHERE id = ?", materialId,
                              "material " + std::to_string(materialId)};
        linkAndPrice(projectId, cost, quantity, [&] {
            SQLite::Database& conn = Connection();
            bool exists = false;
            {
                SQLite::Statement query(
                    conn, "SELECT quantity_used FROM project_materials WHERE project_id = ? AND material_id = ?");
                query.bind(1, static_cast<int64_t>(projectId));
                query.bind(2, static_cast<int64_t>(materialId));
                exists = query.executeStep();
            }
            if (!exists) {
                SQLite::Statement insert(
                    conn,
                    "INSERT INTO project_materials (project_id, material_id, quantity_used) VALUES (?, ?, ?)");
                insert.bind(1, static_cast<int64_t>(projectId));
                insert.bind(2, static_cast<int64_t>(materialId));
                insert.bind(3, quantity);
                insert.exec();
            } else {
                SQLite::Statement update(
                    conn,
                    "UPDATE project_materials SET quantity_used = ? WHERE project_id = ? AND material_id = ?");
                update.bind(1, quantity);
                update.bind(2, static_cast<int64_t>(projectId));
                update.bind(3, static_cast<int64_t>(materialId));
                update.exec();
            }
        });
    });
}

void AddProjectTool(std::int64_t projectId, std::int64_t toolId, double hours) {
    translateErrors([&] {
        // A rate worked out from a purchase cost or lifespan that is a text is none: the engine would
        // have read the text as the number it starts with.
        static const std::string query = "SELECT " + toolRateSql("") + " FROM tools WHERE id = ?";
        const LineFactor rate{query.c_str(), toolId, "tool " + std::to_string(toolId)};
        linkAndPrice(projectId, rate, hours, [&] {
            SQLite::Statement stmt(
                Connection(),
                "INSERT OR REPLACE INTO project_tools (project_id, tool_id, hours_used) VALUES (?, ?, ?)");
            stmt.bind(1, static_cast<int64_t>(projectId));
            stmt.bind(2, static_cast<int64_t>(toolId));
            stmt.bind(3, hours);
            stmt.exec();
        });
    });
}

// Runs inside a caller's transaction as well as on its own: it opens none.
void DeductProjectInventory(std::int64_t projectId, double unitsSold) {
    translateErrors([&] {
        struct Line {
            std::int64_t materialId;
            double amount;
        };
        // Read every line before the first write.
        std::vector<Line> lines;
        {
            SQLite::Statement query(
                Connection(),
                "SELECT pm.material_id, pm.quantity_used, m.name FROM project_materials pm "
                "INNER JOIN materials m ON pm.material_id = m.id WHERE pm.project_id = ?");
            query.bind(1, static_cast<int64_t>(projectId));
            while (query.executeStep()) {
                const SQLite::Column quantity = query.getColumn("quantity_used");
                if (StoredNumber::holdsNoNumber(quantity)) {
                    throw InvalidNumberError("The quantity of " +
                                             NumberText::quoted(columnText(query, 2)).toStdString() +
                                             " in project " + std::to_string(projectId) + " " +
                                             StoredNumber::notANumber(quantity));
                }
                lines.push_back(
                    {query.getColumn("material_id").getInt64(), quantity.getDouble() * unitsSold});
            }
        }
        // Every new stock is checked before anything is written: one that would not be a finite number
        // (SQLite would store an infinity that no window can save again, or NaN as NULL) refuses the
        // whole deduction.
        for (const Line& line : lines) requireFiniteStockAfter(line.materialId, line.amount);
        for (const Line& line : lines) {
            SQLite::Statement update(Connection(),
                                     "UPDATE materials SET current_stock = current_stock - ? WHERE id = ?");
            update.bind(1, line.amount);
            update.bind(2, static_cast<int64_t>(line.materialId));
            update.exec();
        }
    });
}

void DeductReceiptInventory(const std::vector<ReceiptLine>& lines) {
    translateErrors([&] {
        // Left uncommitted, the transaction rolls back as it goes out of scope: any failing line, the
        // refusal of a stock that would not stay finite included, undoes the lines before it, as does a
        // commit the file refuses (a reader holds it), which would otherwise leave the transaction open.
        SQLite::Transaction transaction(Connection(), SQLite::TransactionBehavior::IMMEDIATE);
        for (const ReceiptLine& line : lines) DeductProjectInventory(line.projectId, line.unitsSold);
        transaction.commit();
    });
}

}  // namespace QuorrelDB
