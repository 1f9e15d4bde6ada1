#pragma once

#include "data/QuorrelDB.h"
#include "tests/support/QueryRows.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QStringList>

#include <vector>

// A plain list for the fillers: rows of texts and a settable selection.
class VectorList : public RecordList {
public:
    void removeAllRows() override {
        rows.clear();
        selected = -1;
    }
    void addRow(QStringList cells) override { rows.push_back(std::move(cells)); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    int selectedRowIndex() const override { return selected; }
    QString cellText(int row, int column) const override { return rows.at(static_cast<size_t>(row)).value(column); }

    std::vector<QStringList> rows;
    int selected = -1;
};

inline double queryDouble(const char* sql) {
    SQLite::Statement q(QuorrelDB::Connection(), sql);
    return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
}
