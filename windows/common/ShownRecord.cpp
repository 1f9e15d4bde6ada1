#include "windows/common/ShownRecord.h"

#include "platform/widgets/ListBox.h"
#include "windows/common/EditorControls.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <optional>

namespace {

std::optional<double> numberIn(const QString& text) {
    try {
        return QuorrelDB::DoubleFromText(text);
    } catch (const InvalidNumberError&) {
        return std::nullopt;
    }
}

}  // namespace

bool ShownRecord::showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields) {
    if (!::showSelectedRow(list, fields)) return false;
    texts_.clear();
    for (const QLineEdit* field : fields) texts_.append(field->text());
    return true;
}

QuorrelDB::FieldEdit ShownRecord::textEdit(const char* column, int index, const QLineEdit* field,
                                           const QVariant& saved) const {
    QuorrelDB::FieldEdit edit;
    edit.column = column;
    edit.caption = fieldCaption(field);
    edit.shown = text(index);
    edit.changed = field->text() != text(index);
    edit.saved = saved;
    edit.typed = field->text();
    return edit;
}

QuorrelDB::FieldEdit ShownRecord::numberEdit(const char* column, int index, const QLineEdit* field,
                                             const QVariant& saved) const {
    QuorrelDB::FieldEdit edit = textEdit(column, index, field, saved);
    if (edit.changed) {
        const std::optional<double> shown = numberIn(text(index));
        const std::optional<double> typed = numberIn(field->text());
        edit.changed = !(shown && typed && *shown == *typed);
    }
    return edit;
}

bool selectRecordRow(ListBox& list, std::int64_t id) {
    for (int row = 0; row < list.rowCount(); ++row) {
        if (QuorrelDB::IntegerFromText(list.cellText(row, 0)) == id) {
            const QSignalBlocker quiet(&list);
            list.setSelectedRowIndex(row);
            return true;
        }
    }
    return false;
}
