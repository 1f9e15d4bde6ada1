#pragma once

#include "platform/text/Utf8Text.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

// A list as the code that fills it sees it: rows of cell texts with at most one selected row. The
// list box widget implements it; tests and benchmarks use plain sinks.
class RecordList {
public:
    virtual ~RecordList() = default;

    virtual void removeAllRows() = 0;
    virtual void addRow(QStringList cells) = 0;
    // How the fillers hand over a row: the UTF-8 text of each cell, valid only during the call. A list
    // that keeps UTF-8 stores it without making a QString of every cell; by default it goes to addRow.
    virtual void addUtf8Row(std::span<const std::string_view> cells) {
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(cells.size()));
        for (std::string_view cell : cells) {
            texts.append(Utf8Text::decoded(cell));
        }
        addRow(std::move(texts));
    }
    virtual int rowCount() const = 0;
    // Index of the selected row, negative when none is selected.
    virtual int selectedRowIndex() const = 0;
    virtual QString cellText(int row, int column) const = 0;

    // Bracket a run of removeAllRows/addRow calls so that a view redraws once instead of once a row.
    virtual void beginBulkUpdate() {}
    virtual void endBulkUpdate() {}
};

// Keeps a list in bulk-update mode for a scope, also when the fill ends with an error.
class RecordListBulkUpdate {
public:
    explicit RecordListBulkUpdate(RecordList& list) : list_(list) { list_.beginBulkUpdate(); }
    ~RecordListBulkUpdate() { list_.endBulkUpdate(); }
    RecordListBulkUpdate(const RecordListBulkUpdate&) = delete;
    RecordListBulkUpdate& operator=(const RecordListBulkUpdate&) = delete;

private:
    RecordList& list_;
};
