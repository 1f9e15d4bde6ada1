#pragma once

#include "data/QuorrelDB.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

class ListBox;
class QLineEdit;

// What an editor window showed of the record selected in its list, field by field, so that its Save
// writes the fields the user changed and no other: a field left as shown keeps whatever the file holds
// by then, which another window, copy or program may have changed since (QuorrelDB::UpdateMaterial).
class ShownRecord {
public:
    // Fills the fields from the list's selected row, from column 1 on (showSelectedRow), and remembers
    // what they showed. Returns false, changing nothing, when no row is selected.
    bool showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields);

    // The stored text the field at `index` of showSelectedRow was filled with.
    const QString& text(int index) const { return texts_.at(index); }

    // The edit of a text field: changed where its text is not the one shown; `saved` is what Save
    // writes then.
    QuorrelDB::FieldEdit textEdit(const char* column, int index, const QLineEdit* field,
                                  const QVariant& saved) const;
    // The edit of a number field: changed where its text reads as another number than the one shown
    // ("12.50" for a shown "12.5" is no change), or where either text is no number and they differ.
    QuorrelDB::FieldEdit numberEdit(const char* column, int index, const QLineEdit* field,
                                    const QVariant& saved) const;

private:
    QStringList texts_;
};

// Selects the row of the record `id` in `list`, without its selection signal; false where the list
// holds no such row.
bool selectRecordRow(ListBox& list, std::int64_t id);
